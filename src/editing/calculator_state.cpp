#include "editing/calculator_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/key_codes.h"

namespace {

// Most significant digits an entry keeps after a calculation.
constexpr int kSignificantDigits = 15;

double PowerOfTen(int exponent) { return std::pow(10.0, exponent); }

// The key as the calculator remembers it: a character in capitals, or the
// two bytes of its code, low byte first (0 and the scan code for a key
// without a character).
std::string KeyText(int key) {
  if (key >= 1 && key <= 255) {
    char ch = static_cast<char>(key);
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return std::string(1, ch);
  }
  return {static_cast<char>(key & 0xFF), static_cast<char>((key >> 8) & 0xFF)};
}

// The typed digits of the entry as a whole number: the entry times
// 10^decimals, brought to the nearest whole so that what was typed comes back
// exactly (0.29 * 100 is 28.999...).
double TypedDigits(const CalculatorState& state) {
  return std::round(state.entry * PowerOfTen(state.decimals));
}

void StartEntryIfNotTyping(CalculatorState& state) {
  if (state.typing) return;
  state.entry = 0;
  state.hasPoint = false;
  state.decimals = 0;
}

// A digit goes on at the right of the entry, away from zero, so that a
// number whose sign was changed with T goes on as typed (-5, then 3, is
// -53).
void TypeDigit(CalculatorState& state, int digit) {
  StartEntryIfNotTyping(state);
  const double signedDigit = std::signbit(state.entry) ? -digit : digit;
  if (!state.hasPoint) {
    state.entry = state.entry * 10 + signedDigit;
  } else if (state.decimals < kMaxDecimals) {
    const double digits = TypedDigits(state) * 10 + signedDigit;
    ++state.decimals;
    state.entry = digits / PowerOfTen(state.decimals);
  }
  state.typing = true;
}

void TypePoint(CalculatorState& state) {
  StartEntryIfNotTyping(state);
  if (!state.hasPoint) {
    state.hasPoint = true;
    state.decimals = 0;
  }
  state.typing = true;
}

void Backspace(CalculatorState& state) {
  if (!state.hasPoint) {
    state.entry = std::trunc(state.entry / 10);
  } else if (state.decimals == 0) {
    state.hasPoint = false;
  } else {
    const double digits = std::trunc(TypedDigits(state) / 10);
    --state.decimals;
    state.entry = digits / PowerOfTen(state.decimals);
  }
  state.typing = state.typing && state.entry != 0;
}

// The number of digits before the point of a magnitude of at least 1.
int IntegerDigits(double magnitude) {
  int n = 1;
  for (double limit = 10; magnitude >= limit && n <= 400; limit *= 10) ++n;
  return n;
}

// Tidies the entry after a calculation: at most 15 significant digits, the
// last one rounded (halves towards zero), no trailing zero decimals.
void TidyEntry(CalculatorState& state) {
  if (!std::isfinite(state.entry)) return;
  const double magnitude = std::fabs(state.entry);
  const int n = magnitude < 1 ? 0 : IntegerDigits(magnitude);
  double scaled = state.entry;
  int d = 0;
  while (scaled != std::trunc(scaled) && n + d < kSignificantDigits) {
    scaled *= 10;
    ++d;
  }
  double whole = std::trunc(scaled);
  if (std::fabs(scaled - whole) > 0.5) whole += scaled < 0 ? -1 : 1;
  while (d > 0 && std::fmod(whole, 10) == 0) {
    whole /= 10;
    --d;
  }
  state.entry = whole / PowerOfTen(d) + 0.0;  // no "-0"
  state.decimals = static_cast<std::int16_t>(d);
  state.hasPoint = d > 0;
}

// Moves the tape up one line and writes the entry, with the first character
// of lastKey as its operator, as the newest line; one more line shows.
void AddTapeLine(CalculatorState& state) {
  if (state.firstTapeRow > 1) --state.firstTapeRow;
  std::rotate(state.tape.begin(), state.tape.begin() + 1, state.tape.end());
  state.tape.back() = {state.entry, state.hasPoint, state.decimals,
                       state.lastKey.empty() ? ' ' : state.lastKey[0]};
}

void Clear(CalculatorState& state) {
  if (state.typing) {
    // The entry is abandoned: the last total shows again.
    state.typing = false;
    state.entry = state.total;
    state.hasPoint = false;
    state.decimals = 0;
    state.lastKey = state.pendingOperator;
  } else if (!state.cleared) {
    // Everything goes, the pending operator too: the next number starts a
    // new calculation (a "-" left pending would subtract it from zero).
    state.entry = state.total = 0;
    state.hasPoint = false;
    state.decimals = 0;
    state.lastKey.clear();
    state.pendingOperator.clear();
  } else {
    state.firstTapeRow = kNoTapeRow;  // the lines stay, unseen
  }
  state.cleared = true;
}

// To the nearest cent, an exact half to the even cent; a negative amount is
// rounded as its magnitude is.
void RoundToCents(CalculatorState& state) {
  const double y = std::fabs(state.entry) * 100;
  double w = std::trunc(y);
  const double f = y - w;
  if (f > 0.5 || (f == 0.5 && std::fmod(w, 2) != 0)) w += 1;
  state.entry = std::copysign(w / 100, state.entry);
  state.total = state.entry;
  state.hasPoint = true;
  state.decimals = 2;
  AddTapeLine(state);
}

void Percent(CalculatorState& state) {
  AddTapeLine(state);
  if (state.pendingOperator == "+" || state.pendingOperator == "-") {
    state.entry = state.total / 100 * state.entry;
  } else {
    state.entry = state.entry / 100;
  }
  TidyEntry(state);
}

// "+", "-", "*", "/" and "=": the pending operator combines the total with
// the entry, the entry goes on the tape with the key, and the total becomes
// the entry.  "=" also puts the result on the tape and leaves nothing
// pending.
void Calculate(CalculatorState& state) {
  const std::string& pending = state.pendingOperator;
  if (pending == "+") {
    state.total += state.entry;
  } else if (pending == "-") {
    state.total -= state.entry;
  } else if (pending == "*") {
    state.total *= state.entry;
  } else if (pending == "/") {
    state.total /= state.entry;
  } else {
    state.total = state.entry;
  }
  AddTapeLine(state);
  state.entry = state.total;
  TidyEntry(state);
  state.typing = false;
  if (state.lastKey == "=") {
    state.lastKey.clear();
    AddTapeLine(state);
  }
  state.cleared = false;
  state.pendingOperator = state.lastKey;
}

void Operate(CalculatorState& state) {
  switch (state.lastKey[0]) {
    case 'C':
      Clear(state);
      break;
    case 'R':
      RoundToCents(state);
      break;
    case '%':
      Percent(state);
      break;
    default:
      Calculate(state);
      break;
  }
}

// Slides the strip one column; past either edge it comes in at the other.
void Slide(CalculatorState& state, int step) {
  int left = state.windowLeft + step;
  if (left < kCalculatorLeftmost) left = kCalculatorRightmost;
  if (left > kCalculatorRightmost) left = kCalculatorLeftmost;
  state.windowLeft = static_cast<std::int16_t>(left);
}

}  // namespace

