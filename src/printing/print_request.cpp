#include "printing/print_request.h"

#include "platform/host.h"
#include "printing/listing.h"
#include "printing/print_file.h"
#include "session/failure_report.h"
#include "session/ini_file.h"
#include "session/session.h"

bool PrintConceptsTable(const std::string& record) {
  // The menu that the suite shows next; written even when nothing is listed.
  // Its failure does not stop the listing the operator asked for.
  const FileError menuError = WriteIniValue(session.workDir + "Sessio.ini", "Menu", "NomMenu",
                                            session.chainMenuName);
  if (menuError) ReportFailure(FailureText("NO ES POT ESCRIURE EL FITXER ", menuError));
  if (OpenPrintFile(session.outputDevice) == 0) {
    LoadCompanyName();
    ListExpenseConcepts(record);
  }
  if (const int error = ClosePrintFile()) {
    ReportFailure(FailureText("NO ES POT ESCRIURE EL FITXER D'IMPRESSIO ",
                              FileError{error, PrintFilePath()}));
    return false;
  }
  const std::string spool = session.programDir + "VUZOVARA";
  const ProgramOutcome outcome = host().processes->RunAndWait({spool});
  if (!outcome.succeeded()) ReportFailure(ProgramFailureText(spool, outcome));
  return outcome.succeeded() && !menuError;
}
