// The screen save stack behind every pop-up window, kept in WinPush.tmp in
// the session's work directory, which the suite's programs of one session
// share.  Each OpenWindow appends one record (cursor, previous CurrentWindow,
// the rectangle's corners, its cells, the record's length) and each
// CloseWindow takes the top one off and puts the screen back.  The file is a
// work file (platform/work_file.h), opened and closed inside every operation;
// it is deleted when the stack becomes empty.
//
// The stack never depends on the disk to show a window: what a window of
// this run covers is also kept in memory, and its CloseWindow restores from
// there, so a stack file that cannot be written (a read-only or full work
// directory) or that was damaged meanwhile still gives the screen back.  Only
// records left by other programs are read back from the file.
//
// Every OpenWindow must be matched by exactly one CloseWindow, in reverse
// order.  An OpenWindow that is refused (a corner off the screen) opens
// nothing, and the CloseWindow matched with it does nothing, so a refused
// pop-up never takes its parent's window away.
#ifndef SCREEN_WINDOW_STACK_H_
#define SCREEN_WINDOW_STACK_H_

// Saves the rectangle (screen coordinates, border included), the cursor and
// the previous CurrentWindow, and makes the rectangle the CurrentWindow.
// Draws nothing.  Returns false when it was refused (a corner off the
// screen).
bool OpenWindow(int top, int left, int bottom, int right);

// Restores the most recently saved rectangle, the cursor and the previous
// CurrentWindow.  For a record another program left, one that cannot be
// trusted (a damaged or foreign file) restores nothing and is removed; a
// stack whose end cannot be found is emptied.
void CloseWindow();

// Takes this run's records off the stack file, deleting the file when the
// stack was empty before them: the end of the program, however it ends.
// The windows are not restored.
void DropOwnWindows();

// While set, the stack file is neither read nor written (the session may
// not use the work directory's files); windows are kept in memory alone.
void KeepWindowStackInMemory(bool inMemory);

// Forgets every window of this run and the refused opens still waiting for
// their CloseWindow, and uses the stack file again (for tests).
void ResetWindowStack();

#endif  // SCREEN_WINDOW_STACK_H_
