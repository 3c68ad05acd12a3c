#include "editing/calendar.h"

#include <algorithm>

#include "editing/calendar_arithmetic.h"
#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "platform/host.h"
#include "printing/date_text.h"
#include "screen/screen.h"
#include "screen/text_utils.h"
#include "screen/window_stack.h"
#include "session/session.h"

namespace {

// The window's box, border included.
constexpr int kTop = 1;
constexpr int kLeft = 59;
constexpr int kBottom = 24;
constexpr int kRight = 80;

// Rows inside the window: the weekday heading, then each month's title bar
// with its six week rows below it.
constexpr int kHeadingRow = 1;
constexpr int kFirstTitleRow = 2;
constexpr int kRowsPerMonth = 7;
constexpr int kCellsPerMonth = 42;

// The keys the calendar acts on, installed as the ending keys while it runs
// (it reads them itself; an editor opened over it sees these).
std::string CalendarKeys() {
  return KeyList({kKeyRight, kKeyLeft, kKeyDown, kKeyUp, kKeyPgDn, kKeyPgUp, kKeyHome, kKeyEnd,
                  kKeyAltF, kKeyEsc});
}

// The years a date can be moved to: the year is written with four digits.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

const char* WeekdayHeading() {
  if (session.language == "SPA" || session.language == "GLG") return " L  M  X  J  V  S  D";
  if (session.language == "OCI") return "DL DT DC DJ DD DS DG";
  return "DL DT DC DJ DV DS DG";
}

std::string Packed(int year, int month, int day) {
  return PackDigits(ZeroPad(year * 10000 + month * 100 + day, 8));
}

int DaysInMonth(int year, int month) { return MonthLength(month, IsGregorianLeapYear(year)); }

int FirstMonthOfQuarter(int month) { return (month - 1) / 3 * 3 + 1; }

bool IsValidDate(const std::string& packed) {
  if (packed.size() != 4) return false;
  for (const char ch : packed) {
    if (static_cast<unsigned char>(ch) < 128 || static_cast<unsigned char>(ch) > 128 + 99)
      return false;
  }
  const DateParts d = SplitDate(packed);
  return d.year >= kFirstYear && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month);
}

// The working date, or today's date when the working date is not one (a
// terminal without a date, a damaged file): a date out of range would put
// days outside the window.
DateParts StartingDate() {
  if (IsValidDate(session.workingDate)) return SplitDate(session.workingDate);
  return SplitDate(PackDigits(hostClock().Today()));
}

// One opening of the calendar: the current date and the quarter shown.
class CalendarView {
 public:
  explicit CalendarView(const DateParts& start) : date_(start) {}

  // Draws the quarter and reads keys until the operator accepts or cancels.
  std::string Run() {
    DrawQuarter();
    for (;;) {
      DrawDay(date_.day, "u");
      const int key = ReadKey();
      DrawDay(date_.day, "h");
      switch (key) {
        case kKeyRight:
          StepDays(1);
          break;
        case kKeyLeft:
          StepDays(-1);
          break;
        case kKeyDown:
          StepDays(7);
          break;
        case kKeyUp:
          StepDays(-7);
          break;
        case kKeyPgDn:
          StepQuarters(3);
          break;
        case kKeyPgUp:
          StepQuarters(-3);
          break;
        case kKeyHome:
          MoveTo({date_.year, 1, date_.day});
          break;
        case kKeyEnd:
          MoveTo({date_.year, 12, date_.day});
          break;
        case 'F':
        case 'f':
        case kKeyAltF:
          return DateText(Packed(date_.year, date_.month, date_.day), 0, "dma");
        case kKeyEsc:
          return "";
        default:
          break;  // Enter too: only F accepts
      }
    }
  }

 private:
  int InsideWidth() const { return LastColumn() - FirstColumn() + 1; }

  void DrawQuarter() {
    first_ = FirstMonthOfQuarter(date_.month);
    SetColor("n");
    LocateInWindow(0, (InsideWidth() - 6) / 2 + 1);
    console().Write(" " + ZeroPad(date_.year, 4) + " ");
    LocateInWindow(kHeadingRow, 1);
    console().Write(WeekdayHeading());
    for (int i = 0; i < 3; ++i) DrawMonth(first_ + i);
  }

