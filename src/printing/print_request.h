// The print request at the end of the run: when the operator asked for the
// listing, the session's menu chain is written back, the listing is written
// into the print file and the suite's spool program prints it.
//
// The spool runs in a process group of its own.  When the session's device
// prints on the screen it gets the terminal (the program's screen comes back
// afterwards); otherwise it runs beside the program's screen, which says
// after a second that the listing is being printed, and it is stopped when
// it outstays the installation's time limit (printing/device_table.h).  What
// the spool says, on success (where the listing went) or failure (why), is
// told to the operator.  The display is the program's: it is set once, and
// without it nothing is shown.
#ifndef PRINTING_PRINT_REQUEST_H_
#define PRINTING_PRINT_REQUEST_H_

#include <functional>
#include <string>

struct SpoolDisplay {
  // Puts the waiting message (in the session's language) on the screen, and
  // takes it away leaving the screen as it was.
  std::function<void(const std::string& text)> showWaiting;
  std::function<void()> hideWaiting;
  // Tells the operator what the spool said of a listing printed (where it
  // went) and waits for the operator to have read it.
  std::function<void(const std::string& text)> tell;
};
void SetSpoolDisplay(SpoolDisplay display);

// In this order: writes the session's chainMenuName as "NomMenu" in section
// "Menu" of the work directory's "Sessio.ini" (an empty one removes the
// entry); opens the print file for the session's output device; lists the
// expense concepts (record is the area of file 501); closes the print file;
// starts programDir + "VUZOVARA" and waits for it to end.  Each failure is
// reported to the operator (ReportFailure): Sessio.ini not written, the print
// file not written or the listing stopped before the end of the concepts
// file (a damaged record, a lost connection, a lock held too long: the
// previous print file then stays, and the spool is not started, since it
// would print an old or partial listing), the spool not started, stopped at
// its time limit, ended by a signal or ended with a status other than 0
// (told in the spool's own words when it gave any).  Returns whether all of
// it was done.
bool PrintConceptsTable(const std::string& record);

#endif  // PRINTING_PRINT_REQUEST_H_
