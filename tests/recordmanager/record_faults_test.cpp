// Record files when the host fails: every call that create, open, insert,
// update, delete, a walk through the file, and recutil's load and copy make
// is failed in turn (a
// failing disk, a full one, a lock held elsewhere).  Each time the status is
// 2 or a lock status, or 0 when the failure changed nothing; the file is
// sound, with every record it had before or, after success, the change; no
// temporary is left; and once the fault is gone the file opens again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/work_file.h"
#include "recordmanager/record_client.h"
#include "recordmanager/record_transfer.h"
#include "recordmanager/test_records.h"
#include "support/record_faults.h"
#include "support/test_host.h"

namespace {

const std::set<int> kFaultStatuses = {0, kStatusIoError, kStatusRecordLocked, kStatusFileLocked};

class RecordFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file of three records to copy for each run.
    ASSERT_EQ(RecordClient::Create(model, TestSpec()), 0);
    RecordClient file;
    ASSERT_EQ(file.Open(model), 0);
    for (const std::string& record : Base()) ASSERT_EQ(file.Insert(record), 0);
  }

  static std::vector<std::string> Base() {
    return {Record(1, "alfa", "t1"), Record(2, "beta", "t1"), Record(3, "gamm", "t2")};
  }

  // The directory as the model left it: the file of three records alone.
  void Fresh() {
    client.reset();
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    std::filesystem::copy_file(model, path);
  }

  // Fresh, with the file open.
  void FreshOpen() {
    Fresh();
    client = std::make_unique<RecordClient>();
    ASSERT_EQ(client->Open(path), 0);
  }

  std::vector<std::string> Records() { return RecordsOf(path); }

  // What every run leaves: a status of the expected ones, a sound file with
  // the records before (after, when the operation succeeded), and no name
  // in the directory but the file's and its companions' once the program's
  // end has removed the temporaries that could not be removed at once.
  void ExpectSound(int status, const std::vector<std::string>& after) {
    client.reset();
    RemoveTemporaries();
    EXPECT_TRUE(kFaultStatuses.contains(status)) << status;
    EXPECT_EQ(IntegrityProblems(path), "");
    EXPECT_EQ(Records(), status == 0 ? after : Base());
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.starts_with("test.dat")) << name << " left";
    }
  }

  void Walk(const FaultedOperation& op) {
    for (const FaultKind& kind : RecordFaultKinds()) WalkFaults(host.files, dir.path(), kind, op);
  }

  ScopedHost host;
  ScopedRecordFaults faults{host.files};
  // On a file system in memory where there is one: every run syncs.
  TempDir modelDir{"/dev/shm"};
  TempDir dir{"/dev/shm"};
  std::string model = modelDir.File("model.dat");
  std::string path = dir.File("test.dat");
  std::unique_ptr<RecordClient> client;
};

TEST_F(RecordFaultsTest, Create) {
  Walk({"create", [&] { std::filesystem::remove_all(path), Fresh(), std::filesystem::remove(path); },
        [&] { return RecordClient::Create(path, TestSpec(), false); },
        [&](int status) {
          EXPECT_TRUE(kFaultStatuses.contains(status)) << status;
          // The file is there whole, or not at all, and nothing else is.
          RemoveTemporaries();
          std::vector<std::string> names;
          for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
          EXPECT_EQ(names, status == 0 ? std::vector<std::string>{"test.dat"}
                                       : std::vector<std::string>{});
          if (status != 0) {
            EXPECT_EQ(RecordClient::Create(path, TestSpec(), false), 0);
          }
          EXPECT_EQ(IntegrityProblems(path), "");
          EXPECT_EQ(Records(), std::vector<std::string>{});
        }});
}

TEST_F(RecordFaultsTest, Open) {
  Walk({"open", [&] { Fresh(); },
        [&] {
          client = std::make_unique<RecordClient>();
          return client->Open(path);
        },
        [&](int status) { ExpectSound(status, Base()); }});
}

TEST_F(RecordFaultsTest, Insert) {
  std::vector<std::string> after = Base();
  after.push_back(Record(4, "delt", "t2"));
  Walk({"insert", [&] { FreshOpen(); }, [&] { return client->Insert(Record(4, "delt", "t2")); },
        [&](int status) { ExpectSound(status, after); }});
}

TEST_F(RecordFaultsTest, Update) {
  std::vector<std::string> after = Base();
  after[1] = Record(2, "bete", "t3");
  Walk({"update",
        [&] {
          FreshOpen();
          std::string record;
          ASSERT_EQ(client->GetDirect(2, 0, record), 0);
        },
        [&] { return client->Update(Record(2, "bete", "t3")); },
        [&](int status) { ExpectSound(status, after); }});
}

TEST_F(RecordFaultsTest, Delete) {
  std::vector<std::string> after = Base();
  after.erase(after.begin() + 1);
  Walk({"delete",
        [&] {
          FreshOpen();
          std::string record;
          ASSERT_EQ(client->GetDirect(2, 0, record), 0);
        },
        [&] { return client->Delete(); }, [&](int status) { ExpectSound(status, after); }});
}

TEST_F(RecordFaultsTest, WalkInKeyOrder) {
  std::vector<std::string> seen;
  Walk({"walk",
        [&] {
          FreshOpen();
          seen.clear();
        },
        [&] { return WalkByName(*client, seen); },
        [&](int status) {
          ExpectWalked(status, seen, Base());
          ExpectSound(status, Base());
        }});
}

TEST_F(RecordFaultsTest, RecutilLoad) {
  const std::vector<std::string> added = {Record(4, "delt", "t2"), Record(5, "epsi", "t1"),
                                          Record(6, "zeta", "t3")};
  std::vector<std::string> after = Base();
  after.insert(after.end(), added.begin(), added.end());
  Walk({"recutil load", [&] { Fresh(); },
        [&] {
          client = std::make_unique<RecordClient>();
          return LoadAsRecutil(*client, path, added);
        },
        [&](int status) { ExpectSound(status, after); }});
}

TEST_F(RecordFaultsTest, RecutilCopy) {
  const std::string copy = dir.File("copy.dat");
  Walk({"recutil copy", [&] { Fresh(); },
        [&] { return CopyAsRecutil(path, copy); },
        [&](int status) {
          // The copy has every record or, when it was made before the fault,
          // none; the file copied is as it was.
          std::vector<std::string> copied;
          if (FileExists(copy)) {
            EXPECT_EQ(IntegrityProblems(copy), "");
            copied = RecordsOf(copy);
          }
          EXPECT_EQ(copied, status == 0 ? Base() : std::vector<std::string>{});
          std::filesystem::remove(copy);
          for (const char* companion : {"-lock", "-wal", "-shm", "-journal"})
            std::filesystem::remove(copy + companion);
          ExpectSound(status, Base());
        }});
}

}  // namespace
