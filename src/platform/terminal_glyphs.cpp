/*
 * Turns the screen's code page 850 bytes into the bytes a terminal in the locale's character set
 * shows, and turns the bytes a one-byte terminal sends back into code points. GlyphEncoder::Encode
 * tries four ways in order: UTF-8, unless the font lacks the glyph; the one-byte set's own byte;
 * the VT100 line-drawing character through the terminal's acsc map; and last the plain-ASCII
 * fallback tables. Text makes the same choice but never uses the alternate set. Nothing changes
 * once the encoder is built.
 */
#include "platform/terminal_glyphs.h"

#include <algorithm>
#include <cctype>

#include "platform/codepage.h"

namespace {

// The plain-ASCII stand-ins of the code page 850 glyphs, by byte: 0-31 the
// PC's symbols (☺ ♥ ► ◄ ↑ ↓ ▲ ▼ ...), 127 ⌂, 128-255 letters without their
// accents, frames' corners and crossings +, their lines - = |, blocks #,
// and the suite's € (213) E.
constexpr std::string_view kLowFallbacks = " oo******oo*****><|!PS_|^v><L-^v";
constexpr std::string_view kHighFallbacks =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUoLOxf"
    "aiounNao?R-?" "?!<>"
    "###|+AAAC+|++cY+"
    "++++-+aA+++++=+*"
    "dDEEEEIII++#_|I-"
    "OsOOoOupPUUUyY-'"
    "-+=?PS/,o\".132# ";
// AsciiFallback indexes these by byte (0-31, and 128-255 less 128), so the sizes must match those
// ranges or it would read past the end.
static_assert(kLowFallbacks.size() == 32 && kHighFallbacks.size() == 128);

// The VT100 line-drawing character that stands for a code point, double
// lines drawn as single ones; 0 for none.
struct LineDrawing {
  char32_t codePoint;
  char vt100;
};
constexpr LineDrawing kLineDrawing[] = {
    {U'─', 'q'}, {U'═', 'q'}, {U'│', 'x'}, {U'║', 'x'}, {U'┌', 'l'}, {U'╔', 'l'}, {U'┐', 'k'},
    {U'╗', 'k'}, {U'└', 'm'}, {U'╚', 'm'}, {U'┘', 'j'}, {U'╝', 'j'}, {U'├', 't'}, {U'╠', 't'},
    {U'┤', 'u'}, {U'╣', 'u'}, {U'┬', 'w'}, {U'╦', 'w'}, {U'┴', 'v'}, {U'╩', 'v'}, {U'┼', 'n'},
    {U'╬', 'n'}, {U'█', '0'}, {U'■', '0'}, {U'░', 'a'}, {U'▒', 'a'}, {U'▓', 'a'}, {U'◄', ','},
    {U'►', '+'}, {U'▲', '-'}, {U'▼', '.'}, {U'·', '~'}, {U'°', 'f'}, {U'±', 'g'}, {U'£', '}'},
};

char Vt100LineDrawing(char32_t codePoint) {
  for (const LineDrawing& entry : kLineDrawing) {
    if (entry.codePoint == codePoint) return entry.vt100;
  }
  return 0;
}

// The positions where Latin-9 differs from Latin-1, and what it has there.
struct Latin9Change {
  unsigned char byte;
  char32_t codePoint;
};
constexpr Latin9Change kLatin9[] = {{0xA4, U'€'}, {0xA6, U'Š'}, {0xA8, U'š'}, {0xB4, U'Ž'},
                                    {0xB8, U'ž'}, {0xBC, U'Œ'}, {0xBD, U'œ'}, {0xBE, U'Ÿ'}};

// The byte of a code point in a one-byte set, or -1.
int CharsetByte(char32_t codePoint, TerminalCharset charset) {
  // Printable ASCII is the same byte in every set, the C locale's included.
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
  if (charset == TerminalCharset::kLatin9) {
    for (const Latin9Change& change : kLatin9) {
      if (change.codePoint == codePoint) return change.byte;
      // Latin-9 dropped the Latin-1 character that code point names at this byte, so it has no
      // byte there at all.
      if (change.byte == codePoint) return -1;
    }
  }
  // In Latin-1, and elsewhere in Latin-9, bytes 0xA0-0xFF are their own code points.
  if (charset != TerminalCharset::kAscii && codePoint >= 0xA0 && codePoint <= 0xFF)
    return static_cast<int>(codePoint);
  return -1;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower;
}

}  // namespace

