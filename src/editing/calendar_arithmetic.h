// Calendar arithmetic on packed dates (YYYYMMDD packed two digits to a
// character, see PackDigits and UnpackDigits in session/session.h): the day
// of the week and the difference between two dates in days, calendar months
// or whole years.  The civil calendar counts leap years by the Julian rule
// before 1582 and by the Gregorian rule from 1582 on, with no days removed
// in October 1582.  No date is validated: months and days out of range
// count as they stand.  Nothing is kept between calls.
#ifndef EDITING_CALENDAR_ARITHMETIC_H_
#define EDITING_CALENDAR_ARITHMETIC_H_

#include <cstdint>
#include <string>

// Year, month and day of a packed date: its first four characters read as
// the number YYYYMMDD (a PackedDate has no more).
struct DateParts {
  std::int16_t year = 0;
  std::int16_t month = 0;
  std::int16_t day = 0;
};
DateParts SplitDate(const std::string& date);

// Leap years of the civil calendar: divisible by 4 before 1582; from 1582 on
// divisible by 4 and not by 100 unless by 400.
bool IsLeapYear(int year);
// The Gregorian rule for every year (the calendar pop-up's month lengths).
bool IsGregorianLeapYear(int year);

// Days in month 1..12 (28 to 31); months out of range count 30 or 31.
int MonthLength(int month, bool leapYear);

// 1 = Monday .. 7 = Sunday.
std::int16_t WeekdayOf(const std::string& date);

// The difference between the two dates, whichever comes first (packed dates
// compare byte by byte like the dates they hold); never negative for valid
// dates.  unit, compared in capitals as a whole text: "D" days, "M" calendar
// months whatever the days, "A" whole years; any other unit gives 0.
std::int32_t DateDiff(const std::string& date1, const std::string& date2, const std::string& unit);

#endif  // EDITING_CALENDAR_ARITHMETIC_H_
