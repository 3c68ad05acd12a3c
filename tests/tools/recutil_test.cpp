// recutil run as a program on temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/record_damage.h"
#include "support/storage_backends.h"
#include "support/test_host.h"

namespace {

// exitStatus stays -1 when recutil did not end through exit.
struct Result {
  int exitStatus = -1;
  std::string output;
};

// Runs recutil with the arguments; root, when given, is its ZEKROOT.
Result Recutil(const std::string& arguments, const std::string& root = "") {
  // A recutil that never ends fails the test instead of holding it up.
  std::string command = (root.empty() ? "" : "ZEKROOT='" + root + "' ") + "timeout 60 " +
                        std::string(EXPCODES_BINARY_DIR) + "/recutil " + arguments + " 2>&1";
  Result result;
  // The command goes through the shell, which splits the arguments; 2>&1 puts recutil's messages
  // into output next to its normal output.
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  // A run ended by a signal gives -1; a run stopped by timeout gives timeout's own exit status.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class RecutilTest : public ::testing::Test {
 protected:
  // Every test starts from a fresh, empty TDespesa.dat made from the sample dictionary; if it
  // cannot be made, the test stops here.
  void SetUp() override {
    file = dir.File("TDespesa.dat");
    std::string dictionary = std::string(EXPCODES_SOURCE_DIR) + "/sample/ddf/TDespesa.xdf";
    ASSERT_EQ(Recutil("create " + file + " " + dictionary).exitStatus, 0);
  }
  TempDir dir;
  std::string file;
};

TEST_F(RecutilTest, CsvAndSequentialFilesRoundTripInCodeOrder) {
  // "\x82" is e-acute in code page 850; the quoted field holds a comma.
  WriteFileBytes(dir.File("in.csv"), "02,Caf\x82\r\n01,\"Neteja, local\"\n");
  // --csv 2,25 gives the widths of the code and the description, 27 bytes in all, the record
  // length the sequential lines carry.
  Result load = Recutil("load " + file + " " + dir.File("in.csv") + " --csv 2,25");
  ASSERT_EQ(load.exitStatus, 0) << load.output;
  ASSERT_EQ(Recutil("save " + file + " " + dir.File("out.csv") + " --csv 2,25").exitStatus, 0);
  // Save writes in code order and ends every line with CRLF, even though the input's last line
  // ended in a bare LF; the field holding a comma is quoted again.
  EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "01,\"Neteja, local\"\r\n02,Caf\x82\r\n");
  ASSERT_EQ(Recutil("save " + file + " " + dir.File("out.utf8") + " --csv 2,25 --utf8").exitStatus,
            0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.utf8")), "01,\"Neteja, local\"\r\n02,Caf\xC3\xA9\r\n");

  ASSERT_EQ(Recutil("save " + file + " " + dir.File("out.seq")).exitStatus, 0);
  std::string sequential = ReadFileBytes(dir.File("out.seq"));
  std::string description = "Neteja, local";
  description.resize(25, ' ');
  // A sequential line is the length, a comma, the record and CRLF: 3 + 2 + 25 + 2 = 32 bytes, the
  // description padded with blanks.
  EXPECT_EQ(sequential.substr(0, 32), "27,01" + description + "\r\n");
  std::string copy = dir.File("copy.dat");
  ASSERT_EQ(
      Recutil("create " + copy + " " + EXPCODES_SOURCE_DIR + "/sample/ddf/TDespesa.xdf").exitStatus,
      0);
  // Without --csv, load reads the sequential form that save wrote.
  ASSERT_EQ(Recutil("load " + copy + " " + dir.File("out.seq")).exitStatus, 0);
  ASSERT_EQ(Recutil("save " + copy + " " + dir.File("again.seq")).exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("again.seq")), sequential);
  Result stat = Recutil("stat " + copy);
  EXPECT_NE(stat.output.find("records: 2\n"), std::string::npos) << stat.output;
}