TerminalCharset CharsetOfCodeset(std::string_view codeset) {
  // Codeset names are compared without case, with or without the hyphen, so "UTF-8" and "utf8"
  // both give kUtf8.
  const std::string name = Lower(codeset);
  if (name == "utf-8" || name == "utf8") return TerminalCharset::kUtf8;
  if (name == "iso-8859-1" || name == "iso8859-1") return TerminalCharset::kLatin1;
  if (name == "iso-8859-15" || name == "iso8859-15") return TerminalCharset::kLatin9;
  return TerminalCharset::kAscii;
}

char32_t CharsetByteToUnicode(unsigned char byte, TerminalCharset charset) {
  // Bytes below 0x80 are ASCII, and 0x80-0x9F are C1 controls, which become 0.
  if (byte < 0xA0) return byte < 0x80 ? byte : 0;
  if (charset == TerminalCharset::kLatin9) {
    for (const Latin9Change& change : kLatin9) {
      if (change.byte == byte) return change.codePoint;
    }
  }
  return byte;
}

char AsciiFallback(unsigned char cp850) {
  if (cp850 < 32) return kLowFallbacks[cp850];
  if (cp850 == 127) return '^';
  if (cp850 < 127) return static_cast<char>(cp850);
  return kHighFallbacks[cp850 - 128];
}

std::u32string GlyphsLacking(TerminalKind kind) {
  if (kind == TerminalKind::kRxvt) return U"◄►";
  return {};
}

GlyphEncoder::GlyphEncoder(TerminalCharset charset, std::string_view acsc, std::u32string lacking)
    : charset_(charset), lacking_(std::move(lacking)) {
  // acsc is a string of pairs, each a VT100 character and then the terminal's own. An odd last
  // byte is ignored.
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto vt100 = static_cast<unsigned char>(acsc[i]);
    // Only 7-bit VT100 characters fit the 128-entry map. Any others are dropped.
    if (vt100 < acs_.size()) acs_[vt100] = acsc[i + 1];
  }
}

GlyphEncoder::Glyph GlyphEncoder::Encode(unsigned char cp850) const {
  // Byte 0 is shown as a blank, since Cp850ToUnicode is not asked about it.
  const char32_t codePoint = cp850 == 0 ? U' ' : Cp850ToUnicode(cp850);
  const bool lacking = lacking_.find(codePoint) != std::u32string::npos;
  if (charset_ == TerminalCharset::kUtf8 && !lacking) {
    Glyph glyph;
    AppendUtf8(glyph.bytes, codePoint);
    return glyph;
  }
  // In UTF-8 a glyph the font lacks skips both one-byte steps and goes straight to the ASCII
  // fallback, which is how rxvt's ◄ and ► become < and >.
  if (charset_ != TerminalCharset::kUtf8) {
    if (const int byte = CharsetByte(codePoint, charset_); byte >= 0)
      return {std::string(1, static_cast<char>(byte)), false};
    const char vt100 = Vt100LineDrawing(codePoint);
    if (vt100 != 0 && acs_[static_cast<unsigned char>(vt100)] != 0)
      return {std::string(1, acs_[static_cast<unsigned char>(vt100)]), true};
  }
  return {std::string(1, AsciiFallback(cp850)), false};
}

std::string GlyphEncoder::Text(std::string_view cp850) const {
  std::string out;
  for (const char ch : cp850) {
    const Glyph glyph = Encode(static_cast<unsigned char>(ch));
    out += glyph.alternate ? std::string(1, AsciiFallback(static_cast<unsigned char>(ch)))
                           : glyph.bytes;
  }
  return out;
}
