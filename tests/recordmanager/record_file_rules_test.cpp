// Record files on a host that several users share: nothing planted beside a
// record file is followed or blocks its open, new files are made only in a
// safe directory under names nobody can take first, a call that meets
// another holder waits on the host's clock and tells the operator, and the
// read-ahead ages on the host's clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/termination.h"
#include "recordmanager/busy_wait.h"
#include "recordmanager/record_client.h"
#include "recordmanager/record_storage.h"
#include "recordmanager/test_records.h"
#include "support/record_damage.h"
#include "support/test_host.h"

namespace {

class RecordFileRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("test.dat");
    ASSERT_EQ(RecordClient::Create(path, TestSpec()), 0);
    RecordClient file;
    ASSERT_EQ(file.Open(path), 0);
    for (int n = 1; n <= 3; ++n) ASSERT_EQ(file.Insert(Record(n, "name", "t1")), 0);
  }

  // The names in the directory.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedHost host;
  TempDir dir;
  std::string path;
};

// What may stand in the place of a record file or a companion.
struct Planted {
  const char* name;
  std::function<void(const std::string& at, const std::string& victim)> plant;
};

std::vector<Planted> PlantedThings() {
  return {
      {"link to a file", [](const std::string& at, const std::string& victim) {
         ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0);
       }},
      {"link to nothing", [](const std::string& at, const std::string& victim) {
         ASSERT_EQ(::symlink((victim + ".new").c_str(), at.c_str()), 0);
       }},
      {"FIFO", [](const std::string& at, const std::string&) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
       }},
      {"directory", [](const std::string& at, const std::string&) {
         ASSERT_EQ(::mkdir(at.c_str(), 0777), 0);
       }},
  };
}

TEST_F(RecordFileRulesTest, NothingPlantedBesideARecordFileIsFollowedOrBlocksTheOpen) {
  TempDir rowDir;
  const std::string rowPath = rowDir.File("test.dat");
  const std::string victim = rowDir.File("victim");
  for (const char* suffix : {"", "-lock", "-journal", "-wal", "-shm"}) {
    for (const Planted& planted : PlantedThings()) {
      const std::string row = std::string(planted.name) + " at test.dat" + suffix;
      SCOPED_TRACE(row);
      // A record file of its own for each row, the victim a record file too,
      // so that one followed would open.
      std::filesystem::remove_all(rowDir.path());
      std::filesystem::create_directory(rowDir.path());
      std::filesystem::copy_file(path, victim);
      if (*suffix != '\0') std::filesystem::copy_file(path, rowPath);
      const std::string at = rowPath + suffix;
      std::filesystem::remove_all(at);
      planted.plant(at, victim);
      const std::string before = ReadFileBytes(victim);

      RecordClient file;
      const int status = file.Open(rowPath);
      // A link to nothing where SQLite looks for a crash's journal only
      // says there is none; everything else leaves the file unopened.
      const bool harmless = std::string(planted.name) == "link to nothing" &&
                            std::string(suffix) == "-journal";
      EXPECT_EQ(status, harmless ? 0 : kStatusIoError);
      if (status == 0) {
        EXPECT_EQ(file.Insert(Record(7, "seve", "t1")), 0);
      }
      file.Close();
      EXPECT_EQ(ReadFileBytes(victim), before);
      EXPECT_FALSE(FileExists(victim + ".new"));
      EXPECT_FALSE(FileExists(victim + "-wal"));
    }
  }
}

