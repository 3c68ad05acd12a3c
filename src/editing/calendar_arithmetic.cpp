/*
 * Computes weekdays and date differences by splitting packed dates into year, month and day and
 * counting days by hand. DateDiff puts its dates in order by their bytes before splitting them.
 * WeekdayOf calls DateDiff to count days from January 1 of the same year, then adds a year offset
 * under the Julian or the Gregorian rule.
 */
#include "editing/calendar_arithmetic.h"

#include <string_view>

#include "screen/text_utils.h"
#include "session/session.h"

namespace {

// The first day counted by the Gregorian rule; days before it are Julian.
constexpr std::string_view kGregorianStart = "15821005";

// x mod 7 in 0..6, also for the negative counts of dates out of range.
int Mod7(long x) { return static_cast<int>((x % 7 + 7) % 7); }

// a must not come after b. Adds the whole years between them, then a's months to the year's end
// (or up to b's month in a shared year), then b's earlier months. Example: 2024-01-31 to
// 2024-03-01 gives 31 + 29 + 1 - 31 = 30.
std::int32_t DaysBetween(const DateParts& a, const DateParts& b) {
  std::int32_t days = 0;
  for (int y = a.year + 1; y < b.year; ++y) days += IsLeapYear(y) ? 366 : 365;
  const bool leapA = IsLeapYear(a.year);
  const int lastMonthOfA = a.year < b.year ? 12 : b.month - 1;
  for (int m = a.month; m <= lastMonthOfA; ++m) days += MonthLength(m, leapA);
  if (a.year < b.year) {
    const bool leapB = IsLeapYear(b.year);
    for (int m = 1; m < b.month; ++m) days += MonthLength(m, leapB);
  }
  return days + b.day - a.day;
}

}  // namespace

DateParts SplitDate(const std::string& date) {
  std::int32_t n = 0;
  for (const char digit : UnpackDigits(date.substr(0, 4))) n = n * 10 + (digit - '0');
  return DateParts{static_cast<std::int16_t>(n / 10000), static_cast<std::int16_t>(n / 100 % 100),
                   static_cast<std::int16_t>(n % 100)};
}

bool IsLeapYear(int year) { return year < 1582 ? year % 4 == 0 : IsGregorianLeapYear(year); }

bool IsGregorianLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int MonthLength(int month, bool leapYear) {
  // Month 8 gives 30 + (1 + 0) % 2 = 31. February's 30 drops to 28 or 29.
  int length = 30 + (1 + (month + 1) % 9) % 2;
  if (month == 2) length += leapYear ? -1 : -2;
  return length;
}

std::int16_t WeekdayOf(const std::string& date) {
  // The first two packed characters hold the year, so this pairs the date with January 1 of its
  // own year.
  const long n = DateDiff(date, date.substr(0, 2) + PackDigits("0101"), "D");
  const long h = SplitDate(date).year - 1;
  int weekday;
  if (date < PackDigits(std::string(kGregorianStart))) {
    weekday = Mod7(Mod7(h + h / 4) + 5 + n) + 1;
  } else {
    weekday = Mod7(Mod7(h + h / 4 - h / 100 + h / 400) + n) + 1;
  }
  return static_cast<std::int16_t>(weekday);
}

std::int32_t DateDiff(const std::string& date1, const std::string& date2, const std::string& unit) {
  // Each character grows with its pair of digits, so the bytes order the
  // dates.
  const bool inOrder = date1 <= date2;
  const DateParts a = SplitDate(inOrder ? date1 : date2);
  const DateParts b = SplitDate(inOrder ? date2 : date1);
  const std::string u = UpperText(unit);
  if (u == "D") return DaysBetween(a, b);
  if (u == "M") return (b.year - a.year) * 12 + b.month - a.month;
  if (u == "A") {
    // A year counts only once b reaches a's month and day.
    const bool lastYearIncomplete = a.month > b.month || (a.month == b.month && a.day > b.day);
    return b.year - a.year - (lastYearIncomplete ? 1 : 0);
  }
  return 0;
}
