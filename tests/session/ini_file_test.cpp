/*
 * Tests for INI values. ReadIniValue finds a key in a section by case-insensitive, trimmed names.
 * WriteIniValue rewrites the whole file through a temporary in the same directory, and
 * ReadWorkIniValue reads a work directory's file without following another user's link. The
 * fixture passes program-style names from SuitePath to the code under test, while the test itself
 * writes and inspects host paths and uses Names to see that no temporary stays behind. Beyond
 * golden texts, forked writers are killed or signalled mid-write, file calls are failed one by one
 * through the test host, and concurrent writers must lose no update.
 */
#include "session/ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <vector>

#include "platform/termination.h"
#include "platform/work_file.h"
#include "support/test_host.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  // The code under test receives this suite form of the path. dir.File gives the host path the
  // test uses for its own reads and writes.
  std::string SuitePath(const std::string& name) const { return dir.suiteDir() + name; }
  // The program-style name of the written file is returned, so that a test can pass it straight to
  // the INI functions.
  std::string Write(const std::string& bytes, const std::string& name = "Sessio.ini") {
    WriteFileBytes(dir.File(name), bytes);
    return SuitePath(name);
  }
  // The names in the directory, to see that no temporary file stays behind.
  std::set<std::string> Names() const {
    // The listing skips "." and ".." and gives an empty set if the directory cannot be opened.
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.path().c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      ::closedir(d);
    }
    return names;
  }

  ScopedHost hostServices;
  TempDir dir;
};

