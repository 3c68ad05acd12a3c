// The record layer against the real record manager on temporary files.
#include "storage/record_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"
#include "screen/message_box.h"
#include "screen/window_stack.h"
#include "session/failure_report.h"
#include "session/program.h"
#include "session/session.h"
#include "recordmanager/busy_wait.h"
#include "storage/installation_storage.h"
#include "support/program_state.h"
#include "support/record_damage.h"
#include "support/screen_grid.h"
#include "support/storage_backends.h"
#include "support/test_host.h"

namespace {

// Thrown by the end handler set up in SetUp, so any end of the program would surface as an
// exception in the test instead of ending the test process.
struct ProgramEnded {
  int exitStatus;
};

// NUMS: records of 6 bytes, a 2-byte binary number (key 0, unique) and a
// 4-character name (key 1, without regard to case, duplicates).
std::string NumsDictionary() {
  // Collation table of 256 bytes: the letters a to z map to their capitals (for example 'a', 97,
  // becomes 65, 'A') and every other byte maps to itself, so key 1 compares names without regard
  // to case.
  std::string table(256, '\0');
  for (int c = 0; c < 256; ++c) table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // Record length 6; key 0 is the 2 bytes from position 1, compared as binary and allowing no
  // duplicates; key 1 is the 4 bytes from position 3, compared through the table and allowing
  // duplicates.
  std::string spec = MakeCreationSpec(6, {KeySpec{{{1, 2, kSegmentBinary}}, 2, false},
                                          KeySpec{{{3, 4, kSegmentAlternate}}, 4, true}},
                                      "UPPER", table);
  // The spec is preceded by its size as two bytes, low byte first, so a spec of 300 bytes is
  // prefixed with 0x2C and then 0x01.
  return std::string{static_cast<char>(spec.size() & 0xFF), static_cast<char>(spec.size() >> 8)} + spec;
}

// Builds a record or key value: the number's low byte, then its high byte, then the name, so
// Num(0x0102, "gama") is 02 01 followed by "gama", and an empty name leaves just the 2-byte key-0
// value.
std::string Num(int number, const std::string& name) {
  return std::string{static_cast<char>(number & 0xFF), static_cast<char>(number >> 8)} + name;
}

// Bytes 2 to 5 of the record area are the name field.
std::string Name(const std::string& area) { return area.substr(2, 4); }

// A second process holding a lock with recutil until it is stopped.
class LockHolder {
 public:
  // Runs "recutil lock <arguments> --hold 600" with its standard output sent into a pipe, and only
  // returns once the child has written its first line or closed the pipe, so a test starts after
  // the lock is in place.
  explicit LockHolder(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {std::string(EXPCODES_BINARY_DIR) + "/recutil", "lock"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.insert(words.end(), {"--hold", "600"});
    std::vector<char*> argv;
    // argv points into the strings of words, which stay alive until the spawn has been done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes standard output and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Once the spawn is done the parent closes its own write end, so the read loop below ends at
    // end of file if the child exits without writing a line.
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The holder says so once it holds the lock.
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line_ += ch;
    ::close(out[0]);
  }
  // Stopping in the destructor keeps an early failing assertion from leaving the child holding its
  // lock.
  ~LockHolder() { Stop(); }
  // Sends the signal and reaps the child; pid_ is then zeroed, so a second Stop, or the destructor
  // after an explicit Stop, does nothing.
  void Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  const std::string& line() const { return line_; }

 private:
  pid_t pid_ = 0;
  std::string line_;
};

class RecordLayerTest : public ::testing::Test {
 protected:
  // The root and working directory are the same, so relative file names resolve under the root.
  void SetUp() override {
    session.rootDir = root.suiteDir();
    session.workDir = root.suiteDir();
    session.language = "CAT";
    ::mkdir(root.File("ddf").c_str(), 0755);
    ::mkdir(root.File("DADES").c_str(), 0755);
    // The NUMS dictionary in ddf is what lets an open create DADES/NUMS.dat when it is missing.
    WriteFileBytes(root.File("ddf/NUMS.xdf"), NumsDictionary());
    // The layer never ends the program: an end would be an exception here.
    SetEndHandler([](int exitStatus) { throw ProgramEnded{exitStatus}; });
    // The program's waiting message: a box near row 24.
    SetLockWaitDisplay(
        [](const std::string& text) {
          std::string shown = text;
          // A box drawn near row 24 shows its text on row 22, which the mode A test checks.
          MessageBox(24, shown);
        },
        [] { CloseWindow(); });
  }
  // The record files are closed before a test's storage goes (the server's
  // schema is dropped then).
  void TearDown() override { ResetProgramState(); }
  // Opens DADES\NUMS as file 7 (creating it) and adds the records.
  void OpenNums(const std::vector<std::string>& records) {
    // File number 7 is opened through the layer with a backslash name, which also creates the file
    // from ddf/NUMS.xdf.
    ASSERT_EQ(OpenRecordFile(7, session.rootDir + "DADES\\NUMS", area), 0);
    // Records are added by a separate client straight into the file, so filling the file does not
    // depend on the layer under test.
    RecordClient writer;
    ASSERT_EQ(writer.Open(root.File("DADES/NUMS.dat")), 0);
    for (const std::string& record : records) ASSERT_EQ(writer.Insert(record), 0);
  }

