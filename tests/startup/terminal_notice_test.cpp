#include "startup/terminal_notice.h"

#include <gtest/gtest.h>

namespace {

// The notice comes in the session's language, Catalan for any code that is
// not one of the other three, with the terminal's size in it and, last, the
// keys that leave.
TEST(TooSmallNoticeTest, SpeaksTheSessionsLanguage) {
  const struct {
    const char* language;
    const char* second;  // code page 850
  } cases[] = {
      {"CAT", "Aquest terminal t\x82 70 columnes i 20 files."},
      {"SPA", "Este terminal tiene 70 columnas y 20 filas."},
      {"GLG", "Este terminal ten 70 columnas e 20 filas."},
      {"OCI", "Aqueste terminal a 70 colomnas e 20 linhas."},
      {"   ", "Aquest terminal t\x82 70 columnes i 20 files."},
      {"spa", "Aquest terminal t\x82 70 columnes i 20 files."},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = TooSmallNotice(c.language, 70, 20);
    ASSERT_EQ(lines.size(), 4u) << c.language;
    EXPECT_EQ(lines[1], c.second) << c.language;
    EXPECT_NE(lines[0].find("80"), std::string::npos) << c.language;
    EXPECT_TRUE(lines[3].starts_with("Esc o")) << c.language;
    EXPECT_NE(lines[3].find("Ctrl+C"), std::string::npos) << c.language;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 60u) << line;
  }
}

}  // namespace
