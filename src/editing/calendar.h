// The calendar pop-up that the operator opens with Alt+C from any key wait:
// one quarter of a year, three months one under the other, in a narrow
// window at the right edge of the screen (rows 1 to 24, columns 59 to 80).
// The operator moves the highlighted day with the arrows, pages by quarters
// with PgUp and PgDn, jumps to the first or last quarter with Home and End,
// accepts with F, f or Alt+F and cancels with Esc; every other key is
// ignored.  The keyboard reader types the accepted date into whatever was
// waiting for the key.
//
// The calendar keeps nothing between openings: each starts at the session's
// working date, or at today's date when the working date is not a valid
// date.
#ifndef EDITING_CALENDAR_H_
#define EDITING_CALENDAR_H_

#include <string>

// Runs the calendar.  Returns the chosen date as DateText gives it (style 0,
// elements "dma": "31/3/2024 " with the installation's separator and order),
// or "" when the operator cancels or the window cannot be opened.  Returns
// after the window has been closed and the screen, the colour, the cursor
// and the caller's ending keys are as they were.
std::string ShowCalendar();

#endif  // EDITING_CALENDAR_H_