  ScopedProgramState programState_;
  ScopedHost host;
  TempDir root;
  // The dots mark a record area the layer has not written to; the tests check for them after
  // refused reads and opens.
  std::string area = std::string(6, '.');
};

TEST_F(RecordLayerTest, SlotsFillFromTheTopAndRepeatsOrOverflowAreRefused) {
  OpenNums({});
  // Slots are handed out downward from 40: file 7 takes 40 and file 8 takes 39.
  EXPECT_EQ(FindSlot(7), 40);
  std::string other(6, ' ');
  ASSERT_EQ(OpenRecordFile(8, session.rootDir + "DADES\\NUMS", other), 0);
  EXPECT_EQ(FindSlot(8), 39);
  // A number that is already open is refused even under another name, and it keeps its slot.
  EXPECT_EQ(OpenRecordFile(7, "nowhere", other), kStatusFileAlreadyOpen);
  EXPECT_EQ(FindSlot(7), 40);
  // Files 9 to 46 are 38 more, taking slots 38 down to 1, so all 40 slots are in use.
  for (int number = 9; number <= 46; ++number) {
    ASSERT_EQ(OpenRecordFile(number, session.rootDir + "DADES\\NUMS", other), 0) << number;
  }
  // 0 means the file has no slot and none is free.
  EXPECT_EQ(FindSlot(99), 0);
  EXPECT_EQ(OpenRecordFile(99, session.rootDir + "DADES\\NUMS", other), kStatusNoFreeSlot);
  ASSERT_EQ(ResetRecordManager(), 0);
  // After a reset file 7 has no slot; the negative value is minus the slot an open would take
  // next.
  EXPECT_EQ(FindSlot(7), -40);
}

// A name without an extension gets .dat, one with an extension keeps it, and a leading "C:" is
// dropped; each missing file is created from the root's ddf dictionary of the same base name,
// B.xdf for B.C.D.
TEST_F(RecordLayerTest, NamesGetTheirExtensionAndMissingFilesComeFromTheRootDictionary) {
  TempDir elsewhere;
  WriteFileBytes(root.File("ddf/B.xdf"), NumsDictionary());
  const struct {
    std::string name;
    std::string created;
  } cases[] = {
      {session.rootDir + "DADES\\NUMS", root.File("DADES/NUMS.dat")},
      {session.rootDir + "DADES\\NUMS.idx", root.File("DADES/NUMS.idx")},
      {elsewhere.suiteDir() + "B.C.D", elsewhere.File("B.C.D")},
      {"C:" + elsewhere.suiteDir() + "NUMS", elsewhere.File("NUMS.dat")},
  };
  int number = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(OpenRecordFile(number++, c.name, area), 0) << c.name;
    EXPECT_TRUE(FileExists(c.created)) << c.name;
    int keyLength = 0, recordLength = 0;
    // number was incremented in the open's call, hence number - 1; key 1 of NUMS is 4 bytes in
    // 6-byte records.
    KeyInfo(number - 1, 1, keyLength, recordLength);
    EXPECT_EQ(keyLength, 4) << c.name;
    EXPECT_EQ(recordLength, 6) << c.name;
  }
}

// A file that cannot be opened is told through the program's failure path,
// in the session's language, with the file's host path, the cause in words
// and the record manager's status; the layer leaves the screen and the keys
// alone, frees the slot and returns the status, and the program goes on to
// decide.
TEST_F(RecordLayerTest, OpenFailureIsReportedAndReturned) {
  // 4096 bytes of 'x' exist but do not form a database, giving the "not a database" cause.
  WriteFileBytes(root.File("DADES/DAMAGED.dat"), std::string(4096, 'x'));
  WriteFileBytes(root.File("ddf/DANGLING.xdf"), NumsDictionary());
  // The dictionary exists, so the only obstacle is the link standing in the file's place.
  ASSERT_EQ(::symlink(root.File("DADES/gone.dat").c_str(), root.File("DADES/DANGLING.dat").c_str()),
            0);
  WriteFileBytes(root.File("DADES/LOCKED.dat"), "");
  ::chmod(root.File("DADES/LOCKED.dat").c_str(), 0);
  // Mode 0 stops reading only when not running as root; modesStop records which is the case, and
  // the row is skipped when it is false.
  const bool modesStop = ::access(root.File("DADES/LOCKED.dat").c_str(), R_OK) != 0;
  ::mkdir(root.File("OPEN").c_str(), 0777);
  ::chmod(root.File("OPEN").c_str(), 0777);
  WriteFileBytes(root.File("ddf/SHARED.xdf"), NumsDictionary());
  // MISSING.xdf is never written, so creating the missing file fails with ENOENT.
  const std::string dictionary = root.File("ddf/MISSING.xdf");
  // In the missing rows the reported file name follows the name as given, with its backslash
  // turned into a slash, while rows given a full name show the full host path.
  const std::string noDictionary = "EL DICCIONARI " + dictionary + ": " + Reason(ENOENT);
  const struct {
    const char* row;
    const char* language;
    std::string fileName;
    int status;
    std::string text;
  } cases[] = {
      // No dictionary for MISSING: it stays missing.
      {"missing with its dictionary, Catalan", "CAT", "DADES\\MISSING", kStatusFileNotFound,
       "NO ES POT ACCEDIR AL FITXER DADES/MISSING.dat (NO EXISTEIX I NO S'HA POGUT CREAR AMB " +
           noDictionary + "; ESTAT 12)"},
      {"missing, Spanish", "SPA", "DADES\\MISSING", kStatusFileNotFound,
       "NO SE PUEDE ACCEDER AL FICHERO DADES/MISSING.dat (NO EXISTE Y NO SE HA PODIDO CREAR CON "
       "EL DICCIONARIO " + dictionary + ": " + Reason(ENOENT) + "; ESTADO 12)"},
      {"missing, Galician", "GLG", "DADES\\MISSING", kStatusFileNotFound,
       "NOM SE PODE ACEDER AO FICHEIRO DADES/MISSING.dat (NOM EXISTE E NOM SE PODE CRIAR CO "
       "DICIONARIO " + dictionary + ": " + Reason(ENOENT) + "; ESTADO 12)"},
      {"missing, Occitan", "OCI", "DADES\\MISSING", kStatusFileNotFound,
       "NON SE P\xE3T ACCEDIR ATH FICH\xD4R DADES/MISSING.dat (NON EXIST\xD6S E NON SE P\xE3T "
       "CREAR DAMB LO DICCIONARI " + dictionary + ": " + Reason(ENOENT) + "; ESTAT 12)"},
      {"missing, another language", "ENG", "DADES\\MISSING", kStatusFileNotFound,
       "NO ES POT ACCEDIR AL FITXER DADES/MISSING.dat (NO EXISTEIX I NO S'HA POGUT CREAR AMB " +
           noDictionary + "; ESTAT 12)"},
      {"damaged", "CAT", session.rootDir + "DADES\\DAMAGED", kStatusIoError,
       "NO ES POT ACCEDIR AL FITXER " + root.File("DADES/DAMAGED.dat") +
           " (NO ES POT LLEGIR O EST\xB7 MALM\xD4S: file is not a database; ESTAT 2)"},
      {"longer than the key buffer", "CAT", std::string(300, 'N'), kStatusInvalidFileName,
       "NO ES POT ACCEDIR AL FITXER " + std::string(300, 'N') + ".dat (ESTAT 11)"},
      // A link in the file's place, even one that leads nowhere, is neither
      // followed nor replaced.
      {"dangling link", "CAT", session.rootDir + "DADES\\DANGLING", kStatusIoError,
       "NO ES POT ACCEDIR AL FITXER " + root.File("DADES/DANGLING.dat") + " (" +
           Reason(kRefusedSymbolicLink) + "; ESTAT 2)"},
      // Others could replace a file made there: it is not made.
      {"directory others may write, without the sticky bit", "CAT",
       session.rootDir + "OPEN\\SHARED", kStatusUnsafeDirectory,
       "NO ES POT ACCEDIR AL FITXER " + root.File("OPEN/SHARED.dat") +
           " (NO EXISTEIX I NO S'HA POGUT CREAR AMB EL DICCIONARI " + root.File("ddf/SHARED.xdf") +
           "; ALTRES USUARIS PODEN ESCRIURE AL SEU DIRECTORI, QUE NO T\x90 EL BIT STICKY "
           "(chmod +t); ESTAT 90)"},
      {"no permission", "CAT", session.rootDir + "DADES\\LOCKED", kStatusIoError,
       "NO ES POT ACCEDIR AL FITXER " + root.File("DADES/LOCKED.dat") + " (" + Reason(EACCES) +
           "; ESTAT 2)"},
  };
  std::vector<std::string> reported;
  SetFailureReporter([&](const std::string& text) { reported.push_back(text); });
  // One key is typed ahead so the test can check at the end that the layer consumed no key.
  host.console.PushKey('x');  // typed ahead: the layer leaves it for the program
  const std::vector<Cell> screen = AllCells(host.console);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    if (std::string(c.row) == "no permission" && !modesStop) continue;  // root reads it all
    session.language = c.language;
    reported.clear();
    EXPECT_EQ(OpenRecordFile(5, c.fileName, area), c.status);
    EXPECT_EQ(reported, std::vector<std::string>{c.text});
    // A failed open leaves file 5 without a slot, with slot 40 free again.
    EXPECT_EQ(FindSlot(5), -40) << "the slot is free again";
    EXPECT_EQ(area, "......") << "nothing read";
  }
  EXPECT_FALSE(FileExists(root.File("DADES/MISSING.dat")));
  EXPECT_FALSE(FileExists(root.File("OPEN/SHARED.dat")));

