#include "printing/print_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/paths.h"
#include "platform/work_file.h"
#include "session/session.h"

PrintState printState;

namespace {

// The print file's new copy and the lines not yet handed to it.  Lines are
// gathered and written in large pieces: a listing has tens of thousands.
// The copy replaces vuzovara.tmp only when it is complete, so the spool never
// reads a half-written listing.
FileReplacement printCopy;
int printError = 0;
constexpr std::size_t kFlushSize = 64 * 1024;

// The lines gathered: written in place at the end of the buffer, which is
// only ever made larger, so that a line costs its copying alone.
std::string pending;
std::size_t pendingLength = 0;

[[gnu::noinline]] void GrowPending(std::size_t n) {
  pending.resize(std::max(kFlushSize * 2, pendingLength + n));
}

// The end of the pending lines, with room for at least n more bytes after
// it; what is written there becomes pending with PendingUpTo.
char* PendingEnd(std::size_t n) {
  if (pendingLength + n > pending.size()) GrowPending(n);
  return pending.data() + pendingLength;
}

void PendingUpTo(const char* end) { pendingLength = static_cast<std::size_t>(end - pending.data()); }

void Append(std::string_view text) {
  PendingUpTo(std::copy(text.begin(), text.end(), PendingEnd(text.size())));
}

void Flush() {
  if (printError == 0 && pendingLength != 0) {
    printError = printCopy.Write(std::string_view(pending.data(), pendingLength)).code;
  }
  pendingLength = 0;
}

// Lines are put together straight in the pending buffer: the listing writes
// one per concept, and nothing is built on the way.
void EndLine() {
  Append("\r\n");
  if (pendingLength >= kFlushSize) Flush();
}

void WriteLine(std::string_view command, std::string_view text) {
  if (!printCopy.active()) return;
  Append(command);
  Append(text);
  EndLine();
}

// A number as the print file writes it: sign position, digits, a space;
// written at out, which has room for kNumberRoom bytes.  Returns its end.
constexpr std::size_t kNumberRoom = 24;

[[gnu::always_inline]] inline char* WriteNumber(char* out, long value) {
  *out++ = value < 0 ? '-' : ' ';
  if (value >= 0 && value < 100) {  // columns and line feeds, the most of them
    const auto small = static_cast<unsigned>(value);
    if (small >= 10) *out++ = static_cast<char>('0' + small / 10);
    *out++ = static_cast<char>('0' + small % 10);
  } else {
    const unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    out = std::to_chars(out, out + kNumberRoom - 2, magnitude).ptr;
  }
  *out++ = ' ';
  return out;
}

void AppendNumber(std::string& out, long value) {
  char room[kNumberRoom];
  out.append(room, WriteNumber(room, value));
}

void AppendNumber(long value) { PendingUpTo(WriteNumber(PendingEnd(kNumberRoom), value)); }

// Each byte as the print file holds it: control bytes, DEL and 0xFF are
// unprintable and become blanks.
constexpr std::array<char, 256> kPrintable = [] {
  std::array<char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    const bool unprintable = byte < 32 || byte == 127 || byte == 255;
    table[static_cast<std::size_t>(byte)] = static_cast<char>(unprintable ? ' ' : byte);
  }
  return table;
}();

// Whether none of a block's eight bytes is unprintable: none below 32 (a
// byte below it borrows when 32 is taken from it), and none whose low seven
// bits are all set (DEL and 0xFF carry into the top bit when 1 is added).
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
bool AllPrintable(std::uint64_t block) {
  const std::uint64_t below32 = (block - kEveryByte * 32) & ~block & kTopBits;
  const std::uint64_t sevenBitsSet = ((block & (kEveryByte * 0x7F)) + kEveryByte) & kTopBits;
  return (below32 | sevenBitsSet) == 0;
}

