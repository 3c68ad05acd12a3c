// The run sequence: the operator's one pass over form block 1 and, when asked
// for, the listing of the expense concepts table.  Runs after the start-up
// sequence has established the session and set programName.
#ifndef STARTUP_PROGRAM_RUN_H_
#define STARTUP_PROGRAM_RUN_H_

#include <string>

void RunSequence();

// The program's record area for the expense concepts file (file 501): the
// concept code (2 characters) and its description (25).  Every record read
// from the file is copied into it; form hooks read the record there.
std::string& ConceptsRecordArea();

#endif  // STARTUP_PROGRAM_RUN_H_