  // A server that cannot be reached is named (without its password), with
  // what the client library said.
  StorageSettings unreachable;
  // The host is a directory that does not exist, so the connection fails, with a 2-second timeout;
  // the report must not contain the password value.
  unreachable.server = "host=" + root.path() + "/nowhere connect_timeout=2 password=secret";
  unreachable.rootDir = root.path() + "/";
  SetStorageSettings(unreachable);
  session.language = "CAT";
  reported.clear();
  EXPECT_EQ(OpenRecordFile(5, session.rootDir + "DADES\\NUMS", area), kStatusIoError);
  // Settings are put back before the assertions below, so a failing ASSERT cannot leave the
  // unreachable server in force.
  SetStorageSettings(StorageSettings{});
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reported[0].starts_with("NO ES POT ACCEDIR AL FITXER " + root.File("DADES/NUMS.dat") +
                                      " (SERVIDOR host=" + root.path() +
                                      "/nowhere connect_timeout=2: "))
      << reported[0];
  EXPECT_TRUE(reported[0].ends_with("; ESTAT 2)")) << reported[0];
  EXPECT_EQ(reported[0].find("secret"), std::string::npos) << reported[0];
  EXPECT_EQ(AllCells(host.console), screen);
  EXPECT_EQ(host.console.beeps(), 0);
  // The screen is unchanged, no beep sounded, and the typed-ahead key is still waiting.
  EXPECT_EQ(host.console.pending(), 1u);
}

