// The calculator file "ZEKCALC.TMP" in the session's terminal directory: the
// whole CalculatorState, so that each opening of the calculator, in this run
// or a later one, goes on where the last one stopped.  It lives in the
// terminal directory, not the work directory: the tape belongs to the
// terminal, whatever program of the suite opened the calculator.  Only when
// the session names no terminal directory is it in the work directory.
//
// Text lines ending in CR LF; values separated by commas, texts in double
// quotes, numbers in plain decimal, flags as 0 or -1:
//   line 1      windowLeft,firstTapeRow,entry,total
//   line 2      cleared,typing,hasPoint,decimals
//   line 3      "lastKey","pendingOperator"
//   lines 4-25  tape lines 1 to 22: value,hasPoint,decimals,"operator"
//
// The file is read at every opening and rewritten whole at every closing.
// It is replaced by a new copy renamed over it, so a failure or a crash
// leaves the previous file whole.  It is a work file (platform/work_file.h):
// never read or written through a symbolic link, only a regular file of this
// user, created for its owner alone.
#ifndef EDITING_CALCULATOR_FILE_H_
#define EDITING_CALCULATOR_FILE_H_

#include <string>
#include <string_view>

#include "editing/calculator_state.h"
#include "platform/work_file.h"

// The state that the bytes of a calculator file hold.  Never fails: a value
// that is missing, not a number, out of its range, or not finite keeps its
// start value; lines past the 22nd tape line are ignored.
CalculatorState ParseCalculatorFile(std::string_view bytes);

// The bytes of the calculator file for the state.
std::string CalculatorFileText(const CalculatorState& state);

// The state of the calculator file; the start values when the file is
// missing, unreadable, a symbolic link or anything but a regular file of
// this user.
CalculatorState LoadCalculatorState();

// Replaces the calculator file with the state.  On failure the previous file
// is as it was (a symbolic link or another user's file in its place is left
// alone) and the error names the file and its reason.
FileError SaveCalculatorState(const CalculatorState& state);

#endif  // EDITING_CALCULATOR_FILE_H_
