// The program-wide state back to how a run begins, for tests: the session,
// the form definition, programName and dictionaryName, the table of open
// record files and the lock-mode stack, the colour style, the ColorStack
// and the CurrentWindow, this run's records on the screen save stack, the
// ValueStack and the accent folding, the edit keys with their save slot,
// the mask and the choice list, the type-ahead buffer with the pop-up
// guards, the pop-up hooks and the mouse state, the print state, the
// separators and the company name read from Orvo.ini, and the hooks the
// program installs (the orderly end, the failure reporter, the lock-wait and
// spool displays, the form hooks).  Each is reset through its owner.  The
// host services are ScopedHost's (test_host.h), the record files' storage
// ScopedStorage's (storage_backends.h).
#ifndef TESTS_SUPPORT_PROGRAM_STATE_H_
#define TESTS_SUPPORT_PROGRAM_STATE_H_

void ResetProgramState();

// Resets the program-wide state when it is made and again when it goes, so
// that a test starts as a run does and leaves nothing behind.  A fixture
// holds one as a member declared before anything that sets program state
// (a ScopedStorage), and sets what its tests need after it is made.
class ScopedProgramState {
 public:
  ScopedProgramState() { ResetProgramState(); }
  ~ScopedProgramState() { ResetProgramState(); }
  ScopedProgramState(const ScopedProgramState&) = delete;
  ScopedProgramState& operator=(const ScopedProgramState&) = delete;
};

#endif  // TESTS_SUPPORT_PROGRAM_STATE_H_
