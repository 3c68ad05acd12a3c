#include "printing/print_request.h"

#include <utility>

#include "platform/codepage.h"
#include "platform/host.h"
#include "platform/termination.h"
#include "printing/device_table.h"
#include "printing/listing.h"
#include "printing/print_file.h"
#include "session/failure_report.h"
#include "session/ini_file.h"
#include "session/session.h"
#include "session/translation.h"
#include "storage/reading_stopped.h"

namespace {

constexpr std::size_t kMillisecondsPerSecond = 1000;

SpoolDisplay& Display() {
  static SpoolDisplay display;
  return display;
}

// What the spool wrote (UTF-8, a line a sentence) as one text in code page
// 850: its lines joined by a blank, control characters left out.
std::string SpoolWords(const std::string& written) {
  std::string text;
  for (char c : Utf8ToCp850(written)) {
    const bool control = static_cast<unsigned char>(c) < 32 || c == 127;
    if (!control) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Starts the spool as the session's device needs it and waits for it.
ProgramOutcome RunSpool(const std::string& spool, std::string& output, std::string& errors) {
  ProgramRequest request;
  request.words = {spool};
  request.errors = &errors;
  request.terminal =
      RouteDevice(session.rootDir, session.outputDevice).destination == Destination::kScreen;
  if (!request.terminal) {
    // The operator reading a listing on the screen is in no hurry: only a
    // spool that prints is held to the time limit.
    request.output = &output;
    request.timeoutMs = static_cast<int>(ReadPrintSettings(session.rootDir).timeLimitSeconds *
                                         kMillisecondsPerSecond);
    request.showWaiting = [] {
      if (Display().showWaiting)
        Display().showWaiting(Translate("IMPRIMINT EL LLISTAT. ESPEREU UN MOMENT."));
    };
    request.hideWaiting = [] {
      if (Display().hideWaiting) Display().hideWaiting();
    };
  }
  return host().processes->Run(request);
}

// Starts the spool on the closed print file; tells the operator what it
// said, or why it failed.  Returns whether it printed.
bool Spool() {
  const std::string spool = session.programDir + "VUZOVARA";
  std::string output, errors;
  const ProgramOutcome outcome = RunSpool(spool, output, errors);
  const std::string told = SpoolWords(output);
  if (outcome.succeeded()) {
    if (!told.empty() && Display().tell) Display().tell(told);
    return true;
  }
  // A spool that ended with a failure says why itself; one that could not
  // start, was stopped or was killed cannot.
  std::string failure = SpoolWords(errors);
  const bool endedItself = outcome.startError == 0 && outcome.signal == 0 && !outcome.timedOut;
  if (!endedItself || failure.empty()) failure = ProgramFailureText(spool, outcome);
  // Without a program directory the spool is looked for on PATH: the
  // operator is told so, and what to set.
  if (session.programDir.empty() && outcome.startError != 0) {
    failure += Translate(": ZEKEXE (EL DIRECTORI DE PROGRAMES) NO EST\xB7 DEFINIDA I CAP "
                         "DIRECTORI DEL PATH NO EL T\x90");
  }
  if (!told.empty()) failure += " " + told;
  ReportFailure(failure);
  return false;
}

// Writes the listing into a new print file.  A listing that stopped before
// the end of the concepts file is dropped: the previous print file stays
// and the operator is told why.  False when no complete print file was
// written (the operator has been told).
bool WriteListing(const std::string& record) {
  if (OpenPrintFile(session.outputDevice) == 0) {
    LoadCompanyName();
    const int status = ListExpenseConcepts(record);
    if (!ReachedTheEnd(status)) {
      AbandonPrintFile();
      // A termination signal that cut the reading short ends the program
      // here, in order, rather than being told as a failure.
      EndIfTerminated();
      ReportFailure(ReadingStoppedText(
          "EL LLISTAT NO S'HA IMPR\xD4S: LA LECTURA DEL FITXER S'HA INTERROMPUT ", kConceptsFile,
          status));
      return false;
    }
  }
  if (const int error = ClosePrintFile()) {
    ReportFailure(FailureText("NO ES POT ESCRIURE EL FITXER D'IMPRESSIO ",
                              FileError{error, PrintFilePath()}));
    return false;
  }
  return true;
}

}  // namespace

void SetSpoolDisplay(SpoolDisplay display) { Display() = std::move(display); }

bool PrintConceptsTable(const std::string& record) {
  // The menu that the suite shows next; written even when nothing is listed.
  // Its failure does not stop the listing the operator asked for.
  const FileError menuError =
      WriteIniValue(session.workDir + "Sessio.ini", "Menu", "NomMenu", session.chainMenuName);
  if (menuError) ReportFailure(FailureText("NO ES POT ESCRIURE EL FITXER ", menuError));
  // Only a complete listing is spooled: the spool would print an old or a
  // partial one.
  if (!WriteListing(record)) return false;
  return Spool() && !menuError;
}