struct ReadCase {
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

TEST_F(IniFileTest, ReadsValues) {
  // Section and key names match without regard to case or surrounding blanks. The value is
  // everything after the first "=", left blanks included, cut at ";". A pair of quotes around the
  // whole value is dropped. The first matching line wins. A header without "]" still opens its
  // section. Only the first run of a section is searched.
  const ReadCase cases[] = {
      {"[menu]\r\ntitol=X\r\n", "Menu", "Titol", "X"},
      {"[Menu]\r\nTitol = X\r\n", "Menu", "Titol", " X"},
      {"  [ Menu ] trailing\r\n  Titol=X  \r\n", " menu ", "TITOL ", "X  "},
      {"[Menu\r\nTitol=X\r\n", "Menu", "Titol", "X"},  // header without "]"
      {"[Menu]\nTitol=X\n", "Menu", "Titol", "X"},     // LF alone
      {"[Menu]\r\nTitol=X", "Menu", "Titol", "X"},     // no line end at the end
      {"[Menu]\r\nTitol=a=b\r\n", "Menu", "Titol", "a=b"},
      {"[Menu]\r\nTitol=X ; comment\r\n", "Menu", "Titol", "X "},
      {"[Menu]\r\nTitol=\"a;b\"\r\n", "Menu", "Titol", "\"a"},
      {"[Menu]\r\nTitol=\"a, b \"\r\n", "Menu", "Titol", "a, b "},
      {"[Menu]\r\nTitol=\"\r\n", "Menu", "Titol", "\""},
      {"[Menu]\r\nTitol=\"\"\r\n", "Menu", "Titol", ""},
      {"[Menu]\r\n;Titol=X\r\n\r\nnoise\r\nTitol=Y\r\nTitol=Z\r\n", "Menu", "Titol", "Y"},
      {"Titol=X\r\n[Menu]\r\n", "Menu", "Titol", ""},  // before any header
      {"[Menu]\r\nA=1\r\n[Other]\r\nTitol=X\r\n", "Menu", "Titol", ""},
      {"[Menu]\r\nA=1\r\n[Other]\r\n[Menu]\r\nTitol=X\r\n", "Menu", "Titol", ""},
      {"[Other]\r\nTitol=X\r\n", "Menu", "Titol", ""},
      {"[Menu] ; [Other]\r\nTitol=X\r\n", "Menu", "Titol", "X"},
      {"[Sistema]\r\nSortida=\x8A\x87\r\n", "Sistema", "Sortida", "\x8A\x87"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadIniValue(Write(c.file), c.section, c.key), c.expected)
        << "file: " << c.file << " key: " << c.key;
  }
}

TEST_F(IniFileTest, MissingFileReadsEmpty) {
  // A missing file reads as "", just like a missing key.
  EXPECT_EQ(ReadIniValue(SuitePath("Absent.ini"), "Menu", "Titol"), "");
}

TEST_F(IniFileTest, FileNameIsFoundWithoutRegardToCase) {
  // The file exists only as SESSIO.INI, yet asking for Sessio.ini finds it.
  WriteFileBytes(dir.File("SESSIO.INI"), "[Menu]\r\nTitol=X\r\n");
  EXPECT_EQ(ReadIniValue(SuitePath("Sessio.ini"), "Menu", "Titol"), "X");
}

struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST_F(IniFileTest, WritesGoldenTexts) {
  // A replaced line keeps everything before its "=" and loses the old value and comment. A new
  // entry goes after the section's last content line, before blank and comment lines. An empty
  // value deletes every matching entry. Every later run of the section is updated, except one
  // whose header follows the first directly. Output lines end in CR LF. A blank key leaves the
  // file unwritten, as its LF endings show.
  const WriteCase cases[] = {
      {"replace keeps what stands before the =", "[Menu]\r\n  NomMenu = OLD ; note\r\n",
       "Menu", "nommenu", "NEW", "[Menu]\r\n  NomMenu =NEW\r\n"},
      {"add after the section's last content line",
       "[Menu]\r\nTitol=T\r\n\r\n; next\r\n[Terminal]\r\nDir=X\r\n", "Menu", "NomMenu", "N",
       "[Menu]\r\nTitol=T\r\nNomMenu=N\r\n\r\n; next\r\n[Terminal]\r\nDir=X\r\n"},
      {"add in the last section before the end's blank lines",
       "[Menu]\r\nTitol=T\r\n\r\n;end\r\n", "Menu", "NomMenu", "N",
       "[Menu]\r\nTitol=T\r\nNomMenu=N\r\n\r\n;end\r\n"},
      {"missing section goes at the end, before blank lines", "[A]\r\nx=1\r\n\r\n", "Menu",
       "NomMenu", "N", "[A]\r\nx=1\r\n[Menu]\r\nNomMenu=N\r\n\r\n"},
      {"empty value deletes every entry and adds nothing",
       "[Menu]\r\nNomMenu=A\r\nTitol=T\r\nNOMMENU=B\r\n", "Menu", "NomMenu", "",
       "[Menu]\r\nTitol=T\r\n"},
      {"empty value on a missing section changes nothing", "[A]\r\nx=1\r\n", "Menu", "NomMenu",
       "", "[A]\r\nx=1\r\n"},
      {"later repetition of the section is replaced too",
       "[Menu]\r\nNomMenu=A\r\n[B]\r\n[Menu]\r\nNomMenu=B\r\n", "Menu", "NomMenu", "N",
       "[Menu]\r\nNomMenu=N\r\n[B]\r\n[Menu]\r\nNomMenu=N\r\n"},
      {"a repeated header straight after the section is not recognised",
       "[Menu]\r\nA=1\r\n[Menu]\r\nNomMenu=B\r\n", "Menu", "NomMenu", "N",
       "[Menu]\r\nA=1\r\nNomMenu=N\r\n[Menu]\r\nNomMenu=B\r\n"},
      {"LF lines come out with CR LF, the last line too", "[Menu]\nA=1\n\nB=2", "Menu", "A",
       "3", "[Menu]\r\nA=3\r\n\r\nB=2\r\n"},
      {"entries of nothing and comments are copied", "junk\r\n[Menu]\r\nnoise\r\n;A=0\r\n",
       "Menu", "A", "1", "junk\r\n[Menu]\r\nnoise\r\nA=1\r\n;A=0\r\n"},
      {"no key or no section: nothing changes", "[Menu]\n=x\n", "Menu", " ", "v",
       "[Menu]\n=x\n"},
      {"a key in a comment is not an entry", "[Menu]\r\nX=1 ; A=2\r\n", "Menu", "A", "5",
       "[Menu]\r\nX=1 ; A=2\r\nA=5\r\n"},
  };
  for (const WriteCase& c : cases) {
    const std::string file = Write(c.before);
    WriteIniValue(file, c.section, c.key, c.value);
    EXPECT_EQ(ReadFileBytes(dir.File("Sessio.ini")), c.after) << c.name;
  }
  // After all these rewrites the temporaries are gone and only the INI file is left.
  EXPECT_EQ(Names(), std::set<std::string>{"Sessio.ini"});
}

TEST_F(IniFileTest, WritingAMissingFileCreatesHeaderAndEntry) {
  // Writing to an absent file creates it with just the section header and the entry, in CR LF
  // form.
  WriteIniValue(SuitePath("Sessio.ini"), "Menu", "NomMenu", "EXPCODES");
  EXPECT_EQ(ReadFileBytes(dir.File("Sessio.ini")), "[Menu]\r\nNomMenu=EXPCODES\r\n");
}

TEST_F(IniFileTest, LargeFileIsRewrittenWhole) {
  std::string before = "[Menu]\r\n";
  for (int i = 0; before.size() < 100000; ++i) before += "Key" + std::to_string(i) + "=v\r\n";
  // The file is over 100000 bytes, and everything past that, including the later [End] section,
  // must come back after the rewrite.
  const std::string file = Write(before + "[End]\r\n");
  WriteIniValue(file, "Menu", "NomMenu", "N");
  EXPECT_EQ(ReadFileBytes(dir.File("Sessio.ini")), before + "NomMenu=N\r\n[End]\r\n");
}

TEST_F(IniFileTest, KeepsTheModeOfTheFile) {
  const std::string file = Write("[Menu]\r\n");
  // The file is given mode 0640, which must still hold after it is replaced through a temporary.
  ASSERT_EQ(::chmod(dir.File("Sessio.ini").c_str(), 0640), 0);
  WriteIniValue(file, "Menu", "NomMenu", "N");
  struct stat st;
  ASSERT_EQ(::stat(dir.File("Sessio.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, LinkToTheFileStaysALink) {
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
  WriteFileBytes(dir.File("real/Sessio.ini"), "[Menu]\r\n");
  ASSERT_EQ(::symlink("real/Sessio.ini", dir.File("Sessio.ini").c_str()), 0);
  // The write goes through the link to the real file, and the name must still be a link
  // afterwards.
  WriteIniValue(SuitePath("Sessio.ini"), "Menu", "NomMenu", "N");
  struct stat st;
  ASSERT_EQ(::lstat(dir.File("Sessio.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dir.File("real/Sessio.ini")), "[Menu]\r\nNomMenu=N\r\n");
}

TEST_F(IniFileTest, UnreplaceableFileIsLeftAsItWasAfterBoundedRetries) {
  // A directory of that name can be neither read as text nor replaced.
  ASSERT_EQ(::mkdir(dir.File("Sessio.ini").c_str(), 0755), 0);
  WriteIniValue(SuitePath("Sessio.ini"), "Menu", "NomMenu", "N");
  // The writer retries with pauses taken from the test clock. The count must be above zero and
  // bounded, and no temporary may be left behind.
  EXPECT_GT(hostServices.clock.pauses.size(), 0u);
  EXPECT_LT(hostServices.clock.pauses.size(), 20u);
  EXPECT_EQ(Names(), std::set<std::string>{"Sessio.ini"});

  // A directory that does not exist: nothing is created anywhere.
  hostServices.clock.pauses.clear();
  // A backslash is the program's separator, so this names a file in a subdirectory that does not
  // exist.
  WriteIniValue(SuitePath("Absent\\Sessio.ini"), "Menu", "NomMenu", "N");
  EXPECT_GT(hostServices.clock.pauses.size(), 0u);
  EXPECT_EQ(Names(), std::set<std::string>{"Sessio.ini"});
}

TEST_F(IniFileTest, TemporaryNameInUseIsNeverTaken) {
  // The test clock's generator gives the same names in every run of this
  // test: occupy the first one and see that it survives untouched.
  ManualClock probe;
  char first[16];
  // The temporary name is eight digits from the clock's generator plus ".tmp". The writer must
  // notice that the name is taken, leave the file alone and pick another.
  std::snprintf(first, sizeof first, "%08ld.tmp", probe.Random(100000000L));
  WriteFileBytes(dir.File(first), "someone else's");
  WriteIniValue(SuitePath("Sessio.ini"), "Menu", "NomMenu", "N");
  EXPECT_EQ(ReadFileBytes(dir.File(first)), "someone else's");
  EXPECT_EQ(ReadFileBytes(dir.File("Sessio.ini")), "[Menu]\r\nNomMenu=N\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{first, "Sessio.ini"}));
}

// The contents a writer of one of the given values can leave.
std::string SessionWith(const std::string& value) {
  return "; session\r\n[Menu]\r\nTitol=T\r\nNomMenu=" + value + "\r\n\r\n[Terminal]\r\nDir=X\r\n";
}

TEST_F(IniFileTest, WriterKilledAtAnyMomentLeavesTheFileWhole) {
  // The 5000-byte value lengthens each rewrite, so more kills land inside one.
  const std::vector<std::string> values = {"A", std::string(5000, 'B'), std::string(20, 'C')};
  const std::string file = Write(SessionWith("start"));
  std::set<std::string> whole = {SessionWith("start")};
  for (const std::string& v : values) whole.insert(SessionWith(v));

  // rand_r with a fixed seed gives the same kill delays in every run.
  unsigned seed = 7;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes forever in a loop, and only the kill ends it, so it can be caught at any
      // step of a rewrite.
      for (unsigned i = 0;; ++i) WriteIniValue(file, "Menu", "NomMenu", values[i % values.size()]);
    }
    ::usleep(200 + ::rand_r(&seed) % 3000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = ReadFileBytes(dir.File("Sessio.ini"));
    // The file must equal the start text or one of the values written whole, never a mixture or a
    // truncation.
    ASSERT_TRUE(whole.count(now)) << "round " << round << ": " << now.size() << " bytes";
  }
}

TEST_F(IniFileTest, WriterEndedBySignalLeavesNoTemporaryFile) {
  const std::string file = Write(SessionWith("start"));
  unsigned seed = 11;
  for (int round = 0; round < 30; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The program's orderly end on SIGTERM: at the next safe point, its
      // temporaries removed.
      InstallTerminationSignals();
      // The handler runs at EndIfTerminated, the safe point after each complete write, and removes
      // the temporaries before it exits.
      SetTerminationHandler([](int) {
        RemoveTemporaries();
        ::_exit(0);
      });
      for (unsigned i = 0;; ++i) {
        WriteIniValue(file, "Menu", "NomMenu", std::to_string(i));
        EndIfTerminated();
      }
    }
    ::usleep(200 + ::rand_r(&seed) % 3000);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    // After each SIGTERM the directory holds only the INI file.
    ASSERT_EQ(Names(), std::set<std::string>{"Sessio.ini"}) << "round " << round;
  }
}

// A failure at each call the writer makes, once and from then on: the file
// is whole (old or new), the caller hears of a failure whenever it is old,
// and no temporary is left.
TEST_F(IniFileTest, AFailingCallLeavesTheOldFileAndIsReported) {
  const std::string file = Write(SessionWith("start"));
  // Watch makes the test host count, and later fail, the file calls made under this directory.
  hostServices.files.Watch(dir.path());
  // A clean run gives a false FileError, meaning no error, and its call count sets the range of
  // failure points tried below.
  ASSERT_FALSE(WriteIniValue(file, "Menu", "NomMenu", "new"));
  const long calls = hostServices.files.calls();
  for (int error : {ENOSPC, EIO, EACCES, EROFS}) {
    for (bool persistent : {false, true}) {
      // Each call from 1 to that count is failed with each error, once or persistently, so that
      // every step of the rewrite sees every failure.
      for (long n = 1; n <= calls; ++n) {
        const std::string what = "call " + std::to_string(n) + ", error " + std::to_string(error);
        Write(SessionWith("start"));
        hostServices.files.FailAt(n, error, persistent);
        const FileError result = WriteIniValue(file, "Menu", "NomMenu", "new");
        hostServices.files.Heal();
        const std::string now = ReadFileBytes(dir.File("Sessio.ini"));
        EXPECT_TRUE(now == SessionWith("start") || now == SessionWith("new")) << what;
        // When the old text survives, the result must carry the injected error and the host path
        // of the INI file.
        if (now == SessionWith("start")) {
          EXPECT_EQ(result.code, error) << what;
          EXPECT_EQ(result.path, dir.File("Sessio.ini")) << what;
        }
        // Leftover temporaries are swept by RemoveTemporaries before the check, so none may
        // survive that sweep.
        RemoveTemporaries();
        EXPECT_EQ(Names(), std::set<std::string>{"Sessio.ini"}) << what;
      }
    }
  }
}

// Nobody else's file or link is turned into ours.
TEST_F(IniFileTest, AnotherUsersFileOrLinkIsNotRewritten) {
  // Handing files to another owner needs root, so other users skip the test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs another user's files";
  const std::string file = Write("[Menu]\r\n");
  // The file goes to another owner, and the write is refused with kRefusedOtherOwner and leaves
  // the file as it was.
  ASSERT_EQ(::chown(dir.File("Sessio.ini").c_str(), 65534, 65534), 0);
  EXPECT_EQ(WriteIniValue(file, "Menu", "NomMenu", "N").code, kRefusedOtherOwner);
  EXPECT_EQ(ReadFileBytes(dir.File("Sessio.ini")), "[Menu]\r\n");

  WriteFileBytes(dir.File("theirs.ini"), "[Menu]\r\n");
  ASSERT_EQ(::unlink(dir.File("Sessio.ini").c_str()), 0);
  // A link owned by another user is refused with kRefusedSymbolicLink, and its target is left
  // untouched.
  ASSERT_EQ(::symlink("theirs.ini", dir.File("Sessio.ini").c_str()), 0);
  ASSERT_EQ(::lchown(dir.File("Sessio.ini").c_str(), 65534, 65534), 0);
  EXPECT_EQ(WriteIniValue(file, "Menu", "NomMenu", "N").code, kRefusedSymbolicLink);
  EXPECT_EQ(ReadFileBytes(dir.File("theirs.ini")), "[Menu]\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"Sessio.ini", "theirs.ini"}));
}

// A work directory's INI file is read as the file that stands there: a link
// is followed only when it is the user's own, so that another user's link
// brings no other file's contents in under its name.
TEST_F(IniFileTest, AWorkDirectorysFileIsReadWithoutAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs another user's links";
  WriteFileBytes(dir.File("private.ini"), "[Menu]\r\nChnMenu=PRIVATE\r\n");
  const std::string file = SuitePath("Sessio.ini");
  ASSERT_EQ(::symlink("private.ini", dir.File("Sessio.ini").c_str()), 0);
  // A link owned by the user is followed, but once it belongs to another owner ReadWorkIniValue
  // reads "". ReadIniValue follows either link.
  EXPECT_EQ(ReadWorkIniValue(file, "Menu", "ChnMenu"), "PRIVATE") << "the user's own link";
  ASSERT_EQ(::lchown(dir.File("Sessio.ini").c_str(), 65534, 65534), 0);
  EXPECT_EQ(ReadWorkIniValue(file, "Menu", "ChnMenu"), "") << "another user's link";
  EXPECT_EQ(ReadIniValue(file, "Menu", "ChnMenu"), "PRIVATE") << "elsewhere links are followed";
  ASSERT_EQ(::unlink(dir.File("Sessio.ini").c_str()), 0);
  WriteFileBytes(dir.File("Sessio.ini"), "[Menu]\r\nChnMenu=THEIRS\r\n");
  ASSERT_EQ(::chown(dir.File("Sessio.ini").c_str(), 65534, 65534), 0);
  // Another user's regular file, with no link involved, is still read.
  EXPECT_EQ(ReadWorkIniValue(file, "Menu", "ChnMenu"), "THEIRS") << "another user's file";
}

// Anyone who can read the directory can hold its lock: the writer waits a
// bounded time for it, then rewrites all the same.
TEST_F(IniFileTest, ADirectoryLockHeldByAnotherIsWaitedForOnlyAWhile) {
  const std::string file = Write("[Menu]\r\n");
  // The test holds an exclusive flock on the directory, which is the same lock the writer takes.
  const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // The writer gives up waiting, rewrites anyway and reports no error.
  EXPECT_FALSE(WriteIniValue(file, "Menu", "NomMenu", "N"));
  ::close(held);
  EXPECT_EQ(ReadFileBytes(dir.File("Sessio.ini")), "[Menu]\r\nNomMenu=N\r\n");
  int waited = 0;
  // The total of the recorded pauses must fall between 1000 and 5000 clock units.
  for (int pause : hostServices.clock.pauses) waited += pause;
  EXPECT_GE(waited, 1000);
  EXPECT_LE(waited, 5000);
}

TEST_F(IniFileTest, ConcurrentWritersOfDifferentKeysLoseNoUpdate) {
  const std::string file = Write("[Menu]\r\nTitol=T\r\n");
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  std::vector<pid_t> children;
  // Each forked writer owns one key, and the keys differ, so any read-back other than the writer's
  // own last value means another writer's rewrite lost it.
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Real pauses: a writer waits for the others' lock as the program does.
      HostClock clock;
      host().clock = &clock;
      const std::string key = "Key" + std::to_string(w);
      for (int i = 1; i <= kWrites; ++i) {
        WriteIniValue(file, "Menu", key, std::to_string(i));
        // Nobody else writes this key: anything but our last value is a lost update.
        if (ReadIniValue(file, "Menu", key) != std::to_string(i)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Every key must end at 40, Titol must survive every rewrite, and no temporary may remain.
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(ReadIniValue(file, "Menu", "Key" + std::to_string(w)), std::to_string(kWrites));
  EXPECT_EQ(ReadIniValue(file, "Menu", "Titol"), "T");
  EXPECT_EQ(Names(), std::set<std::string>{"Sessio.ini"});
}

}  // namespace
