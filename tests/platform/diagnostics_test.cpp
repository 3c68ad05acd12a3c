// Failures written to standard error once the terminal is given back: one
// line, in the character set of the user's locale.
#include "platform/diagnostics.h"

#include <gtest/gtest.h>

namespace {

TEST(DiagnosticsTest, OneLineInTheLocalesCharacterSet) {
  // Code page 850: 0xD6 is I acute, 0x90 E acute.
  const std::string text = "PERM\xD6S DENEGAT\r\n(\x90S UN DIRECTORI)";
  const struct {
    const char* charset;
    std::string line;
  } rows[] = {
      {"UTF-8", "PERM\xC3\x8DS DENEGAT  (\xC3\x89S UN DIRECTORI)"},
      {"ISO-8859-1", "PERM\xCDS DENEGAT  (\xC9S UN DIRECTORI)"},
      {"no such set", "PERM\xC3\x8DS DENEGAT  (\xC3\x89S UN DIRECTORI)"},
  };
  for (const auto& row : rows) EXPECT_EQ(DiagnosticText(text, row.charset), row.line) << row.charset;
  // ASCII has no accents: each accented letter becomes its nearest letter or
  // "?", as the locale's transliteration has it.
  const std::string ascii = DiagnosticText(text, "ANSI_X3.4-1968");
  EXPECT_EQ(ascii.size(), 33u) << ascii;
  for (const char ch : ascii) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << ascii;
  EXPECT_EQ(ascii.substr(5), "S DENEGAT  (" + ascii.substr(17, 1) + "S UN DIRECTORI)") << ascii;
}

}  // namespace