// The dictionary is read through the host's files: a directory in its place,
// or any of the reading's calls failing in turn, is told with its reason and
// leaves the record file missing; once the calls work, the open makes it.
TEST_F(RecordLayerTest, DictionaryThatCannotBeReadIsToldAndMakesNothing) {
  std::vector<std::string> reported;
  SetFailureReporter([&](const std::string& text) { reported.push_back(text); });
  // True only when exactly one report names the dictionary with the reason for code, followed by
  // status 12.
  const auto told = [&](const std::string& dictionary, int code) {
    return reported.size() == 1 &&
           reported[0].find("EL DICCIONARI " + root.File(dictionary) + ": " + Reason(code) +
                            "; ESTAT 12)") != std::string::npos;
  };
  ::mkdir(root.File("ddf/DIR.xdf").c_str(), 0755);
  EXPECT_EQ(OpenRecordFile(5, session.rootDir + "DADES\\DIR", area), kStatusFileNotFound);
  EXPECT_TRUE(told("ddf/DIR.xdf", EISDIR)) << testing::PrintToString(reported);

  // From here the host fails the call-th file call on NUMS.xdf with EIO, one call later on each
  // turn, until a turn injects no failure because the reading made fewer calls than that.
  host.files.Watch("NUMS.xdf");
  long call = 1;
  for (;; ++call) {
    SCOPED_TRACE(call);
    reported.clear();
    host.files.FailAt(call, EIO);
    const int status = OpenRecordFile(5, session.rootDir + "DADES\\NUMS", area);
    if (host.files.failures() == 0) {
      EXPECT_EQ(status, 0) << "every call of the reading passed";
      break;
    }
    EXPECT_EQ(status, kStatusFileNotFound);
    EXPECT_TRUE(told("ddf/NUMS.xdf", EIO)) << testing::PrintToString(reported);
    EXPECT_FALSE(FileExists(root.File("DADES/NUMS.dat")));
  }
  // The loop breaks one past the last call the reading makes, so a reading of open, status, read
  // and close ends at 5 or more.
  EXPECT_GE(call, 4) << "open, status, read and close each failed once";
  int keyLength = 0, recordLength = 0;
  KeyInfo(5, 1, keyLength, recordLength);
  EXPECT_EQ(recordLength, 6);
}

TEST_F(RecordLayerTest, ReadByKeyPadsTheValueAndChecksTheKey) {
  OpenNums({Num(0x0201, "beta"), Num(3, "Alfa"), Num(0x0102, "gama")});
  // Key 2 is beyond the two keys defined and -1 is below them; neither gets as far as the file.
  EXPECT_EQ(ReadByKey(7, 2, "", 1), kStatusKeyNotDefined);
  EXPECT_EQ(area, "......") << "nothing sent";
  EXPECT_EQ(ReadByKey(7, -1, "", 1), kStatusKeyNotDefined);
  EXPECT_EQ(ReadByKey(8, 0, "", 1), kStatusFileNotOpen);
  // Direction 0 looks for the exact value, 1 moves on to the nearest greater key and -1 to the
  // nearest smaller; values are padded or cut to the key's length, and on failure the area keeps
  // the last record read.
  const struct {
    int key;
    std::string value;
    int direction;
    int status;
    const char* name;
  } cases[] = {
      {0, "", 1, 0, "Alfa"},                // padded with NUL: the first record
      {0, Num(0x0102, ""), 0, 0, "gama"},
      {0, Num(0x0103, ""), 0, kStatusKeyNotFound, "gama"},
      {0, Num(0x0103, ""), 1, 0, "beta"},
      {0, Num(0x0103, ""), -1, 0, "gama"},
      {0, Num(0x0202, "xxxx"), 1, kStatusEndOfFile, "gama"},  // cut to the key
      {1, "GAMA", 0, 0, "gama"},
      {1, "b", 1, 0, "beta"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadByKey(7, c.key, c.value, c.direction), c.status) << c.name;
    EXPECT_EQ(Name(area), c.name) << c.key << " " << c.direction;
  }
}

