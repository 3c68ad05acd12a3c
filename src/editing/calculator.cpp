#include "editing/calculator.h"

#include "editing/calculator_file.h"
#include "editing/calculator_state.h"
#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "platform/host.h"
#include "printing/number_format.h"
#include "screen/screen.h"
#include "screen/window_stack.h"

namespace {

constexpr int kBorderRow = kNoTapeRow;  // between the tape and the entry
constexpr int kEntryRow = kBorderRow + 1;
constexpr int kBottomRow = kEntryRow + 1;

// Code page 850 frame characters.
constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';

void WriteAt(int row, int column, const std::string& text) {
  console().MoveCursor(row, column);
  console().Write(text);
}

void DrawBorder(const CalculatorState& state, int row, char left, char right) {
  WriteAt(row, state.windowLeft, left + std::string(kCalculatorWidth - 2, kHorizontal) + right);
}

std::string Amount(double value, bool hasPoint, int decimals) {
  return FormatNumber(AmountMask(hasPoint, decimals), value);
}

// The tape lines shown (rows firstTapeRow to 22, line k on row k), the
// border above them and the one below, which is the strip's top border when
// no line shows.
void DrawTape(const CalculatorState& state) {
  const int first = state.firstTapeRow;
  if (first < kBorderRow) {
    if (first > 1) DrawBorder(state, first - 1, '\xDA', '\xBF');
    for (int row = first; row < kBorderRow; ++row) {
      const TapeLine& line = state.tape[static_cast<std::size_t>(row - 1)];
      WriteAt(
          row, state.windowLeft,
          kVertical + Amount(line.value, line.hasPoint, line.decimals) + ' ' + line.op + kVertical);
    }
    DrawBorder(state, kBorderRow, '\xC3', '\xB4');
  } else {
    DrawBorder(state, kBorderRow, '\xDA', '\xBF');
  }
  DrawBorder(state, kBottomRow, '\xC0', '\xD9');
}

void DrawEntry(const CalculatorState& state) {
  WriteAt(kEntryRow, state.windowLeft,
          kVertical + Amount(state.entry, state.hasPoint, state.decimals) + "  " + kVertical);
}

// The strip saves the whole of its columns; what lies above the tape stays
// in view.
void OpenStrip(const CalculatorState& state) {
  OpenWindow(1, state.windowLeft, kBottomRow, state.windowLeft + kCalculatorWidth - 1);
  DrawTape(state);
}

}  // namespace

std::string ShowCalculator() {
  // The calculator reads its own keys; the field that opened it goes on
  // with its own ending keys afterwards.
  const ScopedEditKeys noEndingKeys("e", "");
  SetColor("+n");
  const CursorShape callersCursor = console().cursorShape();
  console().SetCursorShape(CursorShape::kHidden);

  CalculatorState state = LoadCalculatorState();
  OpenStrip(state);
  CalculatorOutcome outcome = CalculatorOutcome::kGoOn;
  while (outcome == CalculatorOutcome::kGoOn) {
    DrawEntry(state);
    const CalculatorState before = state;
    outcome = PressCalculatorKey(state, ReadKey());
    if (state.windowLeft != before.windowLeft || state.firstTapeRow > before.firstTapeRow) {
      // Moved, or the tape hidden: the screen under the old strip comes back.
      CloseWindow();
      OpenStrip(state);
    } else if (state.tape != before.tape || state.firstTapeRow != before.firstTapeRow) {
      DrawTape(state);
    }
  }
  const std::string result =
      outcome == CalculatorOutcome::kAccept ? AcceptedText(state) : std::string();

  CloseWindow();
  // The file is kept as it was when the new one cannot be written; the
  // calculator has no messages.
  SaveCalculatorState(state);
  // The caller's cursor comes back as it was (hidden in a list, say).
  console().SetCursorShape(callersCursor);
  SetColor("-");
  return result;
}