CalculatorOutcome PressCalculatorKey(CalculatorState& state, int key) {
  state.lastKey = KeyText(key);
  const std::string& k = state.lastKey;
  if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') {
    TypeDigit(state, k[0] - '0');
  } else if (k == ".") {
    TypePoint(state);
  } else if (key == kKeyBackspace) {
    Backspace(state);
  } else if (k.size() == 1 && std::string_view("+-*/%RC").find(k[0]) != std::string_view::npos) {
    Operate(state);
  } else if (k == "=" || key == kKeyEnter) {
    if (state.typing) {
      state.lastKey = "=";
      Calculate(state);
    }
  } else if (k == "T") {
    state.entry = -state.entry;
  } else if (key == kKeyLeft || key == kKeyCtrlLeft) {
    Slide(state, -1);
  } else if (key == kKeyRight || key == kKeyCtrlRight) {
    Slide(state, +1);
  } else if (k == "F" || key == kKeyAltF) {
    return CalculatorOutcome::kAccept;
  } else if (key == kKeyEsc) {
    return CalculatorOutcome::kLeave;
  }
  return CalculatorOutcome::kGoOn;
}

std::string AcceptedText(const CalculatorState& state) {
  return HundredthsText(state.typing ? state.entry : state.total, state.decimals);
}

std::string HundredthsText(double value, int decimals) {
  const int e = std::max(decimals, 2);
  const double whole = std::round(std::fabs(value) * PowerOfTen(e));
  if (!std::isfinite(whole)) return "";
  std::string digits(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.0f", whole)), '0');
  std::snprintf(digits.data(), digits.size() + 1, "%.0f", whole);
  if (e > 2) {
    const auto fraction = static_cast<std::size_t>(e - 2);
    if (digits.size() < fraction) digits.insert(0, fraction - digits.size(), '0');
    digits.insert(digits.size() - fraction, 1, '.');
  }
  return digits;
}

std::string AmountMask(bool hasPoint, int decimals) {
  std::string digits = "Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9";
  const std::size_t width = digits.size();
  if (hasPoint) digits += '.';
  digits.append(static_cast<std::size_t>(std::max(decimals, 0)), '9');
  return "-" + digits.substr(digits.size() - width);
}
