// The reference spool, run as the real program on scratch print files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "support/test_host.h"

namespace {

// EXPCODES_BINARY_DIR in the environment takes precedence over the build directory compiled into
// the test, so the same tests can run a spool built elsewhere.
std::string SpoolProgram() {
  const char* dir = std::getenv("EXPCODES_BINARY_DIR");
  return std::string(dir ? dir : EXPCODES_BINARY_DIR) + "/vuzovara";
}

// std::getline drops each '\n', and a final '\n' adds no empty line, so the count of lines equals
// the count of newlines in a text file that ends with one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SpoolTest : public ::testing::Test {
 protected:
  // The fake lpstat answers only -r and -e. The fake lp writes its arguments to lp-args and its
  // job to lp-job in the work directory, then exits with LP_STATUS (0 when unset), so a test picks
  // lp's failure through the environment.
  void SetUp() override {
    ASSERT_TRUE(FileExists(SpoolProgram())) << "build the vuzovara target first";
    std::filesystem::create_directory(fakeBin_.File("bin"));
    // A print system with the printers LASER and TICKETS; lp keeps its job.
    Script("lpstat",
           "case $1 in -r) echo 'scheduler is running' ;; -e) printf 'LASER\\nTICKETS\\n' ;; esac");
    Script("lp", "printf '%s ' \"$@\" > " + work_.File("lp-args") + "; cat > " +
                     work_.File("lp-job") + "; exit ${LP_STATUS:-0}");
  }

  // Mode 0755 lets the script be found and run through PATH like a real program.
  void Script(const std::string& name, const std::string& body) {
    const std::string path = fakeBin_.File("bin/" + name);
    WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }

