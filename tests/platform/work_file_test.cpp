// Work files under the rules of a shared server, and every writer's failure
// at each host call it makes.
#include "platform/work_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/test_host.h"

namespace {

constexpr uid_t kOtherUser = 65534;

class WorkFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("work.tmp"); }

  // The names in the directory other than those given.
  std::vector<std::string> Others(const std::vector<std::string>& expected) const {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end())
        others.push_back(name);
    }
    return others;
  }

  ScopedHost host_;
  TempDir dir_;
};

// What may stand in a work file's place, each planted before the writer
// comes, and what the writer must say of it.
struct Planted {
  const char* name;
  std::function<void(const std::string& path, const std::string& victim)> plant;
  int refusal;
  bool needsRoot;
};

std::vector<Planted> PlantedThings() {
  return {
      {"symbolic link to a file",
       [](const std::string& path, const std::string& victim) {
         EXPECT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
       },
       kRefusedSymbolicLink, false},
      {"symbolic link to another user's file",
       [](const std::string& path, const std::string& victim) {
         if (::chown(victim.c_str(), kOtherUser, kOtherUser) != 0) {
           // without root the file stays this user's
         }
         EXPECT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
       },
       kRefusedSymbolicLink, true},
      {"dangling symbolic link",
       [](const std::string& path, const std::string& victim) {
         EXPECT_EQ(::symlink((victim + ".none").c_str(), path.c_str()), 0);
       },
       kRefusedSymbolicLink, false},
      {"directory", [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0700); },
       EISDIR, false},
      {"FIFO", [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); },
       kRefusedNotRegular, false},
      {"hard link to a file",
       [](const std::string& path, const std::string& victim) {
         EXPECT_EQ(::link(victim.c_str(), path.c_str()), 0);
       },
       kRefusedOtherNames, false},
      {"another user's file",
       [](const std::string& path, const std::string&) {
         WriteFileBytes(path, "theirs");
         ::chmod(path.c_str(), 0666);
         if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0) {
           // without root the file stays this user's
         }
       },
       kRefusedOtherOwner, true},
  };
}

TEST_F(WorkFileTest, NothingPlantedInAWorkFilesPlaceIsOpenedOrReplaced) {
  const bool root = ::geteuid() == 0;
  for (const Planted& planted : PlantedThings()) {
    if (planted.needsRoot && !root) continue;
    for (const char* writer : {"open", "create empty", "replace", "remove", "read to replace"}) {
      const std::string victim = dir_.File("victim");
      std::filesystem::remove_all(Path());
      std::filesystem::remove(victim);
      WriteFileBytes(victim, "precious");
      ::chmod(victim.c_str(), 0666);
      planted.plant(Path(), victim);
      struct stat before {};
      ::lstat(Path().c_str(), &before);

      File file;
      FileError error;
      const std::string w = writer;
      if (w == "open") error = OpenWorkFile(Path(), WorkFileMode::kOpenOrCreate, file);
      if (w == "create empty") error = OpenWorkFile(Path(), WorkFileMode::kCreateEmpty, file);
      if (w == "replace") error = ReplaceFile(Path(), "ours");
      if (w == "remove") error = RemoveWorkFile(Path());
      std::string read;
      int mode = 0;
      if (w == "read to replace") error = ReadReplaceable(Path(), read, mode);

      const std::string what = std::string(planted.name) + ", " + writer;
      // Another name of a file loses nothing when this name is replaced or
      // removed: only writing through it would harm.
      if (planted.refusal == kRefusedOtherNames && w != "open" && w != "create empty") {
        EXPECT_FALSE(error) << what;
        EXPECT_EQ(ReadFileBytes(victim), "precious") << what;
        continue;
      }
      EXPECT_EQ(error.code, planted.refusal) << what;
      EXPECT_EQ(error.path, Path()) << what;
      EXPECT_FALSE(FileErrorReason(error.code).empty()) << what;
      EXPECT_FALSE(file.isOpen()) << what;
      EXPECT_EQ(read, "") << what << ": nothing read through it";
      EXPECT_EQ(ReadFileBytes(victim), "precious") << what;
      struct stat after {};
      EXPECT_EQ(::lstat(Path().c_str(), &after), 0) << what;
      EXPECT_EQ(after.st_ino, before.st_ino) << what;
      EXPECT_EQ(Others({"victim", "work.tmp"}), std::vector<std::string>{}) << what;
    }
  }
}