// Without widths, save and load take the CSV fields from the dictionary (the
// code and the description), and what save writes load reads back the same,
// whatever bytes the records hold.
TEST_F(RecutilTest, CsvWithoutWidthsRoundTripsEveryRecord) {
  // Code page 850: 0xA1 i acute, 0xA2 o acute, 0xD5 the euro sign.
  const std::pair<std::string, std::string> records[] = {
      {"01", "Lloguer del local"},
      {"02", "\"Neteja\", local i \"\"cosa\""},
      {"03", "Dues l\xA1nies\r\nuna sola"},
      {"04", "Salt\nsol i \rretorn"},
      {"05", ""},
      {"  ", "Codi en blanc"},
      {"\xD5\xFF", "Descripci\xA2 amb \x01\x7F\x80"},
  };
  // Each record becomes a 32-byte sequential line, so bytes that CSV treats specially (quotes, CR,
  // LF, blanks) reach the file unchanged.
  std::string sequential;
  for (const auto& [code, description] : records) {
    std::string padded = description;
    padded.resize(25, ' ');
    sequential += "27," + code + padded + "\r\n";
  }
  WriteFileBytes(dir.File("in.seq"), sequential);
  // expected.seq is the reference: the sequential form of exactly what was stored.
  ASSERT_EQ(Recutil("load " + file + " " + dir.File("in.seq")).exitStatus, 0);
  ASSERT_EQ(Recutil("save " + file + " " + dir.File("expected.seq")).exitStatus, 0);
  // The same round trip runs once in code page 850 and once with --utf8.
  for (const char* utf8 : {"", " --utf8"}) {
    SCOPED_TRACE(utf8);
    Result save = Recutil("save " + file + " " + dir.File("out.csv") + " --csv" + utf8);
    ASSERT_EQ(save.exitStatus, 0) << save.output;
    // The blank code "  " sorts first and comes out as an empty field: 1 + 13 + 2 bytes, then
    // "01," make the 19 compared bytes.
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")).substr(0, 19), ",Codi en blanc\r\n01,")
        << "fields of 2 and 25 characters, blanks trimmed";
    // Each pass loads into a file of its own, so its records come only from that pass's CSV.
    std::string copy = dir.File(std::string("copy") + (*utf8 ? "-utf8" : "") + ".dat");
    ASSERT_EQ(Recutil("create " + copy + " " + EXPCODES_SOURCE_DIR + "/sample/ddf/TDespesa.xdf")
                  .exitStatus,
              0);
    Result load = Recutil("load " + copy + " " + dir.File("out.csv") + " --csv" + utf8);
    ASSERT_EQ(load.exitStatus, 0) << load.output;
    ASSERT_EQ(Recutil("save " + copy + " " + dir.File("copy.seq")).exitStatus, 0);
    // Comparing the sequential forms checks every byte of every record.
    EXPECT_EQ(ReadFileBytes(dir.File("copy.seq")), ReadFileBytes(dir.File("expected.seq")));
  }
}

TEST_F(RecutilTest, BadInputIsRefusedWithAMessageAndLoadsNothing) {
  struct Case {
    const char* input;
    const char* options;
    const char* message;
  } cases[] = {
      {"01,Aigua\r\n02,\"Gas\r\n", "--csv 2,25", "quote is not closed"},
      {"01,Aigua\r\n02,Una descripció massa llarga per al camp\r\n", "--csv 2,25",
       "longer than 25"},
      {"01,Aigua,x\r\n", "--csv 2,25", "has 3 fields"},
      {"01,Aigua\r\n", "--csv 2,20", "add up to 22"},
      {"01,Aigua\r\n01,Gas\r\n", "--csv 2,25",
       "cannot add record 2: a record with this key exists already (status 5)"},
      {"27,01Aigua                    \r\n27,02Gas", "", "cut short"},
      {"5,01Gas\r\n", "", "has 5 bytes"},
  };
  // Each bad input must end with status 1 and its message and leave the file empty. The
  // duplicate-key case shows that load is all or nothing: record 1 was valid, yet nothing stays.
  // The "add up to 22" case is 2 + 20 against the 27-byte record.
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("bad"), c.input);
    Result load = Recutil("load " + file + " " + dir.File("bad") + " " + c.options);
    EXPECT_EQ(load.exitStatus, 1) << c.input;
    EXPECT_NE(load.output.find(c.message), std::string::npos) << load.output;
    EXPECT_NE(Recutil("stat " + file).output.find("records: 0\n"), std::string::npos) << c.input;
  }
  // Widths that do not cover the record would drop bytes from what is saved.
  for (const char* widths : {"2", "2,30", "4294967298,25"}) {
    // "2" leaves 25 bytes uncovered and "2,30" covers 32. 4294967298 is 2^32 + 2, which modulo
    // 2^32 is 2, so a width kept in 32 bits would look like 2,25 and pass.
    Result save = Recutil("save " + file + " " + dir.File("out.csv") + " --csv " + widths);
    EXPECT_EQ(save.exitStatus, 1) << widths << ": " << save.output;
    EXPECT_NE(save.output.find("CSV width"), std::string::npos) << save.output;
  }
  // An unknown command ends with 2, apart from the 1 of a failed operation.
  EXPECT_EQ(Recutil("frobnicate").exitStatus, 2);
  Result missing = Recutil("stat " + dir.File("missing.dat"));
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.output.find("missing.dat: file not found (make it with recutil create"),
            std::string::npos)
      << missing.output;
  EXPECT_EQ(Recutil("lock " + file + " --hold 1").exitStatus, 1);
  EXPECT_EQ(Recutil("--help").exitStatus, 0);
}

