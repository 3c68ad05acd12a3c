// The print request on a sample installation, without the screen: the menu
// chain written back, the listing in the print file and the reference spool
// started on it.
#include "printing/print_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/codepage.h"
#include "printing/listing.h"
#include "printing/number_format.h"
#include "printing/print_file.h"
#include "session/failure_report.h"
#include "session/ini_file.h"
#include "session/program.h"
#include "session/session.h"
#include "session/translation.h"
#include "storage/record_layer.h"
#include "support/program_state.h"
#include "support/record_damage.h"
#include "support/test_host.h"

namespace {

// The environment variable, when set, overrides the directory compiled in.
std::string BinaryDir() {
  const char* dir = std::getenv("EXPCODES_BINARY_DIR");
  return dir ? dir : EXPCODES_BINARY_DIR;
}

// Splits on newlines and drops one carriage return from each line, so CRLF and LF files compare
// alike; a last line without a newline is kept, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Each test gets a fresh sample installation with the three ZEK variables pointing into it, an
// established session, and failure reports gathered in reports_ instead of being shown.
class PrintRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script's output is discarded; a non-zero exit stops the test at once, before any session
    // exists.
    const std::string make = std::string(EXPCODES_SOURCE_DIR) + "/scripts/make-installation.sh " +
                             BinaryDir() + " " + dir_.File("inst") + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    host_.environment.values = {{"ZEKROOT", dir_.File("inst/")},
                                {"ZEKEXE", dir_.File("inst/bin/")},
                                {"ZEKTMP", dir_.File("inst/tmp/")}};
    programName = "EXPCODES";
    EstablishSession();
    // Every report is kept as its exact text so the tests can compare whole messages, language and
    // path included.
    SetFailureReporter([this](const std::string& text) { reports_.push_back(text); });
  }
  void TearDown() override {
    ResetRecordManager();
  }

  std::string Installed(const std::string& name) const {
    return ReadFileBytes(dir_.File("inst/" + name));
  }
  // The menu chain that PrintConceptsTable writes into Sessio.ini in the work directory, under
  // [Menu] NomMenu.
  std::string NomMenu() const {
    return ReadIniValue(session.workDir + "Sessio.ini", "Menu", "NomMenu");
  }

  ScopedProgramState programState_;
  ScopedHost host_;
  TempDir dir_;
  // The concepts record is 27 bytes: a two-byte code and a 25-byte description, the same split the
  // CSV parsing below makes.
  std::string record_ = std::string(27, ' ');
  std::vector<std::string> reports_;
};

