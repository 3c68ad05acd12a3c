// Dates in text for people: numeric with the installation's separator and
// element order ("5/3/2024"), with a three-letter month ("5/mar/2024"), in
// words with the connectors of the session's language ("5 de març del
// 2024"), or in the fixed form "2024-03-05".
//
// The separator and the element order are the installation's, read once
// from "Orvo.ini" in the root directory (section "Usuari", "DatCaracter" and
// "DatOrdre") on the first call and kept for the run.  The language tables
// are chosen at every call from the session's language.
#ifndef PRINTING_DATE_TEXT_H_
#define PRINTING_DATE_TEXT_H_

#include <string>

// The settings in use; a separator of code 0 and an empty order are not
// loaded yet.  Only DateText sets them; tests set them or put them back.
struct DateTextSettings {
  char separator = 0;  // "/" when the installation names none
  std::string order;   // three of the letters D, M, A; "DMA" by default
};
extern DateTextSettings dateTextSettings;

// The packed date as text.  style:
//   -1        "YYYY-MM-DD", whatever elements says;
//   0         numeric, day and month without leading zeros, 4-digit year,
//             joined by the separator and padded with spaces (or cut) to a
//             fixed width: 10 for the elements "dma";
//   1         as 0 with the month's three-letter name (width 11 for "dma");
//   2 or more in words, not padded.
// elements: the letters D (day), M (month) and A (year), in any case and
// order, say which elements appear; their order is the installation's.  A
// date whose month and day are both zero has no elements.  A month outside
// 1..12 has no name and is written as its number.
std::string DateText(const std::string& date, int style, const std::string& elements);

#endif  // PRINTING_DATE_TEXT_H_