TEST_F(RecordLayerTest, StepRecordsSkipsWithoutCopyingAndKeepsTheAreaOnFailure) {
  OpenNums({Num(1, "aaaa"), Num(2, "bbbb"), Num(3, "cccc"), Num(4, "dddd"), Num(5, "eeee")});
  ASSERT_EQ(ReadByKey(7, 0, "", 1), 0);
  // A step of 0 stays on the current record; 3 from aaaa lands on dddd, and only that record is
  // copied into the area.
  EXPECT_EQ(StepRecords(7, 0), 0);
  EXPECT_EQ(Name(area), "aaaa");
  EXPECT_EQ(StepRecords(7, 3), 0);
  EXPECT_EQ(Name(area), "dddd");
  EXPECT_EQ(StepRecords(7, -2), 0);
  EXPECT_EQ(Name(area), "bbbb");
  // The current key value comes back in compared form: the number 2, stored as 02 00, is returned
  // as 00 02.
  EXPECT_EQ(CurrentKeyValue(7), std::string("\0\2", 2));
  // From bbbb the skips reach cccc, dddd and eeee before the fourth fails; the area keeps bbbb
  // while the position has moved to eeee.
  EXPECT_EQ(StepRecords(7, 5), kStatusEndOfFile) << "the fourth skip fails";
  EXPECT_EQ(Name(area), "bbbb");
  EXPECT_EQ(StepRecords(7, -1), 0) << "the skips moved on to eeee";
  EXPECT_EQ(Name(area), "dddd");
  EXPECT_EQ(StepRecords(9, 1), kStatusFileNotOpen);
}

TEST_F(RecordLayerTest, DirectAccessRemembersAndReturnsToARecord) {
  OpenNums({Num(1, "aaaa"), Num(2, "bbbb")});
  // With no current record, and for a file that is not open, the call returns 0 as its position.
  EXPECT_EQ(DirectAccess(7, 0), 0) << "no current record";
  EXPECT_EQ(DirectAccess(9, 0), 0);
  ASSERT_EQ(ReadByKey(7, 1, "BBBB", 0), 0);
  std::int32_t position = DirectAccess(7, 0);
  ASSERT_NE(position, 0);
  ASSERT_EQ(StepRecords(7, -1), 0);
  EXPECT_EQ(Name(area), "aaaa");
  // Passing a remembered position reads that record again and makes its key-1 value current.
  EXPECT_EQ(DirectAccess(7, position), 0);
  EXPECT_EQ(Name(area), "bbbb");
  EXPECT_EQ(CurrentKeyValue(7), "BBBB");
  // An address that names no record is refused, and both the area and the key value stay as they
  // were.
  EXPECT_EQ(DirectAccess(7, 12345), kStatusInvalidRecordAddress);
  EXPECT_EQ(Name(area), "bbbb");
  EXPECT_EQ(CurrentKeyValue(7), "BBBB") << "a failed read keeps the key value";
}

TEST_F(RecordLayerTest, CollationFormComparesInKeyOrder) {
  // Two keys differ in their high byte, and two names differ only in case, to test both kinds of
  // key order.
  OpenNums({Num(0x0100, "b\x82ta"), Num(0x00FF, "Zulu"), Num(0x0001, "alfa"), Num(0x8000, "ALFA")});
  EXPECT_EQ(CollationForm("x", 9), "x") << "file not open";
  for (int key : {0, 1}) {
    ASSERT_EQ(ReadByKey(7, key, "", 1), 0);
    std::string previous = CurrentKeyValue(7);
    // Walking each key forward, every current key value compares as not below the one before;
    // std::string compares its bytes as unsigned char, so key order matches plain byte order.
    for (int status = StepRecords(7, 1); status == 0; status = StepRecords(7, 1)) {
      std::string current = CurrentKeyValue(7);
      EXPECT_LE(previous, current) << "key " << key;
      previous = current;
    }
  }
  ASSERT_EQ(ReadByKey(7, 0, "", 1), 0);
  // With key 0 current, a 2-byte binary value has its bytes reversed; a single byte 05 is padded
  // to 05 00 and then becomes 00 05.
  EXPECT_EQ(CollationForm(std::string("\x01\x02", 2), 7), std::string("\x02\x01", 2));
  EXPECT_EQ(CollationForm(std::string("\x05", 1), 7), std::string("\0\x05", 2)) << "padded";
  ASSERT_EQ(ReadByKey(7, 1, "", 1), 0);
  // With key 1 current, the table raises letters, and byte 0x82, outside a to z, passes through
  // unchanged.
  EXPECT_EQ(CollationForm("b\x82ta", 7), "B\x82TA") << "outside the table's letters as is";
  EXPECT_EQ(CollationForm("ab", 7), "AB");
}