TEST_F(RecordFileRulesTest, ANewFileIsMadeUnderAnUnguessableNameAndAppearsWhole) {
  const std::string victim = dir.File("victim");
  WriteFileBytes(victim, "precious");
  const std::string made = dir.File("made.dat");
  // Links planted under every name a creator with a foreseeable temporary
  // name might use, and one at the name itself.
  for (int pid = ::getpid() - 5; pid <= ::getpid() + 5; ++pid)
    ASSERT_EQ(::symlink(victim.c_str(), (made + ".new-" + std::to_string(pid)).c_str()), 0);
  const mode_t mask = ::umask(002);
  EXPECT_EQ(RecordClient::Create(made, TestSpec(), false), 0);
  ::umask(mask);
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  struct stat st {};
  ASSERT_EQ(::lstat(made.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Shared as this user's umask says, like any file the user makes.
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  for (const std::string& name : Names()) {
    EXPECT_TRUE(name == "made.dat" || name == "victim" || name.starts_with("test.dat") ||
                name.starts_with("made.dat.new-"))
        << name;
  }
  RecordClient file;
  EXPECT_EQ(file.Open(made), 0);
  file.Close();

  const std::string linked = dir.File("linked.dat");
  ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
  EXPECT_EQ(RecordClient::Create(linked, TestSpec(), false), kStatusFileExists);
  // Replacing puts a file in the link's place; what it named stays.
  EXPECT_EQ(RecordClient::Create(linked, TestSpec(), true), 0);
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  ASSERT_EQ(::lstat(linked.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(RecordFileRulesTest, FilesAreMadeOnlyInADirectoryWhereOthersCannotSwapThem) {
  const struct {
    mode_t mode;
    int status;
  } cases[] = {
      {0755, 0}, {0700, 0}, {01777, 0}, {01770, 0}, {03770, 0},
      {0775, kStatusUnsafeDirectory}, {0777, kStatusUnsafeDirectory},
      {02770, kStatusUnsafeDirectory}, {0757, kStatusUnsafeDirectory},
  };
  const std::string shared = dir.File("shared");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.mode);
    std::filesystem::remove_all(shared);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    EXPECT_EQ(RecordClient::Create(shared + "/made.dat", TestSpec(), false), c.status);
    EXPECT_EQ(FileExists(shared + "/made.dat"), c.status == 0);
    // Nothing is left behind by a refusal.
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(shared)) ++names;
    EXPECT_EQ(names, c.status == 0 ? 1u : 0u);
    // An existing file in such a directory still opens: the rule is for
    // making files.
    if (c.status != 0) {
      ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
      ASSERT_EQ(RecordClient::Create(shared + "/made.dat", TestSpec(), false), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
      RecordClient file;
      EXPECT_EQ(file.Open(shared + "/made.dat"), 0);
    }
  }
}

TEST_F(RecordFileRulesTest, AnotherHolderIsWaitedForAWhileWithTheNoticeThenReportedLocked) {
  int shown = 0, hidden = 0;
  StorageWaitHooks hooks;
  hooks.begin = [&] { ++shown; };
  hooks.end = [&] { ++hidden; };
  hooks.abandon = [] {
    ADD_FAILURE() << "the operator is asked nothing inside SQLite";
    return true;
  };
  SetStorageWaitHooks(hooks);
  {
    SqliteHolder holder(path, kHoldExclusively);
    ASSERT_EQ(holder.error(), "");
    RecordClient file;
    EXPECT_EQ(file.Open(path), kStatusFileLocked);
  }
  // Short pauses on the host's clock, up to the limit; the notice once the
  // wait has lasted a moment, and away when the call gives up.
  EXPECT_GE(host.clock.elapsed, BusyWait::kLimitMs);
  EXPECT_LT(host.clock.elapsed, BusyWait::kLimitMs + 2 * BusyWait::kPauseMs);
  for (int pause : host.clock.pauses) EXPECT_EQ(pause, BusyWait::kPauseMs);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);

  // Once the holder is gone the open goes through at once, without notice.
  host.clock.pauses.clear();
  RecordClient file;
  EXPECT_EQ(file.Open(path), 0);
  EXPECT_TRUE(host.clock.pauses.empty());
  EXPECT_EQ(shown, 1);

  // A holder met by a write: the write reports the file locked and leaves
  // it as it was.
  {
    SqliteHolder holder(path, kHoldWriting);
    ASSERT_EQ(holder.error(), "");
    EXPECT_EQ(file.Insert(Record(9, "nine", "t1")), kStatusFileLocked);
  }
  std::string record;
  EXPECT_EQ(file.GetDirect(4, 0, record), kStatusInvalidRecordAddress);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(hidden, 2);
  SetStorageWaitHooks({});
}

TEST_F(RecordFileRulesTest, ATerminationSignalEndsTheWaitAtOnce) {
  SqliteHolder holder(path, kHoldExclusively);
  ASSERT_EQ(holder.error(), "");
  RequestTermination(15);
  RecordClient file;
  EXPECT_EQ(file.Open(path), kStatusFileLocked);
  ResetTermination();
  EXPECT_TRUE(host.clock.pauses.empty());
}

TEST_F(RecordFileRulesTest, RecordsReadAheadAgeOnTheHostClock) {
  RecordClient file;
  ASSERT_EQ(file.Open(path), 0);
  std::string record;
  ASSERT_EQ(file.Get(kOpGetFirst, 0, record), 0);
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);  // reads the rest ahead
  // Another program changes the third record: while time stands still the
  // record read ahead is served.
  ASSERT_EQ(DamageRecordFile(path, "UPDATE records SET data = X'03006E6577737431' "
                                   "WHERE position = 3"),
            "");
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);
  EXPECT_EQ(record, Record(3, "name", "t1"));
  // Once its time is past, the file is read again.
  ASSERT_EQ(file.Get(kOpGetFirst, 0, record), 0);
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);
  ASSERT_EQ(DamageRecordFile(path, "UPDATE records SET data = X'03006E6578787431' "
                                   "WHERE position = 3"),
            "");
  host.clock.elapsed += 60;
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);
  EXPECT_EQ(record, Record(3, "nexx", "t1"));
}

}  // namespace
