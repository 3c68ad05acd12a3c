/*
 * Tests the date helpers on packed dates, where PackDigits stores two decimal digits in each
 * character. It checks unpacking, weekdays, differences in days, months or whole years, month
 * lengths and the two leap-year rules across the change from the Julian to the Gregorian calendar
 * in October 1582.
 */
#include "editing/calendar_arithmetic.h"

#include <gtest/gtest.h>

#include "session/session.h"

namespace {

std::string Date(const char* digits) { return PackDigits(digits); }

TEST(UnpackDigitsTest, EveryCharacterGivesTwoDigits) {
  struct Case {
    std::string packed;
    const char* digits;
  } cases[] = {
      {Date("20240305"), "20240305"},
      {"    ", "32323232"},                  // spaces: a date nobody set
      {std::string("\x80\xE3", 2), "0099"},  // code 227 & 127 = 99
      {std::string("\xE4\x7F", 2), "0027"},  // 100 and 127 keep their last two digits
      {"", ""},
  };
  // Each character's code, taken modulo 128, gives two digits, so an empty string gives an empty
  // result.
  for (const Case& c : cases) EXPECT_EQ(UnpackDigits(c.packed), c.digits) << c.digits;
}

// Weekdays run from 1 for Monday to 7 for Sunday. 4 October 1582 is a Thursday and the next day,
// 15 October, a Friday. 5 October, a day the change removed, is dated as Gregorian, ten days
// before the Friday, so it is a Tuesday.
TEST(WeekdayOfTest, AcrossTheCalendarChange) {
  struct Case {
    const char* date;
    int weekday;
  } cases[] = {
      {"20240101", 1}, {"20000229", 2}, {"15821004", 4}, {"15821015", 5}, {"15821005", 2},
      {"20241231", 2}, {"19000301", 4}, {"15000301", 7}, {"00010101", 6}, {"99991231", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(WeekdayOf(Date(c.date)), c.weekday) << c.date;
}

TEST(WeekdayOfTest, DatesOutOfRangeStillGiveAWeekday) {
  // Impossible days, months and years must still give a value from 1 to 7, never anything outside.
  for (const char* date : {"20240099", "20249999", "00000000", "20241332"}) {
    const int weekday = WeekdayOf(Date(date));
    EXPECT_GE(weekday, 1) << date;
    EXPECT_LE(weekday, 7) << date;
  }
  EXPECT_GE(WeekdayOf("    "), 1);
}

TEST(DateDiffTest, DaysMonthsAndWholeYearsInBothOrders) {
  struct Case {
    const char* from;
    const char* to;
    const char* unit;
    int expected;
  } cases[] = {
      {"15821004", "15821015", "D", 11},  // no days removed
      {"20231231", "20240101", "D", 1},
      {"20240101", "20250101", "D", 366},
      {"19000101", "19010101", "D", 365},  // 1900 is not a leap year
      {"20000101", "20010101", "D", 366},  // 2000 is
      {"15000101", "15010101", "D", 366},  // 1500 is, by the Julian rule
      {"20240131", "20240301", "D", 30},
      {"20240305", "20240305", "D", 0},
      {"19700101", "20240305", "D", 19787},
      {"20240131", "20240201", "M", 1},
      {"20231215", "20240110", "M", 1},
      {"20200315", "20240314", "A", 3},
      {"20200315", "20240315", "A", 4},
      {"20200415", "20240314", "A", 3},
      {"20240305", "20240305", "A", 0},
      {"20231231", "20240101", "d", 1},  // the unit in capitals
      {"20231231", "20240101", "X", 0},
      {"20231231", "20240101", "DD", 0},
      {"20231231", "20240101", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateDiff(Date(c.from), Date(c.to), c.unit), c.expected)
        << c.from << " " << c.to << " " << c.unit;
    EXPECT_EQ(DateDiff(Date(c.to), Date(c.from), c.unit), c.expected)
        << c.to << " " << c.from << " " << c.unit;
  }
}

TEST(MonthLengthTest, TheYearsMonthsAndTheLeapRules) {
  const int common[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(MonthLength(m, false), common[m - 1]) << m;
    EXPECT_EQ(MonthLength(m, true), common[m - 1] + (m == 2 ? 1 : 0)) << m;
  }
  struct Case {
    int year;
    bool civil;
    bool gregorian;
  } years[] = {{1500, true, false},  {1580, true, true}, {1582, false, false}, {1600, true, true},
               {1900, false, false}, {2000, true, true}, {2023, false, false}, {2024, true, true}};
  for (const Case& c : years) {
    // IsLeapYear follows the civil rule, Julian before 1582, while IsGregorianLeapYear applies the
    // Gregorian rule to every year. 1500 is leap only by the first, and 1582 by neither.
    EXPECT_EQ(IsLeapYear(c.year), c.civil) << c.year;
    EXPECT_EQ(IsGregorianLeapYear(c.year), c.gregorian) << c.year;
  }
}

}  // namespace
