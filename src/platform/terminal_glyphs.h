// How the screen's characters are shown on the terminal, and how what the
// terminal sends as text is read.
//
// The terminal shows characters in the character set of the locale it runs
// in (LANG, LC_ALL, LC_CTYPE): UTF-8, where every character of the screen
// has its glyph, or a set of one byte per character (ISO-8859-1,
// ISO-8859-15, or plain ASCII in the C locale).  There, a character the set
// lacks is never written as bytes the terminal would show as other
// characters: frames, blocks and arrows are drawn with the terminal's
// alternate character set (the VT100's line drawing, through terminfo's
// acsc, smacs and rmacs, double lines as single ones), and anything else
// has a stated plain-ASCII fallback: a letter without its accent (é e,
// Ç C), € E, ◄ ► ▲ ▼ < > ^ v, a frame's corners and crossings +, its lines
// - = |, blocks #.  A terminal whose font lacks glyphs gets the same
// fallback for them: rxvt-unicode's default font shows ◄ and ► as a dash
// and a small box, so there they are < and >.
//
// Everything here is constant once made.
#ifndef PLATFORM_TERMINAL_GLYPHS_H_
#define PLATFORM_TERMINAL_GLYPHS_H_

#include <array>
#include <string>
#include <string_view>

#include "platform/terminal_identity.h"

enum class TerminalCharset { kUtf8, kLatin1, kLatin9, kAscii };

// The character set of a locale's codeset (nl_langinfo(CODESET)): UTF-8,
// ISO-8859-1 or ISO-8859-15; any other is taken as plain ASCII.
TerminalCharset CharsetOfCodeset(std::string_view codeset);

// The character a terminal of a one-byte set sends as the byte: Latin-1 or
// Latin-9 (a terminal in the C locale sends Latin-1, as xterm does); 0 for
// a control byte (0x80-0x9F).
char32_t CharsetByteToUnicode(unsigned char byte, TerminalCharset charset);

// The plain-ASCII character that stands for a code page 850 byte where its
// glyph cannot be shown.
char AsciiFallback(unsigned char cp850);

// The code points whose glyphs the terminal's default font lacks.
std::u32string GlyphsLacking(TerminalKind kind);

class GlyphEncoder {
 public:
  struct Glyph {
    std::string bytes;
    bool alternate = false;  // a character of the alternate character set
  };

  // acsc: terminfo's map of the VT100 line-drawing characters to the
  // terminal's (empty: the terminal has no alternate character set).
  GlyphEncoder(TerminalCharset charset, std::string_view acsc, std::u32string lacking);
  GlyphEncoder() : GlyphEncoder(TerminalCharset::kUtf8, {}, {}) {}

  // The bytes that show a code page 850 byte (bytes 1-31 and 127 as the
  // PC's glyphs, 0 as a blank).
  Glyph Encode(unsigned char cp850) const;
  // A text's bytes, without the alternate character set (for the notice of
  // a terminal too small).
  std::string Text(std::string_view cp850) const;

  TerminalCharset charset() const { return charset_; }

 private:
  TerminalCharset charset_;
  std::array<char, 128> acs_{};  // the terminal's character per VT100 one, 0: none
  std::u32string lacking_;
};

#endif  // PLATFORM_TERMINAL_GLYPHS_H_
