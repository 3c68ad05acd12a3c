#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "platform/memory_console.h"
#include "support/test_host.h"

namespace {

constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour -> SGR digit

// What a terminal shows after the renderer's bytes: the rendition each
// written cell got, as the SGR numbers in force ("1;37;40"), and the text.
// Knows the sequences the terminals under test use.
class TerminalModel {
 public:
  void Run(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }
  const std::string& RenditionAt(int row, int column) { return cells_[{row, column}]; }
  int row = -1, column = -1;

 private:
  std::size_t Step(const std::string& b, std::size_t i) {
    const unsigned char ch = static_cast<unsigned char>(b[i]);
    if (ch == 0x0F || ch == 0x0E) return i + 1;  // shift in/out
    if (ch == 0x1B && b.compare(i, 3, "\x1b(B") == 0) return i + 3;
    if (ch == 0x1B && i + 1 < b.size() && b[i + 1] == '[') return Csi(b, i + 2);
    EXPECT_GE(ch, 0x20) << "unexpected control byte " << int(ch) << " at " << i;
    std::size_t length = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
    cells_[{row, column}] = Sgr();
    ++column;
    return i + length;
  }

  std::size_t Csi(const std::string& b, std::size_t i) {
    std::string params;
    while (i < b.size() && (b[i] < 0x40 || b[i] > 0x7E)) params += b[i++];
    const char final = b[i];
    if (final == 'm') Apply(params);
    if (final == 'H') {
      const std::size_t semi = params.find(';');
      row = params.empty() ? 0 : std::atoi(params.c_str()) - 1;
      column = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1) - 1;
    }
    return i + 1;
  }

  void Apply(const std::string& params) {
    std::vector<int> numbers;
    std::size_t start = 0;
    for (;;) {
      const std::size_t semi = params.find(';', start);
      numbers.push_back(std::atoi(params.substr(start, semi - start).c_str()));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const int n = numbers[k];
      if (n == 0) fg_ = bg_ = 0, bold_ = reverse_ = false;
      if (n == 1) bold_ = true;
      if (n == 7) reverse_ = true;
      if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) fg_ = n;
      if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) bg_ = n;
      if (n == 38 || n == 48) {
        ADD_FAILURE() << "256-colour form " << params;
        k += 2;
      }
    }
  }

  std::string Sgr() const {
    std::string text = bold_ ? "1;" : "";
    if (reverse_) text += "7;";
    text += std::to_string(fg_) + ";" + std::to_string(bg_);
    return text;
  }

  std::map<std::pair<int, int>, std::string> cells_;
  int fg_ = 0, bg_ = 0;
  bool bold_ = false, reverse_ = false;
};

// The SGR numbers an attribute must show with on a terminal of 8 or 16
// colours.
std::string ExpectedSgr(int attr, int colours) {
  const int fg = attr & 15, bg = attr >> 4;
  if (colours == 8) {
    return std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + kAnsi[fg & 7]) + ";" +
           std::to_string(40 + kAnsi[bg & 7]);
  }
  return std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]) + ";" +
         std::to_string((bg >= 8 ? 100 : 40) + kAnsi[bg & 7]);
}

// Every attribute 0..255 in the first 256 cells, in an order that switches
// bold off and on and changes one colour at a time.
void FillWithEveryAttribute(Console& screen) {
  for (int attr = 0; attr < 256; ++attr)
    screen.PutCell(attr / 80 + 1, attr % 80 + 1, Cell{'A', static_cast<unsigned char>(attr)});
}

class TerminalRendererTest : public ::testing::Test {
 protected:
  // Loads a terminal type; a type made for the test is compiled into a
  // directory of the test's own.
  TerminalCapabilities Load(const std::string& type, const std::string& source = "") {
    if (!source.empty()) {
      const std::string file = dir_.path() + "/entry.ti";
      std::ofstream(file) << source;
      const std::string command = "tic -x -o '" + dir_.path() + "/terminfo' '" + file + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      setenv("TERMINFO", (dir_.path() + "/terminfo").c_str(), 1);
    }
    TerminalCapabilities caps;
    EXPECT_TRUE(TerminalCapabilities::Load(type, caps)) << type;
    unsetenv("TERMINFO");
    return caps;
  }

  TempDir dir_;
  MemoryConsole screen_;
};

TEST_F(TerminalRendererTest, EveryColourPairShowsWithTheColoursTheTerminalHas) {
  const struct {
    const char* type;
    const char* source;  // a terminfo entry to compile, when not installed
    int colours;
  } terminals[] = {
      {"linux", "", 8},
      {"screen", "", 8},
      {"xterm", "", 8},
      {"expcodes-16",
       "expcodes-16|16 colours and 256 pairs,\n\tcolors#16, pairs#256, use=tmux-256color,\n", 16},
      {"xterm-256color", "", 16},
  };
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.type);
    const TerminalCapabilities caps = Load(terminal.type, terminal.source);
    ASSERT_EQ(caps.colours, terminal.colours);
    FillWithEveryAttribute(screen_);
    TerminalRenderer renderer(caps);
    TerminalModel shown;
    shown.Run(renderer.Render(screen_, 25, 80));
    for (int attr = 0; attr < 256; ++attr) {
      EXPECT_EQ(shown.RenditionAt(attr / 80, attr % 80), ExpectedSgr(attr, terminal.colours))
          << "attribute " << std::hex << attr;
    }
  }
}