TEST_F(WorkFileTest, AWorkFileIsTheUsersAloneAndOpensAsAsked) {
  File file;
  EXPECT_EQ(OpenWorkFile(Path(), WorkFileMode::kExisting, file).code, ENOENT);
  ASSERT_FALSE(OpenWorkFile(Path(), WorkFileMode::kOpenOrCreate, file));
  ASSERT_FALSE(file.WriteAt(3, "abc"));
  file.Close();
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFileBytes(Path()), std::string("\0\0\0abc", 6));

  ASSERT_FALSE(OpenWorkFile(Path(), WorkFileMode::kExisting, file));
  std::string bytes;
  ASSERT_FALSE(file.ReadAt(2, 100, bytes));
  EXPECT_EQ(bytes, std::string("\0abc", 4));
  ASSERT_FALSE(OpenWorkFile(Path(), WorkFileMode::kCreateEmpty, file));
  std::int64_t size = -1;
  ASSERT_FALSE(file.Size(size));
  EXPECT_EQ(size, 0);
  file.Close();
  EXPECT_FALSE(RemoveWorkFile(Path()));
  EXPECT_FALSE(FileExists(Path()));
  EXPECT_FALSE(RemoveWorkFile(Path()));  // nothing to remove is no error
}

// A group's work directory (set-group-ID, writable by the group, not by
// others): what the program makes there is the group's (0660, the
// directory's group); a file another member left is read and replaced, and
// made anew when written in place; a file of another group, or any file in
// a private directory that is not the user's, is refused.
TEST_F(WorkFileTest, AGroupsWorkDirectoryIsSharedByItsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
  const gid_t group = ::getegid();
  const mode_t umask = ::umask(022);
  auto plant = [this](const std::string& name, gid_t gid) {
    WriteFileBytes(dir_.File(name), name + " was here");
    EXPECT_EQ(::chown(dir_.File(name).c_str(), kOtherUser, gid), 0);
    EXPECT_EQ(::chmod(dir_.File(name).c_str(), 0640), 0);
  };
  auto modeAndGroup = [this, group](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(dir_.File(name).c_str(), &st), 0) << name;
    return std::pair<unsigned, bool>(st.st_mode & 07777, st.st_uid == 0 && st.st_gid == group);
  };
  const struct {
    const char* name;
    mode_t directory;
    int ofMember;   // reading or replacing a member's file
    int ofStranger; // the same for a file of another group
    int ofLinked;   // reading to replace a file of the user's with a second name
    unsigned made;  // the mode of what is made
  } rows[] = {
      {"a group's directory", 02770, 0, kRefusedOtherOwner, kRefusedOtherNames, 0660},
      {"a private directory", 0700, kRefusedOtherOwner, kRefusedOtherOwner, 0, 0600},
      {"group-writable without set-group-ID", 0770, kRefusedOtherOwner, kRefusedOtherOwner, 0,
       0600},
      {"writable by others too", 02777, kRefusedOtherOwner, kRefusedOtherOwner, 0, 0600},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(::chown(dir_.path().c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), row.directory), 0);
    plant("member", group);
    plant("stranger", kOtherUser);
    std::string bytes;
    EXPECT_EQ(ReadWorkFile(dir_.File("member"), bytes).code, row.ofMember);
    int mode = 0;
    EXPECT_EQ(ReadReplaceable(dir_.File("member"), bytes, mode).code, row.ofMember);
    EXPECT_EQ(ReadWorkFile(dir_.File("stranger"), bytes).code, row.ofStranger);
    // A file of the user's private place, linked into the directory by
    // another member: its contents must not go into a copy the group reads.
    WriteFileBytes(dir_.File("private"), "private");
    ASSERT_EQ(::link(dir_.File("private").c_str(), dir_.File("linked").c_str()), 0);
    EXPECT_EQ(ReadReplaceable(dir_.File("linked"), bytes, mode).code, row.ofLinked);
    EXPECT_EQ(ReplaceFile(dir_.File("member"), "new").code, row.ofMember);
    EXPECT_EQ(ReplaceFile(dir_.File("stranger"), "new").code, row.ofStranger);
    EXPECT_EQ(ReadFileBytes(dir_.File("stranger")), "stranger was here");
    File file;
    plant("in place", group);
    EXPECT_EQ(OpenWorkFile(dir_.File("in place"), WorkFileMode::kOpenOrCreate, file).code,
              row.ofMember);
    file.Close();
    EXPECT_FALSE(OpenWorkFile(dir_.File("made"), WorkFileMode::kCreateEmpty, file));
    file.Close();
    EXPECT_EQ(modeAndGroup("made"), std::make_pair(row.made, true));
    if (row.ofMember == 0) {
      EXPECT_EQ(ReadFileBytes(dir_.File("member")), "new");
      EXPECT_EQ(modeAndGroup("member"), std::make_pair(0660u, true)) << "the copy is the group's";
      EXPECT_EQ(ReadFileBytes(dir_.File("in place")), "") << "made anew, the user's own";
      EXPECT_EQ(modeAndGroup("in place"), std::make_pair(0660u, true));
    }
    for (const char* name : {"member", "stranger", "in place", "made", "private", "linked"})
      std::filesystem::remove(dir_.File(name));
  }
  ::umask(umask);
}