  // Runs the spool with ZEKTMP naming the work directory (unset when zektmp
  // is empty, in the work directory then); returns its exit status.
  int RunSpool(const std::string& zektmp, const std::string& extra = "") {
    // env -u drops any inherited ZEKTMP, and the fake bin comes first on PATH. extra follows PATH,
    // so a PATH given in extra replaces it, as the device table test relies on. The spool's stdout
    // and stderr land in files for Said and Errors.
    const std::string command =
        "cd " + work_.path() + " && env -u ZEKTMP PATH=" + fakeBin_.path() + "/bin:/usr/bin:/bin " +
        extra + (zektmp.empty() ? "" : " ZEKTMP='" + zektmp + "'") + " " + SpoolProgram() + " >" +
        work_.File("stdout") + " 2>" + work_.File("stderr");
    const int status = std::system(command.c_str());
    // A spool killed by a signal gives -1, which no expected exit status matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Errors() const { return ReadFileBytes(work_.File("stderr")); }
  std::string Said() const { return ReadFileBytes(work_.File("stdout")); }

  // work_ is the spool's work directory and holds every input and output file. fakeBin_ holds the
  // fake programs under bin/.
  TempDir work_;
  TempDir fakeBin_;
};

// Each body line is " column ,text, advance ": the text goes at that column, then the output moves
// down advance lines. PAGE gives the page length. The JUS lines change how the following text is
// placed.
const char kTwoPages[] =
    "DEVICELPT1\r\n"
    "PAGE 66 \r\n"
    "*@e\r\n"
    " 1 ,ACME, 0 \r\n"
    "JUSD\r\n"
    " 85 ,P\xB7GINA 1, 2 \r\n"
    " 1 ,01, 0 \r\n"
    " 4 ,Dietes, 0 \r\n"
    " 0 ,+, 0 \r\n"  // column 0 continues the line
    " 34 ,02, 0 \r\n"
    " 37 ,Peatges, 1 \r\n"
    "JUSC\r\n"
    " 1 ,mig, 1 \r\n"
    "JUSA\r\n"
    " 81 ,a b c, 1 \r\n"
    "JUSN 5 \\x\\\r\n"
    " 3 ,N, 1 \r\n"
    "PAGE 66 \r\n"
    " 10 ,, 3 \r\n"
    "-5 ,\x87, 0 \r\n";

TEST_F(SpoolTest, RendersPagesAsTextLinesAtTheirColumns) {
  WriteFileBytes(work_.File("vuzovara.tmp"), kTwoPages);
  ASSERT_EQ(RunSpool(work_.path() + "/"), 0) << Errors();
  const std::vector<std::string> lines = Lines(ReadFileBytes(work_.File("vuzovara.txt")));
  // PAGE 66 appears twice, so the text file holds 2 × 66 = 132 lines; each page is padded out to
  // its full length.
  ASSERT_EQ(lines.size(), 132u);
  // ACME has advance 0, so PÀGINA 1 lands on the same line. The print file's byte 0xB7 comes out
  // as À, and the text file is UTF-8.
  EXPECT_EQ(lines[0], "ACME" + std::string(84, ' ') + "PÀGINA 1");  // right-aligned in 96
  EXPECT_EQ(lines[1], "");
  // 01 fills columns 1–2, Dietes starts at column 4, and the column-0 + follows it at column 10.
  // Then 23 blanks bring 02 to column 34, and Peatges at column 37 leaves one blank after 02.
  EXPECT_EQ(lines[2], "01 Dietes+" + std::string(23, ' ') + "02 Peatges");
  // After JUSC the three letters get 46 blanks before them, which matches centring in 96 columns:
  // (96 − 3) / 2 rounded down.
  EXPECT_EQ(lines[3], std::string(46, ' ') + "mig");
  // After JUSA the text from column 81 is spread to end at column 96. Its 16 columns for 3 letters
  // leave 13 blanks over 2 gaps, 7 in the first and 6 in the second.
  EXPECT_EQ(lines[4], std::string(80, ' ') + "a       b      c");
  EXPECT_EQ(lines[5], "  N");  // alignment applies to the next text only
  EXPECT_EQ(lines[66 + 3], "ç");
  // LPT1 names no queue the fake lpstat lists, and no device table is given here, so nothing
  // reaches lp.
  EXPECT_FALSE(FileExists(work_.File("lp-job")));
}

TEST_F(SpoolTest, WorkDirectoryInSuiteFormOrTheCurrentDirectory) {
  WriteFileBytes(work_.File("vuzovara.tmp"), "DEVICE\r\nPAGE 2 \r\n 3 ,x, 1 \r\n");
  ASSERT_EQ(RunSpool(""), 0) << Errors();
  // PAGE 2 pads the single line of x to two lines, hence the blank line at the end.
  EXPECT_EQ(ReadFileBytes(work_.File("vuzovara.txt")), "  x\n\n");
  // Removed so the second run's file is the one checked, not one left over from the first.
  std::filesystem::remove(work_.File("vuzovara.txt"));

  std::string suiteDir = work_.suiteDir();
  suiteDir.pop_back();  // without its final backslash
  // The suite form of the path, even without its final separator, must lead to the same work
  // directory.
  ASSERT_EQ(RunSpool(suiteDir), 0) << Errors();
  EXPECT_EQ(ReadFileBytes(work_.File("vuzovara.txt")), "  x\n\n");
}

TEST_F(SpoolTest, ADeviceThatNamesAQueueIsPrintedThereAsPdf) {
  // The device is written in lower case while lpstat lists TICKETS, so it is still taken as that
  // queue. The byte 0x85 is text for the PDF.
  WriteFileBytes(work_.File("vuzovara.tmp"), "DEVICEtickets\r\nPAGE 1 \r\n 1 ,\x85s, 1 \r\n");
  // ZEKTMP without a trailing slash works as well as the form used in the first test.
  ASSERT_EQ(RunSpool(work_.path()), 0) << Errors();
  // lp gets the queue name as the device wrote it, plus a fixed job title.
  EXPECT_EQ(ReadFileBytes(work_.File("lp-args")), "-d tickets -t VUZOVARA ");
  EXPECT_EQ(ReadFileBytes(work_.File("lp-job")).substr(0, 5), "%PDF-");
  EXPECT_EQ(Said(), "EL LLISTAT S'HA ENVIAT A LA CUA D'IMPRESSIO tickets\n");
  // A listing that reached its queue leaves no text file behind.
  EXPECT_FALSE(FileExists(work_.File("vuzovara.txt")));
}

TEST_F(SpoolTest, FailedPrintIsReportedAndKeptInTheTextFile) {
  WriteFileBytes(work_.File("vuzovara.tmp"), "DEVICELASER\r\nPAGE 1 \r\n 1 ,x, 1 \r\n");
  // LP_STATUS=3 makes the fake lp exit 3. The spool reports that status on stderr, exits 1, and
  // prints the path of the text file it keeps.
  EXPECT_EQ(RunSpool(work_.path(), "LP_STATUS=3"), 1);
  EXPECT_EQ(Errors(), "LA CUA D'IMPRESSIO HA REFUSAT EL TREBALL: LASER (ESTAT 3)\n");
  EXPECT_EQ(Said(), "EL LLISTAT \xC3\x89S AL FITXER " + work_.path() + "/vuzovara.txt\n");
  EXPECT_EQ(ReadFileBytes(work_.File("vuzovara.txt")), "x\n");
}

TEST_F(SpoolTest, OwnErrorsAreReported) {
  // No vuzovara.tmp exists yet, so the spool exits 1 and names the missing print file.
  EXPECT_EQ(RunSpool(work_.path()), 1);
  EXPECT_EQ(Errors(), "NO ES POT LLEGIR EL FITXER D'IMPRESSIO " + work_.path() +
                          "/vuzovara.tmp (NO EXISTEIX)\n");

  WriteFileBytes(work_.File("vuzovara.tmp"),
                 "DEVICE\r\nPAGE 1 \r\nnonsense\r\n 1 ,ok, 1 \r\n7,\r\n");
  EXPECT_EQ(RunSpool(work_.path()), 1);
  EXPECT_EQ(Errors(), "LINIES DEL FITXER D'IMPRESSIO QUE NO S\xC3\x93N ORDRES, OMESES: 3, 5\n");
  EXPECT_EQ(ReadFileBytes(work_.File("vuzovara.txt")), "ok\n");
}

}  // namespace

