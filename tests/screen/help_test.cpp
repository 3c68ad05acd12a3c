#include "screen/help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/key_codes.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/ini_file.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/screen_grid.h"
#include "support/test_host.h"

namespace {

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.runMode = "DOS";
    session.workDir = work_.suiteDir();
    session.colorPalette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {14, 1}}};
    std::filesystem::create_directory(root_.File("AJUDA"));
    ASSERT_EQ(::chdir(root_.path().c_str()), 0);
    screen_.SetAttribute(0x07);
    screen_.Clear();
    screen_.MoveCursor(1, 1);
    screen_.Write("the form underneath");
    SetColor("n");
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
  }

  // A help file of the given lines, each padded to an 80-byte record.
  void WriteHelp(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (std::string line : lines) {
      line.resize(78, ' ');
      bytes += line + "\r\n";
    }
    WriteFileBytes(root_.File("AJUDA/" + name + ".HLP"), bytes);
  }
  void WriteNumberedHelp(const std::string& name, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(name + " line " + std::to_string(i));
    WriteHelp(name, lines);
  }

  // The first and last line shown in the viewer's text area (screen rows 5
  // to 21), read back from the screen.
  std::pair<std::string, std::string> Shown() const {
    auto text = [this](int row) {
      std::string line = screen_.RowText(row).substr(2, 76);
      line.erase(line.find_last_not_of(' ') + 1);
      return line;
    };
    return {text(5), text(21)};
  }

  std::filesystem::path saved_ = std::filesystem::current_path();
  TempDir root_;
  TempDir work_;
  ScopedProgramState programState_;
  ScopedHost host_;
  MemoryConsole& screen_ = host_.console;
};

TEST_F(HelpTest, PagesThroughALongFile) {
  WriteNumberedHelp("EXPCODES", 40);
  auto page = [](int first, int last) {
    return std::pair<std::string, std::string>{"EXPCODES line " + std::to_string(first),
                                               "EXPCODES line " + std::to_string(last)};
  };
  const struct {
    int key;
    std::pair<std::string, std::string> shown;
  } steps[] = {
      {0, page(1, 17)},         {kKeyUp, page(1, 17)},    {kKeyPgUp, page(1, 17)},
      {kKeyHome, page(1, 17)},  {kKeyPgDn, page(18, 34)}, {kKeyPgDn, page(24, 40)},
      {kKeyDown, page(24, 40)}, {kKeyPgDn, page(24, 40)}, {kKeyEnd, page(24, 40)},
      {kKeyPgUp, page(8, 24)},  {kKeyPgUp, page(1, 17)},  {kKeyEnd, page(24, 40)},
      {kKeyHome, page(1, 17)},  {kKeyPgDn, page(18, 34)}, {kKeyPgUp, page(2, 18)},
      {kKeyDown, page(3, 19)},  {kKeyUp, page(2, 18)},    {kKeyUp, page(1, 17)},
      {kKeyUp, page(1, 17)},    {'x', page(1, 17)},
  };
  std::size_t step = 0;
  // Each key is checked when the viewer asks for the next one.
  SetHelpKeyReader([&]() -> int {
    EXPECT_EQ(Shown(), steps[step].shown) << "after step " << step;
    if (++step == std::size(steps)) return kKeyEsc;
    return steps[step].key;
  });
  ShowHelp("EXPCODES");
  SetHelpKeyReader(nullptr);
  EXPECT_EQ(step, std::size(steps));
}

TEST_F(HelpTest, ViewerLeavesTheScreenAndColourAsTheyWere) {
  WriteNumberedHelp("EXPCODES", 3);
  const std::vector<Cell> before = AllCells(screen_);
  SetHelpKeyReader([&, first = true]() mutable {
    if (!first) return kKeyEsc;
    first = false;
    EXPECT_EQ(TextGrid(screen_, 4, 1, 4, 80)[0], "╔" + Repeat("═", 78) + "╗");
    EXPECT_EQ(screen_.ReadCell(4, 1).attr, 0x0F);  // the frame in "h"
    EXPECT_EQ(screen_.ReadCell(5, 3).attr, 0x07);  // the text in "n"
    EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"EXPCODES line 1", ""}));
    EXPECT_EQ(screen_.RowText(8).substr(1, 78), std::string(78, ' '));  // past the end: blank
    return kKeyPgDn;
  });
  ShowHelp("EXPCODES");
  SetHelpKeyReader(nullptr);
  EXPECT_EQ(AllCells(screen_), before);
  EXPECT_EQ(currentColorStyle, 1);
  EXPECT_EQ(ColorStack, "");
  EXPECT_EQ(CurrentWindow.depth, 0);
}

