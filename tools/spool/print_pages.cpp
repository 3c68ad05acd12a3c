/*
 * Turns the print file's bytes into Page objects, then renders them back as text and measures
 * them. ReadPrintCommands reads line by line and drives one PageRenderer. The renderer holds the
 * pages, the current row (from 0) and column (from 1), and an alignment that lasts for a single
 * placed text. TextPages, WidestLine and LongestPage only read the finished pages. StartPage opens
 * each new page, though Place opens a default page itself when none exists yet.
 */
#include "spool/print_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "platform/codepage.h"

namespace {

constexpr int kDefaultPageLength = 66;

// Lays the print file's positioned texts out on pages.
class PageRenderer {
 public:
  void StartPage(int length) {
    // A length of 0 or below, as in "PAGE 0", gives the default of 66 lines.
    pages_.push_back(Page{length > 0 ? length : kDefaultPageLength, {}});
    row_ = 0;
    column_ = 1;
  }

  // Only the first character after "JUS" counts, and an empty mode means left.
  void SetJustify(const std::string& mode) { justify_ = mode.empty() ? 'E' : mode[0]; }

  void Place(int column, const std::string& text, int lineFeeds) {
    // Texts that come before any PAGE command land on a default page of 66 lines.
    if (pages_.empty()) StartPage(kDefaultPageLength);
    Page& page = pages_.back();
    // Rows past the page's length grow the lines, and rows() then reports the larger count.
    if (page.lines.size() <= static_cast<std::size_t>(row_)) page.lines.resize(row_ + 1);
    std::string placed = text;
    // Column 0 continues where the previous text ended, and negative columns become 1; under "A",
    // Start rewrites placed to its spread width.
    const int start = Start(column == 0 ? column_ : std::max(column, 1), placed);
    std::string& line = page.lines[row_];
    // The line is padded with blanks up to the text's end and then overwritten there: "AB" with
    // "XY" at column 5 becomes "AB  XY".
    if (line.size() < start - 1 + placed.size()) line.resize(start - 1 + placed.size(), ' ');
    line.replace(start - 1, placed.size(), placed);
    column_ = start + static_cast<int>(placed.size());
    // With no line feeds, the next text stays on this row.
    if (lineFeeds > 0) {
      row_ += lineFeeds;
      column_ = 1;
    }
    justify_ = 'E';
  }

  // Moves the pages out, so it is called once, after the last text.
  std::vector<Page> TakePages() { return std::move(pages_); }

 private:
  // The column where text begins under the alignment in force; "A" spreads
  // the text's words over the rest of the line.
  int Start(int column, std::string& text) const {
    // Room counts the columns from column through 96: at column 90 it is 7, so a 3-character text
    // starts at 94 under "D" and at 92 under "C".
    const int room = kPageWidth - column + 1;
    const int length = static_cast<int>(text.size());
    // This also covers columns past 96, where room is zero or negative.
    if (room <= length) return column;
    switch (justify_) {
      case 'D':
        return column + room - length;
      case 'C':
        return column + (room - length) / 2;
      case 'A':
        text = Justified(text, room);
        return column;
      default:
        return column;
    }
  }

  // Splits on blanks and drops the outer ones; fewer than two words come back unchanged. Width
  // exceeds the text's length, which is at least the letters plus one blank per gap, so blanks
  // never falls below gaps.
  static std::string Justified(const std::string& text, int width) {
    std::istringstream in(text);
    std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    if (words.size() < 2) return text;
    std::size_t letters = 0;
    for (const std::string& word : words) letters += word.size();
    const std::size_t gaps = words.size() - 1;
    const std::size_t blanks = static_cast<std::size_t>(width) - letters;
    std::string out = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) {
      // Leftover blanks go to the leftmost gaps: "AB CD EF" in a width of 11 gives 5 blanks over 2
      // gaps, so "AB   CD  EF".
      out += std::string(blanks / gaps + (i <= blanks % gaps ? 1 : 0), ' ') + words[i];
    }
    return out;
  }

  std::vector<Page> pages_;
  int row_ = 0;
  int column_ = 1;
  char justify_ = 'E';
};

// Only spaces are trimmed, not tabs.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number as the print file writes it (" 66 ", "-3 "); false when it is none.
bool ParseNumber(const std::string& text, int& value) {
  const std::string number = Trim(text);
  if (number.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(number.c_str(), &end, 10);
  // The whole trimmed text must be the number and fit in 16 bits: "-3" is taken, but "3x" and
  // "70000" are not.
  if (*end != '\0' || errno != 0 || parsed < -32768 || parsed > 32767) return false;
  value = static_cast<int>(parsed);
  return true;
}

// A positioned text: column, text, line feeds.  False when the line is none.
bool PlaceText(const std::string& line, PageRenderer& renderer) {
  // Splitting at the first and last commas lets the text hold commas: "5,A,B,1" places "A,B" at
  // column 5 with one line feed.
  const std::size_t first = line.find(',');
  const std::size_t last = line.rfind(',');
  int column = 0;
  int lineFeeds = 0;
  if (first == std::string::npos || first == last || !ParseNumber(line.substr(0, first), column) ||
      !ParseNumber(line.substr(last + 1), lineFeeds))
    return false;
  renderer.Place(column, line.substr(first + 1, last - first - 1), lineFeeds);
  return true;
}

}  // namespace

int Page::rows() const { return std::max(static_cast<int>(lines.size()), length); }

PrintJob ReadPrintCommands(const std::string& bytes) {
  PrintJob job;
  PageRenderer renderer;
  std::size_t start = 0;
  // Lines are numbered from 1 for badLines. A final line without a newline is still read, and a
  // trailing newline adds no empty line.
  for (int number = 1; start < bytes.size(); ++number) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int length = 0;
    // A "PAGE" line whose number does not parse falls through to PlaceText and is counted as bad.
    if (line.rfind("DEVICE", 0) == 0) {
      job.device = Trim(line.substr(6));
    } else if (line.rfind("PAGE", 0) == 0 && ParseNumber(line.substr(4), length)) {
      renderer.StartPage(length);
    } else if (line.rfind("*", 0) == 0) {
      // A control text: ignored (see the header).
    } else if (line.rfind("JUS", 0) == 0) {
      renderer.SetJustify(line.substr(3));
    } else if (!PlaceText(line, renderer) && !line.empty()) {
      job.badLines.push_back(number);
    }
  }
  job.pages = renderer.TakePages();
  return job;
}

std::string TextPages(const std::vector<Page>& pages) {
  std::string text;
  for (const Page& page : pages) {
    // Every page gives rows() lines, each ending in a newline, so a short page is filled out with
    // empty ones and pages follow each other with no separator.
    const std::size_t count = static_cast<std::size_t>(page.rows());
    for (std::size_t i = 0; i < count; ++i) {
      if (i < page.lines.size()) {
        const std::size_t end = page.lines[i].find_last_not_of(' ');
        if (end != std::string::npos) text += Cp850ToUtf8(page.lines[i].substr(0, end + 1));
      }
      text += '\n';
    }
  }
  return text;
}

int WidestLine(const std::vector<Page>& pages) {
  std::size_t widest = kPageWidth;
  for (const Page& page : pages)
    for (const std::string& line : page.lines)
      widest = std::max(widest, line.find_last_not_of(' ') + 1);  // npos + 1: an empty line
  return static_cast<int>(widest);
}

int LongestPage(const std::vector<Page>& pages) {
  // Starting at 1 keeps the result positive even when there are no pages.
  int longest = 1;
  for (const Page& page : pages) longest = std::max(longest, page.rows());
  return longest;
}
