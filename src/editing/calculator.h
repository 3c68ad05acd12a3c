// The calculator pop-up that Alt+X opens from any key wait: an adding
// machine with its paper tape in a strip 26 columns wide and the full height
// of the screen, which the operator slides sideways with Left and Right.  The
// tape of the last 22 amounts sits above the entry line.  Each opening goes
// on where the last one stopped, in this run or an earlier one: the state
// lives in the calculator file (editing/calculator_file.h).
#ifndef EDITING_CALCULATOR_H_
#define EDITING_CALCULATOR_H_

#include <string>

// Runs the calculator until the operator accepts (F or Alt+F) or leaves
// (Esc), then closes its window, rewrites the calculator file and puts back
// the caller's colour, cursor and ending keys.  Returns the accepted number
// in hundredths ("12000" for 120), or "" after Esc.
std::string ShowCalculator();

#endif  // EDITING_CALCULATOR_H_
