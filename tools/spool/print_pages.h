// The spool's reading of the print file: its commands laid out on pages of
// text, as a line printer would put them, in code page 850.  Every rendition
// (the text pages, the PDF, the screen) starts from these pages.
//
//   DEVICE<text>         the output device
//   PAGE <n>             a new page of n lines
//   *<text>              a control text for printers that take raw commands
//                        ("@e" at the top of every page of the listing): no
//                        rendition of this spool has a use for one, so it is
//                        ignored
//   JUS<mode>            the alignment of the next positioned text only, in
//                        the room between its column and column 96: E left,
//                        D right, C centred, A its words spread over the
//                        room; N (and anything else) left.  A text longer
//                        than the room starts at its column.
//   <col>,<text>,<feeds> the text at the column (0: after the previous
//                        text; later texts overwrite earlier ones), then the
//                        line feeds
#ifndef SPOOL_PRINT_PAGES_H_
#define SPOOL_PRINT_PAGES_H_

#include <string>
#include <vector>

// The width, in columns, within which texts are aligned.
constexpr int kPageWidth = 96;

struct Page {
  int length = 66;                 // lines, from PAGE
  std::vector<std::string> lines;  // code page 850; may be fewer than length
  // The lines the page holds: its length, or more when texts went past it.
  int rows() const;
};

struct PrintJob {
  std::string device;  // the DEVICE text, without outer blanks
  std::vector<Page> pages;
  std::vector<int> badLines;  // numbers of the lines that are no command
};

// Reads the print file's bytes (lines ending in CR LF or LF).  Never fails:
// lines that are no command are left out and counted in badLines.
PrintJob ReadPrintCommands(const std::string& bytes);

// The pages as UTF-8 text: every page its rows, trailing blanks removed.
std::string TextPages(const std::vector<Page>& pages);

// The longest line of the pages, in characters (at least kPageWidth), and
// the most rows of a page.
int WidestLine(const std::vector<Page>& pages);
int LongestPage(const std::vector<Page>& pages);

#endif  // SPOOL_PRINT_PAGES_H_