TEST_F(RecordLayerTest, OpenWaitsForAProgramHoldingTheFileWithTheMessage) {
  OpenNums({Num(1, "aaaa")});
  // Files are closed, so the open below meets the file anew while the other holder has it.
  ASSERT_EQ(ResetRecordManager(), 0);
  auto holder = std::make_unique<SqliteHolder>(root.File("DADES/NUMS.dat"), kHoldExclusively);
  ASSERT_EQ(holder->error(), "");
  const std::vector<Cell> before = AllCells(host.console);
  // The screen at every pause, and the holder gone at the second retry of
  // the open.
  std::vector<std::pair<int, bool>> pauses;
  // Each pause records its length and whether the waiting message is on the screen; the holder is
  // let go during the second pause of 3000 ms.
  host.clock.onPause = [&](int milliseconds) {
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += host.console.RowText(row);
    pauses.emplace_back(milliseconds, screen.find("FITXER BLOQUEJAT. ESPEREU UN MOMENT.") !=
                                          std::string::npos);
    if (std::count(host.clock.pauses.begin(), host.clock.pauses.end(), 3000) == 2) holder.reset();
  };
  ASSERT_EQ(OpenRecordFile(7, session.rootDir + "DADES\\NUMS", area), 0);
  // Each try waits in short pauses, the message shown once the wait has
  // lasted a moment; then the open is tried again every 3 seconds, the
  // message shown all along.
  ASSERT_FALSE(pauses.empty());
  for (const auto& [milliseconds, shown] : pauses) {
    SCOPED_TRACE(testing::Message() << "pause of " << milliseconds << " ms");
    EXPECT_TRUE(milliseconds == BusyWait::kPauseMs || milliseconds == 3000);
  }
  EXPECT_FALSE(pauses.front().second);
  EXPECT_TRUE(pauses.back().second);
  const long shortPauses = std::count_if(pauses.begin(), pauses.end(),
                                         [](const auto& p) { return p.first == BusyWait::kPauseMs; });
  // Two tries each wait kLimitMs in steps of kPauseMs before the open is retried every 3000 ms.
  EXPECT_EQ(shortPauses, 2 * BusyWait::kLimitMs / BusyWait::kPauseMs);
  EXPECT_EQ(AllCells(host.console), before);
  EXPECT_EQ(ReadByKey(7, 0, "", 1), 0);
}

// Locks between this process and another (recutil lock), on both storages:
// the other process finds the installation's storage through ZEKROOT's
// Orvo.ini, as the program does.
class RecordLayerLockTest : public RecordLayerTest, public ::testing::WithParamInterface<Backend> {
 protected:
  // The storage backend comes from the parameter and is skipped without a test server; Orvo.ini is
  // written under the root, and ZEKROOT, with its trailing slash, lets the recutil child find that
  // same storage.
  void SetUp() override {
    RecordLayerTest::SetUp();
    storage_ = std::make_unique<ScopedStorage>(GetParam(), root.path());
    if (!storage_->available()) GTEST_SKIP() << "no test server (EXPCODES_TEST_SERVER)";
    WriteFileBytes(root.File("Orvo.ini"), storage_->OrvoIni());
    UseInstallationStorage(session.rootDir);
    ASSERT_EQ(CurrentStorageSettings().server, storage_->settings().server);
    ASSERT_EQ(CurrentStorageSettings().schema, storage_->settings().schema);
    ::setenv("ZEKROOT", (root.path() + "/").c_str(), 1);
  }
  // The base TearDown closes the record files before storage_ is released, because releasing it
  // drops the server's schema.
  void TearDown() override {
    RecordLayerTest::TearDown();
    storage_.reset();
    ::unsetenv("ZEKROOT");
  }
  // Waits until record 2 of NUMS (or with file, the file itself) can be
  // locked by another open of this process: a holder's locks on the server
  // go only once its session there has ended.
  void WaitUntilFree(bool file = false) {
    std::string record;
    // Up to 500 tries 10 ms apart, about 5 seconds; each probe client is closed when it goes out
    // of scope at the end of its try.
    for (int attempt = 0; attempt < 500; ++attempt) {
      RecordClient probe;
      if (file ? probe.Open(root.File("DADES/NUMS.dat"), kOpenExclusive) == 0
               : probe.Open(root.File("DADES/NUMS.dat")) == 0 &&
                     probe.GetDirect(2, 0, record, true) == 0) {
        return;
      }
      ::usleep(10000);
    }
    ADD_FAILURE() << "still locked";
  }

  std::unique_ptr<ScopedStorage> storage_;
};

