// The print file: "vuzovara.tmp" in the session's work directory, the
// command file that the suite's spool program reads once it is closed.  One
// command a line, CR LF, code page 850: "DEVICE" and the output device first,
// then per page "PAGE" and the page length, control texts ("*"), alignment
// ("JUS") and positioned texts (column, text, line feeds).  Numbers are
// written with a sign position and a trailing space: 66 as " 66 ".
//
// The PrintState is this file's own and changes only through these
// operations; the listing reads its counters.  One print file at a time:
// OpenPrintFile, pages, ClosePrintFile.  The file is a work file
// (platform/work_file.h) written as a new copy that replaces vuzovara.tmp at
// ClosePrintFile only when every line reached it: a failure, or an end of the
// program before the close, leaves the old print file and no temporary.
#ifndef PRINTING_PRINT_FILE_H_
#define PRINTING_PRINT_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

struct PrintState {
  std::int16_t printFile = 0;    // 1 while the print file is open, else 0
  std::int16_t pageLength = 0;   // lines per page, from NewPrintPage
  std::int16_t linesOnPage = 0;  // lines completed on the current page
  std::int16_t printColumn = 0;  // column reached on the line (0 at its start)
};
extern PrintState printState;

// Starts the print file and writes the "DEVICE" line.  Returns 0, or the
// error code (platform/work_file.h) when the file cannot be made; the other
// operations then write nothing, and ClosePrintFile reports the error again.
int OpenPrintFile(const std::string& device);

// Starts a page of pageLength lines: writes "PAGE" and the length and puts
// linesOnPage and printColumn back to 0.
void NewPrintPage(std::int16_t pageLength);

// Passes a control text to the spool program unchanged ("*" and the text).
void PrintControl(std::string_view text);

// Replaces mode with its normal form and writes "JUS" and that form: "C"
// centred, "D" right ("D" or "R"), "A" justified ("A" or "B"), "N" with a
// number and a text between backslashes, "E" left for anything else.
void SetPrintJustify(std::string& mode);

// Writes text at column, followed by lineFeeds line feeds (0: the next text
// goes on the same line).  Characters 0-31, 127 and 255 become spaces.  A
// full page (linesOnPage >= pageLength) first gets a new page of the same
// length.  Afterwards printColumn is the first column after the text, or 0
// after line feeds.
void PrintText(std::int16_t column, std::string_view text, std::int16_t lineFeeds);

// Closes the print file, which then replaces vuzovara.tmp.  Returns 0 when
// every line reached the file, else the error code of the first failure
// (vuzovara.tmp is then as it was).
int ClosePrintFile();

// Drops the print file being written without closing it: vuzovara.tmp stays
// as it was, and no temporary is left.  For a listing that could not be
// written whole, which must not replace a complete one.
void AbandonPrintFile();

// The host path of the print file.
std::string PrintFilePath();

// Puts the PrintState back to its state at start, dropping a file left open
// (for tests).
void ResetPrintState();

#endif  // PRINTING_PRINT_FILE_H_
