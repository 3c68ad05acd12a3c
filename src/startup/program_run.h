// The run sequence: the operator's one pass over form block 1 and, when asked
// for, the listing of the expense concepts table.  Runs after the start-up
// sequence has established the session and set programName.
#ifndef STARTUP_PROGRAM_RUN_H_
#define STARTUP_PROGRAM_RUN_H_

#include <string>

// Returns the exit status: 0, or 1 when the concepts file could not be
// opened or the listing asked for was not printed whole (the operator has
// been told why).
int RunSequence();

// Claims the session's work directory for this run, so that no other
// session of the program uses its work files meanwhile.  When another live
// session has it, the operator is told so and the program ends (status 1).
// Runs after the current directory is set, before any work file is used.
void ClaimWorkDirectory();

// Ends the program (status 1), telling the operator, when the session has no
// work directory (no ZEKTMP, and Sessio.ini names no terminal directory):
// its work files would otherwise go to the current directory, which after
// the start is the installation's root that every operator shares.
void RequireWorkDirectory();

// Gives the claim up: the end of the program.
void ReleaseWorkDirectory();

// The program's record area for the expense concepts file (file 501): the
// concept code (2 characters) and its description (25).  Every record read
// from the file is copied into it; form hooks read the record there.
std::string& ConceptsRecordArea();

// Shows the text in a message box at row 12 with a beep, waits for one key
// and takes the box away: how the program tells the operator of a failure.
// The failure also goes to the system log, and is kept for LastFailureTold.
void TellOperator(const std::string& text);

// The same without the beep: news that is no failure (where the listing
// went).
void ShowNotice(const std::string& text);

// The text of the last failure told to the operator (code page 850), empty
// when none was: the program writes it to standard error once the terminal
// is given back, as the message box leaves nothing behind.
const std::string& LastFailureTold();

#endif  // STARTUP_PROGRAM_RUN_H_