TEST_P(RecordLayerLockTest, LockModeStackSavesAndRestoresPerFile) {
  OpenNums({Num(1, "aaaa")});
  RecordClient holder;
  ASSERT_EQ(holder.Open(root.File("DADES/NUMS.dat")), 0);
  std::string record;
  // The holder keeps record 1 locked through the whole test.
  ASSERT_EQ(holder.GetDirect(1, 0, record, true), 0);
  auto read = [&] { return ReadByKey(7, 0, "", 1); };
  EXPECT_EQ(read(), 0) << "mode D reads without a lock";
  // Modes are given without regard to case; "+d" saves the current mode B before switching to D,
  // and "-" restores the last saved mode.
  EXPECT_EQ(SetLockMode(7, "b"), 0);
  EXPECT_EQ(read(), kStatusRecordLocked);
  EXPECT_EQ(SetLockMode(7, "+d"), 0);
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(SetLockMode(7, "-"), 0);
  EXPECT_EQ(read(), kStatusRecordLocked) << "restored to B";
  EXPECT_EQ(SetLockMode(7, "-"), 0);
  // A "-" with nothing saved leaves the mode as it is.
  EXPECT_EQ(read(), kStatusRecordLocked) << "nothing saved: unchanged";
  EXPECT_EQ(SetLockMode(9, "D"), kStatusFileNotOpen);
  // Mode B returns conflicts without pausing, so no pause was made in the whole test.
  EXPECT_TRUE(host.clock.pauses.empty());
}

TEST_P(RecordLayerLockTest, ModeAWaitsForAnotherProcessShowingTheMessageOnce) {
  OpenNums({Num(1, "aaaa"), Num(2, "bbbb")});
  std::vector<Cell> before = AllCells(host.console);
  LockHolder holder({root.File("DADES/NUMS.dat"), "--position", "2"});
  ASSERT_NE(holder.line().find("holding"), std::string::npos) << holder.line();
  SetLockMode(7, "A");
  std::vector<std::string> screens;
  host.clock.onPause = [&](int) {
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += host.console.RowText(row) + "\n";
    screens.push_back(screen);
    // At the third pause the holder is stopped and the lock awaited, so the read's next try
    // succeeds.
    if (host.clock.pauses.size() == 3) {
      holder.Stop();
      WaitUntilFree();
    }
  };
  ASSERT_EQ(ReadByKey(7, 0, Num(2, ""), 0), 0);
  EXPECT_EQ(Name(area), "bbbb");
  ASSERT_EQ(host.clock.pauses.size(), 3u);
  for (int pause : host.clock.pauses) {
    EXPECT_GE(pause, 1);
    EXPECT_LE(pause, 10001);
  }
  EXPECT_EQ(screens[0].find("FITXER BLOQUEJAT"), std::string::npos) << "not before the second attempt";
  // The box stands near row 24: its text on row 22.
  EXPECT_NE(screens[1].find("FITXER BLOQUEJAT. ESPEREU UN MOMENT."), std::string::npos) << screens[1];
  // Each row in a captured screen takes 80 characters plus a newline, so row 22 starts at 21 * 81;
  // once the box has gone, row 22 is as it was before.
  EXPECT_EQ(host.console.RowText(22), screens[0].substr(81 * 21, 80));
  EXPECT_EQ(AllCells(host.console), before) << "shown once and removed";

  host.clock.pauses.clear();
  ASSERT_EQ(StepRecords(7, -1), 0);
  // Record 1 is not held, so stepping back to it makes no pause.
  EXPECT_TRUE(host.clock.pauses.empty()) << "a free record shows nothing";
}

TEST_P(RecordLayerLockTest, ModeBReturnsTheConflictAtOnce) {
  OpenNums({Num(1, "aaaa"), Num(2, "bbbb")});
  LockHolder holder({root.File("DADES/NUMS.dat"), "--file"});
  ASSERT_NE(holder.line().find("holding"), std::string::npos) << holder.line();
  SetLockMode(7, "B");
  // A file lock in mode B gives kStatusFileLocked at once, without a pause.
  EXPECT_EQ(ReadByKey(7, 0, "", 1), kStatusFileLocked);
  EXPECT_TRUE(host.clock.pauses.empty());
}

TEST_P(RecordLayerLockTest, OpenRetriesWhileAnotherProcessHoldsTheFileLock) {
  OpenNums({Num(1, "aaaa")});
  ASSERT_EQ(ResetRecordManager(), 0);
  LockHolder holder({root.File("DADES/NUMS.dat"), "--file"});
  ASSERT_NE(holder.line().find("holding"), std::string::npos) << holder.line();
  const std::vector<Cell> before = AllCells(host.console);
  std::vector<std::string> screens;
  host.clock.onPause = [&](int) {
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += host.console.RowText(row);
    screens.push_back(screen);
    // The holder is let go at the second pause, so exactly two pauses of 3000 ms are made.
    if (host.clock.pauses.size() == 2) {
      holder.Stop();
      WaitUntilFree(true);
    }
  };
  ASSERT_EQ(OpenRecordFile(7, session.rootDir + "DADES\\NUMS", area), 0);
  EXPECT_EQ(host.clock.pauses, (std::vector<int>{3000, 3000}));
  // The operator is told why the screen waits, and the screen comes back.
  for (const std::string& screen : screens)
    EXPECT_NE(screen.find("FITXER BLOQUEJAT. ESPEREU UN MOMENT."), std::string::npos);
  EXPECT_EQ(AllCells(host.console), before);
  EXPECT_EQ(ReadByKey(7, 0, "", 1), 0);
}

