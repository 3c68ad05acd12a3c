#include "printing/print_request.h"

#include "platform/host.h"
#include "platform/termination.h"
#include "printing/listing.h"
#include "printing/print_file.h"
#include "session/failure_report.h"
#include "session/ini_file.h"
#include "session/session.h"
#include "session/translation.h"
#include "storage/reading_stopped.h"

namespace {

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

bool PrintConceptsTable(const std::string& record) {
  // The menu that the suite shows next; written even when nothing is listed.
  // Its failure does not stop the listing the operator asked for.
  const FileError menuError = WriteIniValue(session.workDir + "Sessio.ini", "Menu", "NomMenu",
                                            session.chainMenuName);
  if (menuError) ReportFailure(FailureText("NO ES POT ESCRIURE EL FITXER ", menuError));
  // Only a complete listing is spooled: the spool would print an old or a
  // partial one.
  if (!WriteListing(record)) return false;
  const std::string spool = session.programDir + "VUZOVARA";
  const ProgramOutcome outcome = host().processes->RunAndWait({spool});
  if (!outcome.succeeded()) {
    std::string text = ProgramFailureText(spool, outcome);
    // Without a program directory the spool is looked for on PATH: the
    // operator is told so, and what to set.
    if (session.programDir.empty() && outcome.startError != 0) {
      text += Translate(": ZEKEXE (EL DIRECTORI DE PROGRAMES) NO EST\xB7 DEFINIDA I CAP "
                        "DIRECTORI DEL PATH NO EL T\x90");
    }
    ReportFailure(text);
  }
  return outcome.succeeded() && !menuError;
}
