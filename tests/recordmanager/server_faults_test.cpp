// Record files on the server when the connection is cut: every statement
// that create, open, insert, update, delete, a walk through the file, and
// recutil's load and copy send is met in turn by the connection cut just
// before it is sent.  Each time the status is 2 (or 0 when the cut came
// after everything that mattered); the table holds every record it had
// before, or after success the change, never half of one; and a new open,
// on a connection of its own, works.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recordmanager/record_client.h"
#include "recordmanager/record_transfer.h"
#include "recordmanager/server_connection.h"
#include "recordmanager/test_records.h"
#include "support/storage_backends.h"
#include "support/test_host.h"

namespace {

class ServerFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!storage.available()) GTEST_SKIP() << "no test server (EXPCODES_TEST_SERVER)";
  }
  void TearDown() override {
    SetServerStepHook(nullptr);
    client.reset();
  }

  // Takes the table away, with its creation specification.
  void Drop(const std::string& table) {
    const std::string schema = "\"" + storage.settings().schema + "\"";
    storage.RunOnServer("DROP TABLE IF EXISTS " + schema + ".\"" + table + "\"");
    storage.RunOnServer("DELETE FROM " + schema + ".record_files WHERE name = '" + table + "'");
  }

  static std::vector<std::string> Base() {
    return {Record(1, "alfa", "t1"), Record(2, "beta", "t1"), Record(3, "gamm", "t2")};
  }

  // The table of three records, made afresh, and when asked open.
  void Fresh(bool open) {
    client.reset();
    ASSERT_EQ(RecordClient::Create(path, TestSpec(), true), 0);
    RecordClient file;
    ASSERT_EQ(file.Open(path), 0);
    for (const std::string& record : Base()) ASSERT_EQ(file.Insert(record), 0);
    file.Close();
    if (open) {
      client = std::make_unique<RecordClient>();
      ASSERT_EQ(client->Open(path), 0);
    }
  }

  // Runs op with the connection cut before its first statement, then its
  // second, and so on, until a run sends no more statements than the cut
  // waits for; check looks at each run's outcome.  Prints one line: the
  // statements tried and the statuses seen.
  void WalkCuts(const std::string& operation, const std::function<void()>& prepare,
                const std::function<int()>& run, const std::function<void(int)>& check) {
    std::map<int, long> statuses;
    long steps = 0;
    for (long cut = 1;; ++cut) {
      SCOPED_TRACE(operation + ", cut before statement " + std::to_string(cut));
      prepare();
      if (HasFatalFailure()) return;
      long step = 0;
      SetServerStepHook([&](int socket) {
        if (++step == cut) ::shutdown(socket, SHUT_RDWR);
      });
      const int status = run();
      SetServerStepHook(nullptr);
      client.reset();
      if (step < cut) {
        steps = step;
        EXPECT_EQ(status, 0) << "without a cut";
        check(status);
        break;
      }
      ++statuses[status];
      EXPECT_TRUE(status == 0 || status == kStatusIoError) << status;
      check(status);
    }
    std::ostringstream line;
    line << "[ cuts     ] " << operation << ": " << steps << " statements, each cut in turn; statuses";
    for (const auto& [status, count] : statuses) line << " " << status << "x" << count;
    std::cout << line.str() << std::endl;
  }

  TempDir dir;
  ScopedStorage storage{Backend::kServer, dir.path()};
  std::string path = dir.File("test.dat");
  std::unique_ptr<RecordClient> client;
};

TEST_F(ServerFaultsTest, CreateOpenAndWalk) {
  WalkCuts(
      "create", [&] { Drop("test.dat"); },
      [&] { return RecordClient::Create(path, TestSpec(), true); },
      [&](int status) {
        // Made whole, or to be made again.
        if (status != 0) {
          EXPECT_EQ(RecordClient::Create(path, TestSpec(), true), 0);
        }
        EXPECT_EQ(RecordsOf(path), std::vector<std::string>{});
      });
  WalkCuts(
      "open", [&] { Fresh(false); },
      [&] {
        client = std::make_unique<RecordClient>();
        return client->Open(path);
      },
      [&](int) { EXPECT_EQ(RecordsOf(path), Base()); });
  std::vector<std::string> seen;
  WalkCuts(
      "walk",
      [&] {
        Fresh(true);
        seen.clear();
      },
      [&] { return WalkByName(*client, seen); },
      [&](int status) {
        ExpectWalked(status, seen, Base());
        EXPECT_EQ(RecordsOf(path), Base());
      });
}

// A change meets the cut before it reaches the server, or after it was
// made: the table has the records before or the change, whole.
TEST_F(ServerFaultsTest, InsertUpdateAndDelete) {
  struct Change {
    const char* name;
    std::function<int(RecordClient&)> run;
    std::vector<std::string> after;
  };
  std::vector<std::string> inserted = Base(), updated = Base(), deleted = Base();
  inserted.push_back(Record(4, "delt", "t2"));
  updated[1] = Record(2, "bete", "t3");
  deleted.erase(deleted.begin() + 1);
  const auto atSecond = [](RecordClient& file) {
    std::string record;
    return file.GetDirect(2, 0, record);
  };
  const Change changes[] = {
      {"insert", [](RecordClient& file) { return file.Insert(Record(4, "delt", "t2")); }, inserted},
      {"update",
       [&](RecordClient& file) {
         const int status = atSecond(file);
         return status != 0 ? status : file.Update(Record(2, "bete", "t3"));
       },
       updated},
      {"delete",
       [&](RecordClient& file) {
         const int status = atSecond(file);
         return status != 0 ? status : file.Delete();
       },
       deleted},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    WalkCuts(
        change.name, [&] { Fresh(true); }, [&] { return change.run(*client); },
        [&](int status) {
          const std::vector<std::string> records = RecordsOf(path);
          if (status == 0) {
            EXPECT_EQ(records, change.after);
          } else {
            EXPECT_TRUE(records == Base() || records == change.after);
          }
        });
  }
}

// recutil's load and copy: every record or none.
TEST_F(ServerFaultsTest, RecutilLoadAndCopy) {
  const std::vector<std::string> added = {Record(4, "delt", "t2"), Record(5, "epsi", "t1"),
                                          Record(6, "zeta", "t3")};
  std::vector<std::string> loaded = Base();
  loaded.insert(loaded.end(), added.begin(), added.end());
  WalkCuts(
      "recutil load", [&] { Fresh(false); },
      [&] {
        client = std::make_unique<RecordClient>();
        return LoadAsRecutil(*client, path, added);
      },
      [&](int status) { EXPECT_EQ(RecordsOf(path), status == 0 ? loaded : Base()); });

  const std::string copy = dir.File("copy.dat");
  WalkCuts(
      "recutil copy",
      [&] {
        Fresh(false);
        Drop("copy.dat");
      },
      [&] { return CopyAsRecutil(path, copy); },
      [&](int status) {
        EXPECT_EQ(RecordsOf(path), Base());
        RecordClient file;
        const int opened = file.Open(copy);
        // A copy cut short is not left with some of the records.
        if (status == 0) {
          EXPECT_EQ(RecordsOf(copy), Base());
        } else if (opened == 0) {
          EXPECT_EQ(RecordsOf(copy), std::vector<std::string>{});
        }
      });
}

}  // namespace