TEST_F(WorkFileTest, AReplacementIsWholeOrNothing) {
  WriteFileBytes(Path(), "old");
  ::chmod(Path().c_str(), 0644);
  ASSERT_FALSE(ReplaceFile(Path(), "new content"));
  EXPECT_EQ(ReadFileBytes(Path()), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A copy in progress is not the file; abandoned, or left when the program
  // ends, it goes.
  FileReplacement copy;
  ASSERT_FALSE(copy.Begin(Path(), 0640));
  ASSERT_FALSE(copy.Write("half"));
  EXPECT_TRUE(FileExists(copy.temporaryPath()));
  EXPECT_EQ(ReadFileBytes(Path()), "new content");
  RemoveTemporaries();
  EXPECT_EQ(Others({"work.tmp"}), std::vector<std::string>{});
  copy.Abandon();

  ASSERT_FALSE(copy.Begin(Path(), 0640));
  ASSERT_FALSE(copy.Write("one, "));
  ASSERT_FALSE(copy.Write("two"));
  ASSERT_FALSE(copy.Commit(/*durable=*/true));
  EXPECT_EQ(ReadFileBytes(Path()), "one, two");
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A writer failing at each host call it makes, once and from then on, with
// each error a disk gives: the old file stays whole, the error names the file
// and no temporary is left.
TEST_F(WorkFileTest, AReplacementFailingAtAnyCallLeavesTheOldFile) {
  WriteFileBytes(Path(), "old");
  host_.files.Watch(dir_.path());
  ASSERT_FALSE(ReplaceFile(Path(), "new"));
  const long calls = host_.files.calls();
  ASSERT_GT(calls, 4);
  for (int error : {ENOSPC, EIO, EACCES, EROFS}) {
    for (bool persistent : {false, true}) {
      for (long n = 1; n <= calls; ++n) {
        WriteFileBytes(Path(), "old");
        host_.files.FailAt(n, error, persistent);
        const FileError result = ReplaceFile(Path(), "new");
        host_.files.Heal();
        const std::string what = "call " + std::to_string(n) + " of " + std::to_string(calls) +
                                 ", error " + std::to_string(error) +
                                 (persistent ? ", persistent" : "");
        if (result) {
          EXPECT_EQ(ReadFileBytes(Path()), "old") << what;
          EXPECT_EQ(result.path, Path()) << what;
        } else {
          // Only a failure after the rename (the directory's sync) may pass.
          EXPECT_EQ(ReadFileBytes(Path()), "new") << what;
        }
        if (!persistent) {
          EXPECT_EQ(Others({"work.tmp"}), std::vector<std::string>{}) << what;
        }
        RemoveTemporaries();
      }
    }
  }
}

TEST_F(WorkFileTest, ReadingWholeRefusesWhatIsNoFile) {
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(Path(), bytes).code, ENOENT);
  ::mkfifo(Path().c_str(), 0600);  // would never end if it were read
  EXPECT_EQ(ReadWholeFile(Path(), bytes).code, kRefusedNotRegular);
  EXPECT_EQ(ReadWholeFile(dir_.path(), bytes).code, EISDIR);
  const std::string file = dir_.File("real");
  WriteFileBytes(file, std::string(200000, 'x'));
  ::unlink(Path().c_str());
  EXPECT_EQ(::symlink(file.c_str(), Path().c_str()), 0);  // links are followed for reading
  EXPECT_FALSE(ReadWholeFile(Path(), bytes));
  EXPECT_EQ(bytes, std::string(200000, 'x'));
  host_.files.FailAt(3, EIO);
  const FileError error = ReadWholeFile(Path(), bytes);
  EXPECT_EQ(error.code, EIO);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadWholeFile(std::string("a\0b", 3), bytes).code, EINVAL);
}

}  // namespace