TEST_F(TerminalRendererTest, ATypedCharacterCostsItsGlyphOnly) {
  TerminalRenderer renderer(Load("xterm"));
  screen_.SetAttribute(0x07);
  screen_.Clear();
  screen_.MoveCursor(10, 20);
  screen_.SetAttribute(0x70);
  screen_.Write("     ");
  screen_.MoveCursor(10, 20);
  renderer.Render(screen_, 25, 80);

  // The first character sets the field's colours once; the cursor already
  // stands where it goes and moves on with it.
  screen_.MoveCursor(10, 20);
  screen_.Write("a");
  EXPECT_EQ(renderer.Render(screen_, 25, 80), "\x1b[30m\x1b[47ma");
  screen_.Write("b");
  EXPECT_EQ(renderer.Render(screen_, 25, 80), "b");
  screen_.Write("\x82");  // é
  EXPECT_EQ(renderer.Render(screen_, 25, 80), "\xc3\xa9");
  // Nothing changed: nothing written.
  EXPECT_EQ(renderer.Render(screen_, 25, 80), "");
  // The cursor moved back: only the move.
  screen_.MoveCursor(10, 20);
  EXPECT_EQ(renderer.Render(screen_, 25, 80), "\x1b[10;20H");
}

TEST_F(TerminalRendererTest, TheLastCellIsLeftAloneWhereWritingItWouldScroll) {
  TerminalCapabilities caps = Load("xterm");
  caps.newlineGlitch = false;
  TerminalRenderer renderer(caps);
  screen_.SetCursorShape(CursorShape::kHidden);
  renderer.Render(screen_, 25, 80);
  screen_.PutCell(25, 80, Cell{'Z', 0x07});
  screen_.PutCell(25, 79, Cell{'Y', 0x07});
  EXPECT_EQ(renderer.Render(screen_, 25, 80), "\x1b[25;79HY");
  // On a larger terminal the cell is an ordinary one.
  screen_.PutCell(25, 80, Cell{'X', 0x07});
  EXPECT_EQ(renderer.Render(screen_, 26, 80), "X");
}

// The rows 1 and 2 of a screen of a frame's top, and letters, the euro
// sign and an arrow, as a terminal in each locale is sent them: never a
// byte it would show as another character.
TEST_F(TerminalRendererTest, ALocaleWithoutUtf8GetsItsOwnBytesAndLineDrawing) {
  const TerminalCapabilities caps = Load("xterm");  // acsc, smacs \E(0, rmacs \E(B
  const struct {
    const char* name;
    TerminalCharset charset;
    std::u32string lacking;
    std::string frame, text;
  } cases[] = {
      {"UTF-8", TerminalCharset::kUtf8, U"", "╔═╗", "é€Ç◄"},
      {"UTF-8, a font without the arrows", TerminalCharset::kUtf8, U"◄►", "╔═╗", "é€Ç<"},
      {"ISO-8859-1", TerminalCharset::kLatin1, U"", "\x1b(0lqk\x1b(B", "\xe9" "E\xc7<"},
      {"ISO-8859-15", TerminalCharset::kLatin9, U"", "\x1b(0lqk\x1b(B", "\xe9\xa4\xc7<"},
      {"C (ASCII)", TerminalCharset::kAscii, U"", "\x1b(0lqk\x1b(B", "eEC<"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer(caps);
    renderer.SetGlyphs(GlyphEncoder(c.charset, caps.acsc, c.lacking));
    screen_.SetAttribute(0x07);
    screen_.Clear();
    screen_.SetCursorShape(CursorShape::kHidden);
    screen_.Write("\xc9\xcd\xbb");
    screen_.MoveCursor(2, 1);
    screen_.Write("\x82\xd5\x80\x11");
    const std::string out = renderer.Render(screen_, 25, 80);
    EXPECT_NE(out.find("\x1b[40m" + c.frame + " "), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[2;1H" + c.text + " "), std::string::npos) << out;
  }
}

TEST(TerminalGlyphs, StandInsForWhatALocaleCannotShow) {
  const GlyphEncoder ascii(TerminalCharset::kAscii, "", U"");
  // Without line drawing, frames are + - = |.
  EXPECT_EQ(ascii.Text("\xda\xc4\xbf\xb3\xc9\xcd\xbb\xba\xdb"), "+-+|+=+|#");
  EXPECT_EQ(ascii.Text("Descripci\xa2 \x87 \x10\x1e\x1f"), "Descripcio c >^v");
  EXPECT_EQ(CharsetOfCodeset("UTF-8"), TerminalCharset::kUtf8);
  EXPECT_EQ(CharsetOfCodeset("ISO-8859-15"), TerminalCharset::kLatin9);
  EXPECT_EQ(CharsetOfCodeset("ANSI_X3.4-1968"), TerminalCharset::kAscii);
  EXPECT_EQ(GlyphsLacking(TerminalKind::kRxvt), U"◄►");
  EXPECT_EQ(GlyphsLacking(TerminalKind::kXterm), U"");
}

}  // namespace