TEST_F(HelpTest, FirstPageKeepsTheFramesFillWhereNoLineIsWritten) {
  // "h" and "n" differ in background, so a cell blanked in "n" shows.
  session.colorPalette = {{{14, 1}, {7, 0}, {0, 7}, {0, 7}, {14, 1}}};
  const std::map<unsigned char, char> legend = {{0x1E, 'h'}, {0x07, 'n'}};
  // The text area's first column, a line's first character, the column past
  // its 76 characters.
  auto styles = [&] {
    return AttrGrid(screen_, 5, 2, 5, 3, legend)[0] + AttrGrid(screen_, 5, 79, 5, 79, legend)[0];
  };
  WriteNumberedHelp("EXPCODES", 18);
  std::vector<std::string> seen;
  SetHelpKeyReader([&]() -> int {
    seen.push_back(styles());
    return seen.size() == 1 ? kKeyPgDn : kKeyEsc;
  });
  ShowHelp("EXPCODES");
  // Paging blanks the area in "n" first.
  EXPECT_EQ(seen, (std::vector<std::string>{"hnh", "nnn"}));

  // Rows past the end of a short file keep the fill too.
  WriteHelp("SHORT", {"x"});
  SetHelpKeyReader([&]() -> int {
    EXPECT_EQ(AttrGrid(screen_, 6, 2, 21, 79, legend),
              std::vector<std::string>(16, std::string(78, 'h')));
    return kKeyEsc;
  });
  ShowHelp("SHORT");
  SetHelpKeyReader(nullptr);
}

TEST_F(HelpTest, MissingFileShowsBlankRows) {
  screen_.PushKey(kKeyDown);
  screen_.PushKey(kKeyEnd);
  screen_.PushKey(kKeyEsc);
  SetHelpKeyReader([&]() -> int {
    EXPECT_EQ(TextGrid(screen_, 5, 2, 21, 79), std::vector<std::string>(17, std::string(78, ' ')));
    InputEvent event;
    EXPECT_TRUE(screen_.PollEvent(event));
    return event.key;
  });
  ShowHelp("NOHELP");
  SetHelpKeyReader(nullptr);
  EXPECT_EQ(screen_.RowText(1).substr(0, 19), "the form underneath");
}

TEST_F(HelpTest, MarkupSwitchesColoursAndTakesNoRoom) {
  // Styles: h 0x0F, n 0x07, r 0x70, u 0x1E.
  WriteHelp("EXPCODES", {"A\x1E"
                         "B\x1E"
                         "C",
                         "\x1F"
                         "U\x1E"
                         "U\x1E\x1F"
                         "x\x10"
                         "R\x10"
                         "n",
                         "\x10\x10" + std::string(76, 'w')});
  SetHelpKeyReader([&]() {
    EXPECT_EQ(screen_.RowText(5).substr(2, 4), "ABC ");
    EXPECT_EQ(AttrGrid(screen_, 5, 3, 6, 8, {{0x0F, 'h'}, {0x07, 'n'}, {0x70, 'r'}, {0x1E, 'u'}}),
              (std::vector<std::string>{"nhnnnn", "uunrnn"}));
    EXPECT_EQ(screen_.RowText(6).substr(2, 6), "UUxRn ");
    // At most 76 characters of a line with markup are shown: not its CR LF.
    EXPECT_EQ(screen_.RowText(7).substr(2, 77), std::string(76, 'w') + " ");
    return kKeyEsc;
  });
  ShowHelp("EXPCODES");
  SetHelpKeyReader(nullptr);
}

TEST_F(HelpTest, F1OpensTheMenuHelpOnTopButNotFromItself) {
  WriteNumberedHelp("EXPCODES", 20);
  WriteNumberedHelp("MAINMENU", 20);
  std::vector<std::string> seen;
  int keys = 0;
  SetHelpKeyReader([&]() -> int {
    seen.push_back(Shown().first);
    const int script[] = {kKeyPgDn, kKeyF1, kKeyF1, kKeyEsc, kKeyEsc};
    return script[keys++];
  });
  ShowHelp("EXPCODES");
  SetHelpKeyReader(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"EXPCODES line 1", "EXPCODES line 4", "MAINMENU line 1",
                                            "MAINMENU line 1", "EXPCODES line 4"}));
}