// No wait for another's lock is without end: it ends with the lock's
// status after the limit EXPCODES_LOCK_WAIT sets, or as soon as the
// operator gives it up, and the screen comes back as it was.
TEST_P(RecordLayerLockTest, LockWaitsEndAfterTheLimitOrWhenGivenUp) {
  OpenNums({Num(1, "aaaa"), Num(2, "bbbb")});
  const std::vector<Cell> before = AllCells(host.console);
  host.environment.values["EXPCODES_LOCK_WAIT"] = "7";
  // The environment value is in seconds: 7 gives 7000 ms.
  EXPECT_EQ(LockWaitLimitMs(), 7000);
  std::vector<std::string> reported;
  SetFailureReporter([&](const std::string& text) { reported.push_back(text); });
  {
    LockHolder holder({root.File("DADES/NUMS.dat"), "--position", "2"});
    ASSERT_NE(holder.line().find("holding"), std::string::npos) << holder.line();
    SetLockMode(7, "A");
    // The record wait's pauses add up to exactly the limit, and then the lock's status is
    // returned.
    EXPECT_EQ(ReadByKey(7, 0, Num(2, ""), 0), kStatusRecordLocked) << "a record lock";
    int waited = 0;
    for (int pause : host.clock.pauses) waited += pause;
    EXPECT_EQ(waited, 7000);
  }
  // The first holder was stopped when its scope closed; its lock must be gone before the file
  // holder starts.
  WaitUntilFree();
  LockHolder holder({root.File("DADES/NUMS.dat"), "--file"});
  ASSERT_NE(holder.line().find("holding"), std::string::npos) << holder.line();
  ASSERT_EQ(ResetRecordManager(), 0);
  host.clock.pauses.clear();
  EXPECT_EQ(OpenRecordFile(7, session.rootDir + "DADES\\NUMS", area), kStatusFileLocked);
  // The open's pauses are cut to what remains of the limit: 3000 + 3000 + 1000 = 7000 ms.
  EXPECT_EQ(host.clock.pauses, (std::vector<int>{3000, 3000, 1000})) << "the open's tries";
  EXPECT_EQ(reported, std::vector<std::string>{"NO ES POT ACCEDIR AL FITXER " +
                                               root.File("DADES/NUMS.dat") + " (ESTAT 85)"});
  // The operator's Esc, seen by the program's pause, gives the wait up.
  std::vector<int> asked;
  // The third function is asked at each pause and gives the wait up when it returns true, here on
  // its second call.
  SetLockWaitDisplay(
      [](const std::string& text) {
        std::string shown = text;
        MessageBox(24, shown);
      },
      [] { CloseWindow(); },
      [&](int milliseconds) {
        asked.push_back(milliseconds);
        return asked.size() == 2;
      });
  // With the limit unset, only giving up ends the wait.
  host.environment.values.erase("EXPCODES_LOCK_WAIT");
  EXPECT_EQ(OpenRecordFile(7, session.rootDir + "DADES\\NUMS", area), kStatusFileLocked);
  EXPECT_EQ(asked, (std::vector<int>{3000, 3000}));
  EXPECT_EQ(AllCells(host.console), before);
}

// A file that can no longer be read says why at every read, a keyed read
// too: it does not pass for a file without the key.
TEST_P(RecordLayerLockTest, ReadsOfAFileCutOffGiveTheCause) {
  // Only the server backend has a connection that can be cut.
  if (GetParam() != Backend::kServer) GTEST_SKIP() << "a connection to cut";
  OpenNums({Num(1, "aaaa"), Num(2, "bbbb")});
  ASSERT_EQ(ReadByKey(7, 0, "", 1), 0);
  // The layer's connection carries the application name "expcodes" followed by this process's id,
  // which is how the query picks it out; the test expects no output from the query.
  ASSERT_EQ(storage_->RunOnServer("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                  "WHERE application_name = 'expcodes " +
                                  std::to_string(::getpid()) + "'"),
            "");
  EXPECT_EQ(StepRecords(7, 1), kStatusIoError);
  EXPECT_EQ(ReadByKey(7, 0, "", 1), kStatusIoError);
  EXPECT_EQ(Name(area), "aaaa") << "the record read before stays";
}

TEST_P(RecordLayerLockTest, KilledHolderLeavesNoLockBehind) {
  OpenNums({Num(1, "aaaa"), Num(2, "bbbb")});
  LockHolder holder({root.File("DADES/NUMS.dat"), "--position", "2"});
  ASSERT_NE(holder.line().find("holding"), std::string::npos) << holder.line();
  SetLockMode(7, "B");
  EXPECT_EQ(ReadByKey(7, 0, Num(2, ""), 0), kStatusRecordLocked);
  EXPECT_EQ(ReadByKey(7, 0, Num(1, ""), 0), 0) << "another record is free";
  // SIGKILL gives the holder no chance to release its lock, so the lock has to go with its
  // session.
  holder.Stop(SIGKILL);
  WaitUntilFree();
  EXPECT_EQ(ReadByKey(7, 0, Num(2, ""), 0), 0);
  EXPECT_EQ(Name(area), "bbbb");
}

// Each backend from AllBackends runs every lock test, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Storages, RecordLayerLockTest, AllBackends(), BackendName);

}  // namespace