TEST_F(PrintRequestTest, ListsTheSampleAndPrintsItThroughTheSpool) {
  // The spool is a real process: it takes the work directory from the
  // environment it inherits, as under the suite's menu.
  HostProcesses processes;
  // The spool program is really started here, and ZEKTMP is set in the process environment so that
  // the child finds the work directory.
  host().processes = &processes;
  ::setenv("ZEKTMP", dir_.File("inst/tmp/").c_str(), 1);
  ASSERT_EQ(session.chainMenuName, "LLISTATS");
  // The file is named with backslashes, as the installation writes paths.
  ASSERT_EQ(OpenRecordFile(kConceptsFile, session.rootDir + "DADES\\TDespesa", record_), 0);

  EXPECT_TRUE(PrintConceptsTable(record_));
  ::unsetenv("ZEKTMP");
  EXPECT_TRUE(reports_.empty());

  EXPECT_EQ(NomMenu(), "LLISTATS");
  // The print file opens with the device line; its fourth line prints the company name at column 1
  // with no advance.
  const std::vector<std::string> printFile = Lines(Installed("tmp/vuzovara.tmp"));
  ASSERT_GE(printFile.size(), 4u);
  EXPECT_EQ(printFile[0], "DEVICELPT1");
  EXPECT_EQ(printFile[3], " 1 ,Distribucions Vall\x8As i Fills, S.L., 0 ");

  // The concepts of the sample, in code order, three to a printed line.
  std::vector<std::string> concepts;
  // Each CSV line is the two-character code, one separator character and the description; the code
  // and the description padded to 25 make a 28-character cell, and sorting the cells puts them in
  // code order.
  std::ifstream csv(dir_.File("inst/data/TDespesa.csv"), std::ios::binary);
  for (std::string line; std::getline(csv, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string description = line.substr(3);
    description.resize(25, ' ');
    concepts.push_back(line.substr(0, 2) + " " + description);
  }
  std::sort(concepts.begin(), concepts.end());
  ASSERT_GE(concepts.size(), 6u);

  // Codes at columns 1, 34 and 67, descriptions at 4, 37 and 70.
  auto printedLine = [&](std::size_t first) {
    // Cells of 28 characters joined by five blanks are 33 apart, so the codes fall at columns 1,
    // 34 and 67; the trailing blanks are cut and the line converted, since the spool's text output
    // is UTF-8.
    const std::string line =
        concepts[first] + "     " + concepts[first + 1] + "     " + concepts[first + 2];
    return Cp850ToUtf8(line.substr(0, line.find_last_not_of(' ') + 1));
  };
  const std::vector<std::string> text = Lines(Installed("tmp/vuzovara.txt"));
  ASSERT_GE(text.size(), 8u);
  const std::string company = Cp850ToUtf8("Distribucions Vall\x8As i Fills, S.L.");
  EXPECT_EQ(text[0].substr(0, company.size()), company);
  // The title starts after 32 blanks, and the concept rows start on the seventh line.
  EXPECT_EQ(text[2], std::string(32, ' ') + "TAULA DE CONCEPTES DE DESPESA");
  EXPECT_EQ(text[6], printedLine(0));
  EXPECT_EQ(text[7], printedLine(3));
  // The text output is made of whole 66-line pages.
  EXPECT_EQ(text.size() % 66, 0u);
}

// A directory where the print file should be makes the open fail: the menu chain is still written,
// the spool is not run and one report names the path and the reason.
TEST_F(PrintRequestTest, PrintFileThatCannotBeWrittenIsNotSpooled) {
  std::filesystem::create_directory(dir_.File("inst/tmp/vuzovara.tmp"));
  EXPECT_FALSE(PrintConceptsTable(record_));
  EXPECT_EQ(NomMenu(), "LLISTATS");  // the menu chain is written first
  EXPECT_TRUE(host_.processes.runs.empty());
  EXPECT_EQ(reports_,
            std::vector<std::string>{"NO ES POT ESCRIURE EL FITXER D'IMPRESSIO " +
                                     dir_.File("inst/tmp/vuzovara.tmp") + " (\x90S UN DIRECTORI)"});
}

// The spool is run as one argument, the program directory with VUZOVARA after it, blanks and all.
TEST_F(PrintRequestTest, SpoolIsStartedFromTheProgramDirectory) {
  session.programDir = "C:\\ZEK EXE\\";
  session.chainMenuName = "";
  ASSERT_EQ(OpenRecordFile(kConceptsFile, session.rootDir + kConceptsFileName, record_), 0);
  EXPECT_TRUE(PrintConceptsTable(record_));
  EXPECT_EQ(host_.processes.runs, std::vector<std::vector<std::string>>{{"C:\\ZEK EXE\\VUZOVARA"}});
  EXPECT_EQ(NomMenu(), "");  // an empty menu chain removes the entry
  EXPECT_TRUE(reports_.empty());
}

// A listing that stops before the end of the concepts file (a record
// damaged in the middle, the file not open at all) is told in the session's
// language; the previous print file stays, no temporary is left and nothing
// is spooled.
TEST_F(PrintRequestTest, AListingThatStopsEarlyIsToldAndNotSpooled) {
  // The first two cases damage the concepts file through SQL and reopen it, giving status 2; the
  // last opens nothing and gives status 3.
  const std::string tmp = dir_.File("inst/tmp");
  const std::string dat = dir_.File("inst/DADES/TDespesa.dat");
  const struct {
    const char* name;
    const char* damage;
    const char* language;
    std::string told;
  } cases[] = {
      {"a record cut short", "UPDATE records SET data = x'3030' WHERE position = 40", "CAT",
       "EL LLISTAT NO S'HA IMPR\xD4S: LA LECTURA DEL FITXER S'HA INTERROMPUT " + dat +
           " (FITXER MALM\xD4S O CONNEXI\xE0 PERDUDA, ESTAT 2)"},
      {"a stored key of the wrong length", "UPDATE records SET k0 = x'30' WHERE position = 7",
       "SPA",
       "EL LISTADO NO SE HA IMPRESO: LA LECTURA DEL FICHERO SE HA INTERRUMPIDO " + dat +
           " (FICHERO DA\xA5\x41\x44O O CONEXI\xE0N PERDIDA, ESTADO 2)"},
      {"the file not open", nullptr, "GLG",
       "O LISTADO NON SE IMPRIMIU: A LECTURA DO FICHEIRO INTERROMPEUSE (FICHEIRO NON ABERTO, "
       "ESTADO 3)"},
  };
  const std::string good = ReadFileBytes(dat);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the intact file.
    WriteFileBytes(dat, good);
    if (c.damage != nullptr) {
      ASSERT_EQ(DamageRecordFile(dat, c.damage), "");
      ASSERT_EQ(OpenRecordFile(kConceptsFile, session.rootDir + kConceptsFileName, record_), 0);
    }
    session.language = c.language;
    // Cleared together with the language change, so that the message comes out in the new
    // language.
    dictionaryName.clear();
    WriteFileBytes(tmp + "/vuzovara.tmp", "old listing");
    reports_.clear();
    EXPECT_FALSE(PrintConceptsTable(record_));
    // Closing the files here leaves the next case with nothing open, which the last case needs for
    // its not-open status.
    ResetRecordManager();
    EXPECT_EQ(reports_, std::vector<std::string>{c.told});
    EXPECT_EQ(Installed("tmp/vuzovara.tmp"), "old listing");
    EXPECT_TRUE(host_.processes.runs.empty());
    // The directory holds its three usual files and no leftover temporary.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp),
                            std::filesystem::directory_iterator{}),
              3);  // Sessio.ini, OrvoTerm.ini, vuzovara.tmp
  }
}