// Saving a damaged file ends: with every record, in the order the stored keys
// give, or with a message where a record cannot be read.
TEST_F(RecutilTest, SaveOfADamagedFileEnds) {
  WriteFileBytes(dir.File("in.csv"), "01,Aigua\r\n02,Gas\r\n03,Llum\r\n");
  ASSERT_EQ(Recutil("load " + file + " " + dir.File("in.csv") + " --csv 2,25").exitStatus, 0);
  // good holds the undamaged file; it is written back before each case, so the damage never adds
  // up from one case to the next.
  std::string good = ReadFileBytes(file);
  // sql runs directly on the SQLite file. k0 and k1 are the stored key columns, data is the record
  // and position selects the row.
  struct Case {
    const char* what;
    const char* sql;
    int exitStatus;
    const char* output;
  } cases[] = {
      {"stored code moved", "UPDATE records SET k0 = x'7A7A' WHERE position = 1", 0,
       "saved 3 records"},
      {"stored description moved", "UPDATE records SET k1 = zeroblob(25) WHERE position = 3", 0,
       "saved 3 records"},
      {"record cut short", "UPDATE records SET data = substr(data, 1, 9) WHERE position = 2", 1,
       "after 1 records; OUT was not written: input/output error, or the file is damaged "
       "(status 2)"},
      {"index dropped", "DROP INDEX key0", 1, "cannot open"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(file, good);
    ASSERT_EQ(DamageRecordFile(file, c.sql), "") << c.what;
    // out.csv starts as "old", so a failed save can be shown to leave it untouched.
    WriteFileBytes(dir.File("out.csv"), "old");
    Result save = Recutil("save " + file + " " + dir.File("out.csv") + " --csv 2,25");
    EXPECT_EQ(save.exitStatus, c.exitStatus) << c.what << ": " << save.output;
    std::string expected = c.output;
    // OUT stands for the output path, which the message names.
    if (std::size_t at = expected.find("OUT"); at != std::string::npos)
      expected.replace(at, 3, dir.File("out.csv"));
    EXPECT_NE(save.output.find(expected), std::string::npos) << c.what << ": " << save.output;
    if (c.exitStatus != 0) {
      EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "old") << c.what;
    }
  }
  // The first case again, this time to check the order of the saved records, not only their count.
  WriteFileBytes(file, good);
  ASSERT_EQ(DamageRecordFile(file, "UPDATE records SET k0 = x'7A7A' WHERE position = 1"), "");
  ASSERT_EQ(Recutil("save " + file + " " + dir.File("out.csv") + " --csv 2,25").exitStatus, 0);
  // Save follows the stored keys, not the records: the damaged k0 of record 01 now sorts after the
  // other two.
  EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "02,Gas\r\n03,Llum\r\n01,Aigua\r\n")
      << "the record with the moved code last, as its stored key says";
}