namespace {

// The spool's text and its reading of the print file follow the work-file
// rules: nothing planted in their place is written through or read.
TEST_F(SpoolTest, NothingPlantedInTheWorkDirectoryIsWrittenThroughOrRead) {
  // victim is a file the spool must leave untouched even when a link points at it.
  const std::string victim = work_.File("victim");
  WriteFileBytes(work_.File("vuzovara.tmp"), kTwoPages);
  WriteFileBytes(victim, "precious");
  // A symbolic link sits where the text file goes. The spool must exit 1 without following it and
  // say in its message that it is a link.
  ASSERT_EQ(::symlink(victim.c_str(), work_.File("vuzovara.txt").c_str()), 0);
  EXPECT_EQ(RunSpool(work_.path() + "/"), 1);
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  EXPECT_NE(Errors().find("\xC3\x89S UN ENLLA\xC3\x87 SIMB\xC3\x92LIC"), std::string::npos)
      << Errors();
  // Removed so the next run does not meet the same link.
  std::filesystem::remove(work_.File("vuzovara.txt"));

  std::filesystem::remove(work_.File("vuzovara.tmp"));
  ASSERT_EQ(::mkfifo(work_.File("vuzovara.tmp").c_str(), 0600), 0);  // would hang a reader
  // Given a FIFO as the print file, the spool must exit 1 without writing a text file.
  EXPECT_EQ(RunSpool(work_.path() + "/"), 1);
  EXPECT_FALSE(FileExists(work_.File("vuzovara.txt")));
  std::filesystem::remove(work_.File("vuzovara.tmp"));

  // With the planted files gone, a normal run succeeds. The text file it creates is readable and
  // writable by its owner alone.
  WriteFileBytes(work_.File("vuzovara.tmp"), kTwoPages);
  EXPECT_EQ(RunSpool(work_.path() + "/"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(work_.File("vuzovara.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

namespace {

// The device table of the installation's Orvo.ini: each destination, and
// each way one fails, told in the session's language; a listing that did
// not reach its destination is kept in the text file.
TEST_F(SpoolTest, DevicesGoWhereTheTableSendsThem) {
  // root is the installation directory passed as ZEKROOT. Its table sends LPT1 to a PDF, LPT2 to
  // the LASER queue as text, LPT3 to a queue lpstat does not list, and PRN to the screen.
  const std::string root = work_.File("root");
  std::filesystem::create_directories(root + "/LOCALE");
  WriteFileBytes(root + "/Orvo.ini",
                 "[Dispositius]\r\nLPT1=pdf\r\nLPT2=LASER text\r\nLPT3=absent\r\nPRN=PANTALLA\r\n");
  // The fake pager keeps what it was given in paged and exits with PAGER_STATUS, 0 when unset.
  Script("pager", "cat > " + work_.File("paged") + "; exit ${PAGER_STATUS:-0}");
  // Copied alone into the down directory below, so PATH=down gives a print system whose scheduler
  // query fails.
  Script("broken-lpstat", "echo 'lpstat: scheduler not responding' >&2; exit 1");
  const std::string txt = work_.path() + "/vuzovara.txt";
  const std::string told = "EL LLISTAT \xC3\x89S AL FITXER ";
  // Each row gives the device, extra environment, exit status, stdout, stderr and the file that
  // must hold the listing. The screen row spells prn in lower case and gives PAGER an argument.
  // The last row's device is missing from the table, so it keeps the text with status 0 even when
  // lp is absent.
  const struct {
    const char* name;
    const char* device;
    std::string extra;  // environment
    int status;
    std::string said, errors;
    const char* written;  // the file the listing is in
  } rows[] = {
      {"pdf", "LPT1", "", 0, told + work_.path() + "/vuzovara.pdf\n", "", "vuzovara.pdf"},
      {"text to a queue", "LPT2", "", 0, "EL LLISTAT S'HA ENVIAT A LA CUA D'IMPRESSIO LASER\n", "",
       "lp-job"},
      {"queue missing", "LPT3", "", 1, told + txt + "\n",
       "LA CUA D'IMPRESSIO NO EXISTEIX: absent\n", "vuzovara.txt"},
      {"no print system", "LPT2", "PATH=/nonexistent", 1, told + txt + "\n",
       "NO HI HA SISTEMA D'IMPRESSIO: FALTA EL PROGRAMA lp\n", "vuzovara.txt"},
      {"print system down", "LPT2", "PATH=" + fakeBin_.File("down"), 1, told + txt + "\n",
       "EL SISTEMA D'IMPRESSIO NO RESPON (lpstat: scheduler not responding)\n", "vuzovara.txt"},
      {"screen", "prn", "PAGER='" + fakeBin_.File("bin/pager") + " -x'", 0, "", "", "paged"},
      {"pager failing", "PRN", "PAGER_STATUS=2 PAGER=" + fakeBin_.File("bin/pager"), 1,
       told + txt + "\n", "EL PAGINADOR HA FALLAT: " + fakeBin_.File("bin/pager") + " (ESTAT 2)\n",
       "vuzovara.txt"},
      {"unlisted, no print system", "LPT9", "PATH=/nonexistent", 0, told + txt + "\n", "",
       "vuzovara.txt"},
  };
  std::filesystem::create_directory(fakeBin_.File("down"));
  std::filesystem::copy(fakeBin_.File("bin/broken-lpstat"), fakeBin_.File("down/lpstat"));
  for (const auto& row : rows) {
    // Outputs of the previous row are removed first, so each row's expected file can only come
    // from its own run.
    for (const char* name : {"vuzovara.pdf", "vuzovara.txt", "lp-job", "paged"})
      std::filesystem::remove(work_.File(name));
    // The byte 0x87 followed by a, on a 2-line page, is expected as ça and a blank line in every
    // text destination.
    WriteFileBytes(work_.File("vuzovara.tmp"), std::string("DEVICE") + row.device +
                                                   "\r\nPAGE 2 \r\n 1 ,\x87"
                                                   "a, 1 \r\n");
    // row.extra comes after ZEKROOT, which ends in a slash, so a PATH or PAGER set there overrides
    // the fixture's.
    EXPECT_EQ(RunSpool(work_.path(), "ZEKROOT=" + root + "/ " + row.extra), row.status) << row.name;
    EXPECT_EQ(Said(), row.said) << row.name;
    EXPECT_EQ(Errors(), row.errors) << row.name;
    const std::string written = ReadFileBytes(work_.File(row.written));
    // A PDF is checked by its header and its mode 0600; the other destinations must hold the exact
    // UTF-8 text.
    if (std::string(row.written) == "vuzovara.pdf") {
      EXPECT_EQ(written.substr(0, 5), "%PDF-") << row.name;
      struct stat st {};
      ASSERT_EQ(::stat(work_.File("vuzovara.pdf").c_str(), &st), 0) << row.name;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << row.name;
    } else {
      EXPECT_EQ(written,
                "\xC3\xA7"
                "a\n\n")
          << row.name;
    }
  }
}

// The spool speaks the session's language: the work directory's
// OrvoTerm.ini names it, LOCALE\VUZOVARA.LNG translates.
TEST_F(SpoolTest, TheSpoolSpeaksTheSessionsLanguage) {
  const std::string root = work_.File("root");
  std::filesystem::create_directories(root + "/LOCALE");
  // The sample translation file is copied under root, where the spool looks for LOCALE.
  std::filesystem::copy(std::string(EXPCODES_SOURCE_DIR) + "/sample/LOCALE/VUZOVARA.LNG",
                        root + "/LOCALE/VUZOVARA.LNG");
  // Idioma=SPA in the work directory's OrvoTerm.ini selects the Spanish messages, which is why the
  // success message below is in Spanish.
  WriteFileBytes(work_.File("OrvoTerm.ini"), "[Sistema]\r\nIdioma=SPA\r\n");
  WriteFileBytes(work_.File("vuzovara.tmp"), "DEVICE\r\nPAGE 1 \r\n 1 ,x, 1 \r\n");
  ASSERT_EQ(RunSpool(work_.path(), "ZEKROOT=" + root + "/"), 0) << Errors();
  EXPECT_EQ(Said(), "EL LISTADO EST\xC3\x81 EN EL FICHERO " + work_.path() + "/vuzovara.txt\n");
  // A dangling link named vuzovara.pdf, with DEVICEPDF and no device table, must make the PDF
  // write fail with exit 1. The link message is then given in Spanish too.
  ASSERT_EQ(::symlink("elsewhere", work_.File("vuzovara.pdf").c_str()), 0);
  WriteFileBytes(work_.File("vuzovara.tmp"), "DEVICEPDF\r\nPAGE 1 \r\n 1 ,x, 1 \r\n");
  EXPECT_EQ(RunSpool(work_.path(), "ZEKROOT=" + root + "/"), 1);
  EXPECT_EQ(Errors(), "NO SE PUEDE ESCRIBIR EL FICHERO " + work_.path() +
                          "/vuzovara.pdf (ES UN ENLACE SIMB\xC3\x93LICO)\n");
}

}  // namespace