// The first field is an error from starting the program, the second its exit status, the third a
// signal; the timed-out case with its fourth field set is in the last test.
TEST_F(PrintRequestTest, ASpoolThatFailsIsToldInTheSessionsLanguage) {
  session.programDir = dir_.File("bin/");
  session.language = "SPA";
  const std::string spool = dir_.File("bin/VUZOVARA");
  const struct {
    ProgramOutcome outcome;
    std::string told;
  } cases[] = {
      {{ENOENT, 0, 0, false}, "NO SE PUEDE EJECUTAR EL PROGRAMA " + spool + " (NO EXISTE)"},
      {{EACCES, 0, 0, false}, "NO SE PUEDE EJECUTAR EL PROGRAMA " + spool + " (PERMISO DENEGADO)"},
      {{0, 1, 0, false}, "EL PROGRAMA HA TERMINADO CON ERROR: " + spool + " (ESTADO 1)"},
      {{0, 0, 2, false},
       "EL PROGRAMA SE HA INTERRUMPIDO: " + spool +
           " (SE\xA5"
           "AL 2)"},
  };
  // The file stays open across the cases, so only the spool's outcome changes between them.
  ASSERT_EQ(OpenRecordFile(kConceptsFile, session.rootDir + kConceptsFileName, record_), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    reports_.clear();
    host_.processes.outcome = c.outcome;
    EXPECT_FALSE(PrintConceptsTable(record_));
    EXPECT_EQ(reports_, std::vector<std::string>{c.told});
  }
}

// The print request failing at any call it makes in the work directory
// (Sessio.ini, the print file): whatever is not done is told, no listing
// but a complete one is spooled, and no temporary stays.
TEST_F(PrintRequestTest, AFailureAtAnyCallIsToldAndNothingHalfDoneIsSpooled) {
  // The first run counts the calls made in the work directory; then each call in turn fails with
  // each of four errors, and the end state is checked.
  ASSERT_EQ(OpenRecordFile(kConceptsFile, session.rootDir + "DADES\\TDespesa", record_), 0);
  const std::string tmp = dir_.File("inst/tmp");
  const std::string oldSessio = Installed("tmp/Sessio.ini");
  host_.files.Watch(tmp);
  ASSERT_TRUE(PrintConceptsTable(record_));
  const long calls = host_.files.calls();
  const std::string listing = Installed("tmp/vuzovara.tmp");
  const std::string newSessio = Installed("tmp/Sessio.ini");
  for (int error : {ENOSPC, EIO, EACCES, EROFS}) {
    for (long n = 1; n <= calls; ++n) {
      const std::string what = "call " + std::to_string(n) + " of " + std::to_string(calls);
      // The old print file and the old Sessio.ini are put back before each run so either one can
      // be told apart from the new.
      WriteFileBytes(tmp + "/vuzovara.tmp", "old listing");
      WriteFileBytes(tmp + "/Sessio.ini", oldSessio);
      reports_.clear();
      host_.processes.runs.clear();
      host_.files.FailAt(n, error);
      // The result is not checked; what happened is judged by the files, the spool runs and the
      // reports.
      PrintConceptsTable(record_);
      host_.files.Heal();
      const std::string printFile = Installed("tmp/vuzovara.tmp");
      const std::string sessio = Installed("tmp/Sessio.ini");
      // Each file ends either wholly new or wholly old, and the spool runs exactly when the print
      // file holds the complete listing.
      EXPECT_TRUE(printFile == listing || printFile == "old listing") << what;
      EXPECT_TRUE(sessio == newSessio || sessio == oldSessio) << what;
      EXPECT_EQ(host_.processes.runs.size(), printFile == listing ? 1u : 0u) << what;
      // One report per thing left undone: both files left old give two reports, neither gives
      // none.
      const std::size_t failures = (printFile != listing) + (sessio != newSessio);
      EXPECT_EQ(reports_.size(), failures) << what;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp),
                              std::filesystem::directory_iterator{}),
                3)
          << what;  // Sessio.ini, OrvoTerm.ini, vuzovara.tmp
    }
  }
}

}  // namespace