// copy makes every key anew from the records, so it mends a file whose
// stored keys disagree with its records; it replaces an existing file only
// when told to.  delete takes the record at a position away.
TEST_F(RecutilTest, CopyMakesTheKeysAnewAndDeleteTakesARecordAway) {
  WriteFileBytes(dir.File("in.csv"), "01,Aigua\r\n02,Gas\r\n03,Llum\r\n");
  ASSERT_EQ(Recutil("load " + file + " " + dir.File("in.csv") + " --csv 2,25").exitStatus, 0);
  ASSERT_EQ(DamageRecordFile(file, "UPDATE records SET k0 = x'7A7A' WHERE position = 1"), "");
  const std::string copy = dir.File("copy.dat");
  // copy rebuilds the keys from the records, so saving the copy gives code order again.
  Result result = Recutil("copy " + file + " file:" + copy);
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("copied 3 records"), std::string::npos) << result.output;
  ASSERT_EQ(Recutil("save " + copy + " " + dir.File("out.csv") + " --csv 2,25").exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "01,Aigua\r\n02,Gas\r\n03,Llum\r\n");

  // The destination already exists, so without --replace it is refused.
  result = Recutil("copy " + file + " " + copy);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("exists (--replace replaces it)"), std::string::npos)
      << result.output;
  EXPECT_EQ(Recutil("copy " + file + " " + copy + " --replace").exitStatus, 0);
  // Copying a file onto itself is refused even with --replace.
  EXPECT_EQ(Recutil("copy " + file + " " + file + " --replace").exitStatus, 1) << "onto itself";

  // A file that cannot be read to its end makes no copy: the one there stays.
  const std::string cut = dir.File("cut.dat");
  ASSERT_EQ(Recutil("copy " + copy + " " + cut).exitStatus, 0);
  // A 2-byte record at position 2 is shorter than the 27 bytes of a record, so reading stops after
  // record 1.
  ASSERT_EQ(DamageRecordFile(cut, "UPDATE records SET data = x'3030' WHERE position = 2"), "");
  result = Recutil("copy " + cut + " " + copy + " --replace");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("cannot read " + cut + " after 1 records; nothing was copied"),
            std::string::npos)
      << result.output;
  // The earlier copy must be whole after the failed replace.
  ASSERT_EQ(Recutil("save " + copy + " " + dir.File("out.csv") + " --csv 2,25").exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "01,Aigua\r\n02,Gas\r\n03,Llum\r\n");

  // Copied in the damaged file's order (02, 03, 01): position 2 is 03.
  result = Recutil("delete " + copy + " --position 2");
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  ASSERT_EQ(Recutil("save " + copy + " " + dir.File("out.csv") + " --csv 2,25").exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "01,Aigua\r\n02,Gas\r\n");
  // Position 2 now holds no record, which gives status 43.
  EXPECT_NE(Recutil("delete " + copy + " --position 2").output.find("status 43"),
            std::string::npos);
  // delete without --position ends with 1.
  EXPECT_EQ(Recutil("delete " + copy).exitStatus, 1) << "no position";
}