// A topic that is not a plain file name never reaches a file outside AJUDA:
// the viewer shows no lines, and the launcher is not started.
TEST_F(HelpTest, TopicsThatAreNoPlainFileNameShowNoForeignFile) {
  WriteHelp("SECRET", {"secret line"});
  std::filesystem::create_directory(root_.File("AJUDA/SUB"));
  WriteHelp("SUB/INNER", {"inner line"});
  WriteFileBytes(root_.File("OUTSIDE.HLP"), "outside line");
  const std::string topics[] = {"../OUTSIDE",
                                "..\\OUTSIDE",
                                root_.File("OUTSIDE"),
                                "SUB\\INNER",
                                "SUB/INNER",
                                "C:SECRET",
                                std::string("SECRET\0../OUTSIDE", 17),
                                "SEC\x01RET",
                                "..",
                                ""};
  for (const std::string& topic : topics) {
    std::string seen;
    SetHelpKeyReader([&] {
      for (int row = 5; row <= 21; ++row) seen += screen_.RowText(row);
      return kKeyEsc;
    });
    ShowHelp(topic);
    EXPECT_EQ(seen.find("line"), std::string::npos) << topic;
    session.runMode = "WIN";
    ShowHelp(topic);
    session.runMode = "DOS";
  }
  SetHelpKeyReader(nullptr);
  EXPECT_TRUE(host_.processes.runs.empty());
}

TEST_F(HelpTest, WindowsSessionStartsTheLauncherAndWaits) {
  session.runMode = "WIN";
  host_.environment.values["COMSPEC"] = "C:\\WINDOWS\\CMD.EXE";
  const std::vector<Cell> before = AllCells(screen_);
  ShowHelp("EXPCODES");
  EXPECT_EQ(host_.processes.runs,
            (std::vector<std::vector<std::string>>{
                {"C:\\WINDOWS\\CMD.EXE", "/C", "HLPRUN", "AJUDA\\EXPCODES.HTM"}}));
  EXPECT_EQ(AllCells(screen_), before);
}

TEST_F(HelpTest, DefaultKeyReaderPollsTheConsole) {
  WriteNumberedHelp("EXPCODES", 40);
  screen_.Push(InputEvent::Mouse(MouseAction::kRelease, 1, 10, 10));
  screen_.PushKey(kKeyPgDn);
  screen_.onIdle = [&] {
    EXPECT_EQ(Shown().first, "EXPCODES line 18");
    screen_.PushKey(kKeyEsc);
  };
  ShowHelp("EXPCODES");
  EXPECT_EQ(screen_.pending(), 0u);
}

// Every help topic the sample installation leads to has its help file: the
// menu topic F1 opens, the one a print leaves in NomMenu for the next run,
// and the main menu's (F1 inside the help).
TEST(SampleHelp, EveryTopicTheSampleNamesHasItsFile) {
  const std::string sample = std::string(EXPCODES_SOURCE_DIR) + "/sample/";
  const std::string sessio = sample + "Sessio.ini";
  for (const std::string& topic : {ReadIniValue(sessio, "Menu", "NomMenu"),
                                   ReadIniValue(sessio, "Menu", "ChnMenu"), std::string("MAINMENU")}) {
    ASSERT_FALSE(topic.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(sample + "AJUDA/" + topic + ".HLP")) << topic;
  }
}

// The sample installation's help files: whole 80-byte records, no control
// characters but the markup (a line end would show as a glyph), at most 76
// characters shown before the padding, every colour switched back off at the
// end of its line.
TEST(SampleHelp, FilesAreWholeRecordsWithBalancedMarkup) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(EXPCODES_SOURCE_DIR) + "/sample/AJUDA")) {
    if (entry.path().extension() != ".HLP") continue;
    const std::string name = entry.path().filename();
    const std::string bytes = ReadFileBytes(entry.path());
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_EQ(bytes.size() % 80, 0u) << name;
    for (std::size_t at = 0; at < bytes.size(); at += 80) {
      std::string text = bytes.substr(at, 80);
      text.erase(text.find_last_not_of(' ') + 1);  // padding is never shown
      int shown = 0, toggles[3] = {0, 0, 0};
      for (char ch : text) {
        if (ch == 30) {
          ++toggles[0];
        } else if (ch == 31) {
          ++toggles[1];
        } else if (ch == 16) {
          ++toggles[2];
        } else {
          EXPECT_GE(static_cast<unsigned char>(ch), 32) << name << " line " << at / 80 + 1;
          ++shown;
        }
      }
      EXPECT_LE(shown, 76) << name << " line " << at / 80 + 1;
      for (int count : toggles) EXPECT_EQ(count % 2, 0) << name << " line " << at / 80 + 1;
    }
  }
}

}  // namespace