// The text's bytes as the print file holds them, eight at a time: a block of
// printable bytes, as nearly every one is, is copied as it stands.
char* CopyPrintable(std::string_view text, char* out) {
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + at, sizeof block);
    if (AllPrintable(block)) {
      std::memcpy(out + at, &block, sizeof block);
    } else {
      for (std::size_t i = at; i < at + sizeof block; ++i) {
        out[i] = kPrintable[static_cast<unsigned char>(text[i])];
      }
    }
  }
  for (; at < text.size(); ++at) out[at] = kPrintable[static_cast<unsigned char>(text[at])];
  return out + text.size();
}


std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The "N" form: the number after the letter (its absolute value) and the
// text between the first two backslashes of the mode as given.
std::string NumberedJustify(const std::string& mode, const std::string& trimmed) {
  std::size_t at = 1;
  while (at < trimmed.size() && trimmed[at] == ' ') ++at;
  if (at < trimmed.size() && (trimmed[at] == '-' || trimmed[at] == '+')) ++at;
  long number = 0;
  for (; at < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[at])); ++at) {
    number = std::min(number * 10 + (trimmed[at] - '0'), 999999999L);
  }
  // The number's trailing space is the one that separates it from the text.
  std::string text;
  AppendNumber(text, number);
  const std::size_t open = mode.find('\\');
  if (open != std::string::npos) {
    const std::size_t close = mode.find('\\', open + 1);
    text += mode.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
  }
  return "N" + text;
}

}  // namespace

int OpenPrintFile(const std::string& device) {
  ResetPrintState();
  printError = printCopy.Begin(PrintFilePath()).code;
  if (printError != 0) return printError;
  printState.printFile = 1;
  WriteLine("DEVICE", device);
  return 0;
}

void NewPrintPage(std::int16_t pageLength) {
  if (printCopy.active()) {
    Append("PAGE");
    AppendNumber(pageLength);
    EndLine();
  }
  printState.pageLength = pageLength;
  printState.linesOnPage = 0;
  printState.printColumn = 0;
}

void PrintControl(std::string_view text) { WriteLine("*", text); }

void SetPrintJustify(std::string& mode) {
  const std::string trimmed = Trimmed(mode);
  const char letter = trimmed.empty()
                          ? ' '
                          : static_cast<char>(std::toupper(static_cast<unsigned char>(trimmed[0])));
  switch (letter) {
    case 'C':
      mode = "C";
      break;
    case 'D':
    case 'R':
      mode = "D";
      break;
    case 'A':
    case 'B':
      mode = "A";
      break;
    case 'N':
      mode = NumberedJustify(mode, trimmed);
      break;
    default:
      mode = "E";
      break;
  }
  WriteLine("JUS", mode);
}

void PrintText(std::int16_t column, std::string_view text, std::int16_t lineFeeds) {
  if (printState.linesOnPage >= printState.pageLength) NewPrintPage(printState.pageLength);
  if (printCopy.active()) {
    // "column,text,line feeds" CR LF, written in place at the end of the
    // pending lines: the listing prints two texts for every concept.
    char* out = WriteNumber(PendingEnd(2 * kNumberRoom + text.size() + 4), column);
    *out++ = ',';
    out = CopyPrintable(text, out);
    *out++ = ',';
    out = WriteNumber(out, lineFeeds);
    *out++ = '\r';
    *out++ = '\n';
    PendingUpTo(out);
    if (pendingLength >= kFlushSize) Flush();
  }
  if (lineFeeds != 0) {
    printState.linesOnPage = static_cast<std::int16_t>(printState.linesOnPage + lineFeeds);
    printState.printColumn = 0;
  } else {
    if (column != 0) printState.printColumn = column;
    printState.printColumn = static_cast<std::int16_t>(printState.printColumn + text.size());
  }
}

int ClosePrintFile() {
  Flush();
  if (printError == 0 && printCopy.active()) printError = printCopy.Commit().code;
  printCopy.Abandon();
  printState.printFile = 0;
  return printError;
}

void AbandonPrintFile() {
  printCopy.Abandon();
  pending.clear();
  printState.printFile = 0;
}

std::string PrintFilePath() { return HostPath(session.workDir + "vuzovara.tmp"); }

void ResetPrintState() {
  printCopy.Abandon();
  pendingLength = 0;
  printError = 0;
  printState = PrintState{};
}