  int TitleRow(int month) const { return kFirstTitleRow + (month - first_) * kRowsPerMonth; }

  int Weekday(int month, int day) const { return WeekdayOf(Packed(date_.year, month, day)); }

  // The month's title bar and its 42 cells: the days in "h", the cells
  // before the first day and after the last blanked.
  void DrawMonth(int month) {
    const int title = TitleRow(month);
    const std::string name = UpperText(DateText(Packed(date_.year, month, 1), 2, "m"));
    SetColor("n");
    LocateInWindow(title, 1);
    console().Write(std::string(static_cast<std::size_t>(InsideWidth()), ' '));
    LocateInWindow(title, (InsideWidth() - static_cast<int>(name.size())) / 2 + 1);
    console().Write(name);

    const int firstWeekday = Weekday(month, 1);
    const int length = DaysInMonth(date_.year, month);
    for (int cell = 1; cell <= kCellsPerMonth; ++cell) {
      const int day = cell - firstWeekday + 1;
      if (day >= 1 && day <= length) {
        DrawDay(month, day, "h");
      } else {
        SetColor("n");
        LocateInWindow(title + 1 + (cell - 1) / 7, 3 * ((cell - 1) % 7 + 1) - 2);
        console().Write("  ");
      }
    }
  }

  // Day d of a month sits on the week row of its cell, in the column of its
  // weekday, right-aligned in two characters.
  void DrawDay(int month, int day, const char* color) {
    const int row = TitleRow(month) + 1 + (Weekday(month, 1) + day - 2) / 7;
    SetColor(color);
    LocateInWindow(row, 3 * Weekday(month, day) - 2);
    console().Write(day < 10 ? " " + std::to_string(day) : std::to_string(day));
  }
  void DrawDay(int day, const char* color) { DrawDay(date_.month, day, color); }

  // Moves by days across months and years; the view follows the day.
  void StepDays(int step) {
    DateParts d{date_.year, date_.month, static_cast<std::int16_t>(date_.day + step)};
    if (d.day < 1) {
      if (--d.month < 1) {
        d.month = 12;
        --d.year;
      }
      d.day += DaysInMonth(d.year, d.month);
    } else if (d.day > DaysInMonth(d.year, d.month)) {
      d.day -= DaysInMonth(d.year, d.month);
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
      }
    }
    MoveTo(d);
  }

  // Moves by quarters, the day kept as far as the new month has it.
  void StepQuarters(int months) {
    DateParts d{date_.year, static_cast<std::int16_t>(date_.month + months), date_.day};
    if (d.month < 1) {
      d.month += 12;
      --d.year;
    } else if (d.month > 12) {
      d.month -= 12;
      ++d.year;
    }
    d.day = static_cast<std::int16_t>(std::min<int>(d.day, DaysInMonth(d.year, d.month)));
    MoveTo(d);
  }

  // Makes the date current, drawing its quarter when another one is shown.
  // A move past the first or the last year is ignored.
  void MoveTo(const DateParts& d) {
    if (d.year < kFirstYear || d.year > kLastYear) return;
    const bool otherQuarter = d.year != date_.year || FirstMonthOfQuarter(d.month) != first_;
    date_ = d;
    if (otherQuarter) DrawQuarter();
  }

  DateParts date_;
  int first_ = 1;  // the first month of the quarter shown
};

}  // namespace

std::string ShowCalendar() {
  ScopedEditKeys calendarKeys("ea", CalendarKeys());
  SetColor("+n");
  const CursorShape cursor = console().cursorShape();
  console().SetCursorShape(CursorShape::kHidden);
  std::string result;
  if (OpenWindow(kTop, kLeft, kBottom, kRight)) {
    DrawFrame(1);
    result = CalendarView(StartingDate()).Run();
    CloseWindow();
  }
  console().SetCursorShape(cursor);
  SetColor("-");
  return result;
}