namespace {

// How the spool is run follows the device: the screen device gets the
// terminal and no time limit; any other runs beside the screen, held to the
// installation's limit, with the waiting message.
TEST_F(PrintRequestTest, TheSpoolGetsTheTerminalOnlyForTheScreenDevice) {
  ASSERT_EQ(OpenRecordFile(kConceptsFile, session.rootDir + "DADES\\TDespesa", record_), 0);
  const std::string orvo = session.rootDir + "Orvo.ini";
  // WriteIniValue gives false on success. A device mapped to pantalla gets the terminal and a
  // timeout of 0.
  ASSERT_FALSE(WriteIniValue(orvo, "Dispositius", "LPT1", "pantalla"));
  EXPECT_TRUE(PrintConceptsTable(record_));
  ASSERT_EQ(host_.processes.requests.size(), 1u);
  EXPECT_TRUE(host_.processes.requests[0].terminal);
  EXPECT_EQ(host_.processes.requests[0].timeoutMs, 0);

  ASSERT_FALSE(WriteIniValue(orvo, "Dispositius", "LPT1", "oficina"));
  // TempsMaxim is in seconds: 90 becomes 90000 milliseconds.
  ASSERT_FALSE(WriteIniValue(orvo, "Impressio", "TempsMaxim", "90"));
  std::vector<std::string> shown;
  // The display takes three callbacks, showing the waiting message, hiding it and telling the
  // spool's message; nullptr leaves one out.
  SetSpoolDisplay({[&shown](const std::string& text) { shown.push_back(text); },
                   [&shown] { shown.push_back("hidden"); }, nullptr});
  session.language = "SPA";
  EXPECT_TRUE(PrintConceptsTable(record_));
  ASSERT_EQ(host_.processes.requests.size(), 2u);
  const ProgramRequest& request = host_.processes.requests[1];
  EXPECT_FALSE(request.terminal);
  EXPECT_EQ(request.timeoutMs, 90000);
  // Calling the request's callbacks reaches the display's, with the waiting message in the
  // session's language.
  request.showWaiting();
  request.hideWaiting();
  EXPECT_EQ(shown,
            (std::vector<std::string>{"IMPRIMIENDO EL LISTADO. ESPERE UN MOMENTO.", "hidden"}));
}

// What the spool says is told: where the listing went after a print, why it
// failed after a failure (with where the listing went all the same); a
// spool stopped at its time limit is told as such.
TEST_F(PrintRequestTest, WhatTheSpoolSaysIsToldToTheOperator) {
  ASSERT_EQ(OpenRecordFile(kConceptsFile, session.rootDir + "DADES\\TDespesa", record_), 0);
  std::vector<std::string> told;
  SetSpoolDisplay({nullptr, nullptr, [&told](const std::string& text) { told.push_back(text); }});
  // The spool's UTF-8 output is told in the program's code page, with its final newline dropped.
  host_.processes.output = "EL LLISTAT \xC3\x89S AL FITXER /w/vuzovara.pdf\n";
  EXPECT_TRUE(PrintConceptsTable(record_));
  EXPECT_EQ(told, std::vector<std::string>{"EL LLISTAT \x90S AL FITXER /w/vuzovara.pdf"});
  EXPECT_TRUE(reports_.empty());

  told.clear();
  host_.processes.output = "EL LLISTAT \xC3\x89S AL FITXER /w/vuzovara.txt\n";
  // After a failure nothing is told; the report holds the error output with newlines and the
  // escape byte turned to blanks, followed by the standard output.
  host_.processes.errors = "LA CUA oficina HA REFUSAT EL TREBALL:\nlp: no\x1b[2J\n";
  host_.processes.outcome = {0, 1, 0, false};
  EXPECT_FALSE(PrintConceptsTable(record_));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(reports_, std::vector<std::string>{"LA CUA oficina HA REFUSAT EL TREBALL: lp: no [2J "
                                               "EL LLISTAT \x90S AL FITXER /w/vuzovara.txt"});

  reports_.clear();
  host_.processes.output.clear();
  // A spool killed at its time limit gets its own message naming the program, with no output
  // added.
  host_.processes.outcome = {0, 0, SIGKILL, true};
  // Set so that the program path in the expected message is known.
  session.programDir = dir_.File("bin/");
  EXPECT_FALSE(PrintConceptsTable(record_));
  EXPECT_EQ(reports_, std::vector<std::string>{"EL PROGRAMA HA TRIGAT MASSA I S'HA ATURAT: " +
                                               dir_.File("bin/VUZOVARA")});
}

}  // namespace