// The installation's move to its server as the README has it: the root given
// with its trailing "/", so that "$ZEKROOT/DADES/..." holds "//".  The copy
// says where the records went; the table is the one any spelling of the path
// names; a schema that does not exist is refused unless asked for.
TEST_F(RecutilTest, CopyToTheServerSaysWhereAndNamesOneTableHoweverSpelt) {
  TempDir root;
  // The schema and settings are made in this process; recutil, a separate process, learns the same
  // storage from the Orvo.ini written below.
  ScopedStorage storage(Backend::kServer, root.path());
  if (!storage.available()) GTEST_SKIP() << "no test server";
  WriteFileBytes(dir.File("in.csv"), "01,Aigua\r\n02,Gas\r\n03,Llum\r\n");
  ASSERT_EQ(Recutil("load " + file + " " + dir.File("in.csv") + " --csv 2,25").exitStatus, 0);
  WriteFileBytes(root.File("Orvo.ini"), storage.OrvoIni());
  // With the trailing "/", the destination below reads ".../zek//DADES/...", as the README's
  // spelling gives.
  const std::string zekroot = root.path() + "/";

  Result result = Recutil("copy file:" + file + " " + zekroot + "/DADES/TDespesa.dat", zekroot);
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  const std::string server = ServerDescription(storage.settings().server);
  // The table name is the path under the root, lower-cased: "dades/tdespesa.dat".
  EXPECT_EQ(result.output, "recutil: copied 3 records from the SQLite file " + file +
                               " to the table \"dades/tdespesa.dat\" in the schema \"" +
                               storage.settings().schema + "\" on the server " + server + "\n");
  // "/./", the doubled "/" and the capitals all name the same table, and save reads the three
  // records back from it.
  result = Recutil("save " + root.path() + "/./dades//TDESPESA.dat " + dir.File("out.csv") +
                       " --csv 2,25",
                   zekroot);
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "01,Aigua\r\n02,Gas\r\n03,Llum\r\n");

  // A destination outside ZEKROOT is refused.
  result = Recutil("copy file:" + file + " /elsewhere/TDespesa.dat", zekroot);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("is not a file under the installation's root"), std::string::npos)
      << result.output;

  // Esquema misspelt: refused and nothing made; made when asked for.
  const std::string typo = storage.settings().schema + " typo";
  WriteFileBytes(root.File("Orvo.ini"),
                 "[Dades]\r\nServidor=" + storage.settings().server + "\r\nEsquema=" + typo + "\r\n");
  // This time the root is joined without a doubled "/".
  result = Recutil("copy file:" + file + " " + zekroot + "DADES/TDespesa.dat", zekroot);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("server " + server + ": the schema \"" + typo + "\" does not exist"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("--create-schema"), std::string::npos) << result.output;
  // DROP SCHEMA must fail on the misspelt name, which proves that the refused copy made nothing.
  EXPECT_NE(storage.RunOnServer("DROP SCHEMA \"" + typo + "\""), "") << "the schema was made";
  // With --create-schema the schema is made; the CASCADE drop must then succeed, which both proves
  // it and cleans up.
  result = Recutil("copy file:" + file + " " + zekroot + "DADES/TDespesa.dat --create-schema", zekroot);
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(storage.RunOnServer("DROP SCHEMA \"" + typo + "\" CASCADE"), "");
}

// check-installation says each unsafe place with its remedy and ends with 1;
// a sound installation gets 0, a root that is not there is told.
TEST(RecutilCheckInstallation, SaysWhatIsUnsafeAndEndsWithItsStatus) {
  TempDir dir;
  const std::string root = dir.File("zek");
  ::mkdir(root.c_str(), 0755);
  ::mkdir((root + "/DADES").c_str(), 0755);
  ::chmod((root + "/DADES").c_str(), 01770);
  // DADES has mode 01770 (sticky bit, full access for owner and group, none for others), and
  // check-installation finds this layout sound.
  Result sound = Recutil("check-installation " + root);
  EXPECT_EQ(sound.exitStatus, 0) << sound.output;
  EXPECT_NE(sound.output.find("nothing unsafe found in the installation " + root), std::string::npos)
      << sound.output;

  ::mkfifo((root + "/DADES/TDespesa.dat-journal").c_str(), 0600);
  // A FIFO stands where SQLite would put TDespesa.dat's rollback journal.
  Result spoilt = Recutil("check-installation " + root);
  EXPECT_EQ(spoilt.exitStatus, 1) << spoilt.output;
  const std::string fifo = root + "/DADES/TDespesa.dat-journal";
  EXPECT_NE(spoilt.output.find("unsafe: " + fifo + ": a FIFO, device or socket"), std::string::npos)
      << spoilt.output;
  // The remedy follows on its own line, indented by two spaces.
  EXPECT_NE(spoilt.output.find("  mend: rm " + fifo + "\n"), std::string::npos) << spoilt.output;
  EXPECT_NE(spoilt.output.find("recutil: 1 unsafe place in the installation"), std::string::npos)
      << spoilt.output;

  // A root that does not exist also ends with 1.
  Result missing = Recutil("check-installation " + dir.File("nowhere"));
  EXPECT_EQ(missing.exitStatus, 1) << missing.output;
  EXPECT_NE(missing.output.find("cannot look at the installation"), std::string::npos)
      << missing.output;
}

}  // namespace
