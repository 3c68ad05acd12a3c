// The print request at the end of the run: when the operator asked for the
// listing, the session's menu chain is written back, the listing is written
// into the print file and the suite's spool program prints it.
#ifndef PRINTING_PRINT_REQUEST_H_
#define PRINTING_PRINT_REQUEST_H_

#include <string>

// In this order: writes the session's chainMenuName as "NomMenu" in section
// "Menu" of the work directory's "Sessio.ini" (an empty one removes the
// entry); opens the print file for the session's output device; lists the
// expense concepts (record is the area of file 501); closes the print file;
// starts programDir + "VUZOVARA" and waits for it to end.  Each failure is
// reported to the operator (ReportFailure): Sessio.ini not written, the print
// file not written or the listing stopped before the end of the concepts
// file (a damaged record, a lost connection, a lock held too long: the
// previous print file then stays, and the spool is not started, since it
// would print an old or partial listing), the spool not started, ended by a
// signal or ended with a status other than 0.  Returns whether all of it was
// done.
bool PrintConceptsTable(const std::string& record);

#endif  // PRINTING_PRINT_REQUEST_H_
