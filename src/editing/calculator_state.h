// The adding machine behind the calculator pop-up, without the screen: its
// state (entry line, running total, pending operator, the window's place and
// the paper tape of the last 22 amounts) and what each key does to it.
//
// The state belongs to one opening of the calculator; between openings it
// lives in the calculator file (editing/calculator_file.h).  Nothing here is
// program-wide.
#ifndef EDITING_CALCULATOR_STATE_H_
#define EDITING_CALCULATOR_STATE_H_

#include <array>
#include <cstdint>
#include <string>

// The strip's place and size on the 25 x 80 screen.
inline constexpr int kCalculatorWidth = 26;
inline constexpr int kCalculatorLeftmost = 1;
inline constexpr int kCalculatorRightmost = 80 - kCalculatorWidth + 1;  // 55
inline constexpr int kTapeLines = 22;
// firstTapeRow when no tape line is shown: the row of the tape's lower border.
inline constexpr int kNoTapeRow = kTapeLines + 1;

// Digits typed after the point beyond this many are ignored: they are far
// below what a 64-bit number holds, and the file's reader refuses more.
inline constexpr int kMaxDecimals = 99;

// One amount on the paper tape.  op is the key that followed it ("+", "-",
// "*", "/", "%", "R", "=") or a space for a result.
struct TapeLine {
  double value = 0;
  bool hasPoint = false;
  std::int16_t decimals = 0;
  char op = ' ';
  bool operator==(const TapeLine&) const = default;
};

struct CalculatorState {
  std::int16_t windowLeft = kCalculatorLeftmost;  // screen column of the left border
  std::int16_t firstTapeRow = kNoTapeRow;         // screen row of the oldest line shown
  double entry = 0;                               // the number on the entry line
  double total = 0;                               // the running result
  bool cleared = true;                            // nothing calculated since the last clear
  bool typing = false;                            // a number is being typed on the entry line
  bool hasPoint = false;                          // the entry shows a decimal point
  std::int16_t decimals = 0;                      // digits shown after the point
  std::string lastKey;                            // the key just handled, as text
  std::string pendingOperator;                    // "+", "-", "*", "/" or ""
  std::array<TapeLine, kTapeLines> tape{};        // oldest first; tape[21] is the newest
  bool operator==(const CalculatorState&) const = default;
};

// What the calculator does after a key.
enum class CalculatorOutcome { kGoOn, kAccept, kLeave };

// Applies one key read with ReadKey: digits, ".", Backspace, the operators
// + - * / % R C = (and Enter), T (change sign), Left/Right and Ctrl+Left/
// Ctrl+Right (slide the strip, wrapping at both edges), F or Alt+F (accept)
// and Esc (leave).  Letters count in either case; other keys only become
// lastKey.
CalculatorOutcome PressCalculatorKey(CalculatorState& state, int key);

// The text the calculator types when the operator accepts: the entry while a
// number is being typed, else the total, in hundredths.
std::string AcceptedText(const CalculatorState& state);

// The value in hundredths, without sign: 12.5 gives "1250", 0.05 gives "5",
// 1.234 (3 decimals) gives "123.4", 0 gives "0".  A value that is no number
// (a division by zero) gives "".
std::string HundredthsText(double value, int decimals);

// The edit mask that shows an amount in 22 positions: a sign position and the
// last 21 characters of "Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9" followed by the point and
// the decimals, so that more decimals leave fewer integer positions.
std::string AmountMask(bool hasPoint, int decimals);

#endif  // EDITING_CALCULATOR_STATE_H_
