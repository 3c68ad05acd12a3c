/*
 * Tests the pop-up calculator strip and the tape file it keeps between openings. Each fixture test
 * covers the console in dots of one attribute, queues keys, and uses the console's idle hook to
 * grab the screen whenever the calculator waits for a key. It then compares 26-column slices of
 * those screens with expected framed strips. File tests go through CalculatorFileText,
 * ParseCalculatorFile, SaveCalculatorState and LoadCalculatorState, checking exact round trips,
 * value-by-value fallback on damaged input, the 0600 mode, refusal of symbolic links and
 * replacement that survives failing host calls. The last tests install the calculator and calendar
 * hooks so that each pop-up opens inside the other and types its result into it.
 */
#include "editing/calculator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include "editing/calculator_file.h"
#include "editing/calendar.h"
#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "platform/work_file.h"
#include "printing/date_text.h"
#include "printing/number_format.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/screen_grid.h"
#include "support/test_host.h"

namespace {

constexpr unsigned char kBackground = 0x1F;  // what the strip covers
constexpr unsigned char kNormal = 0x07;      // the calculator's colour

// Each box character is one column, so 24 dashes between two corners make a frame 26 columns wide,
// the width StripOf cuts and kBlankRow holds.
const std::string kTop = "┌" + Repeat("─", 24) + "┐";
const std::string kMiddle = "├" + Repeat("─", 24) + "┤";
const std::string kBottom = "└" + Repeat("─", 24) + "┘";
const std::string kBlankRow(26, '.');

// Going through unsigned char keeps bytes above 127 as key codes 128 to 255 instead of negative
// ints.
std::vector<int> Keys(const std::string& typed) {
  std::vector<int> keys;
  for (char ch : typed) keys.push_back(static_cast<unsigned char>(ch));
  return keys;
}

// The expected strip: blank rows (what lies under it) down to the tape.
std::vector<std::string> Strip(std::vector<std::string> fromTop) {
  // The screen has 25 rows and the strip sits against the bottom one, so fromTop must have at most
  // 25 rows. For example, a three-row strip (top, one line, bottom) gets 22 blank rows above it.
  std::vector<std::string> rows(25 - fromTop.size(), kBlankRow);
  rows.insert(rows.end(), fromTop.begin(), fromTop.end());
  return rows;
}

// The calculator file of a state, line by line, for readable expectations.
std::string FileLines(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last included, ends in CR LF, which is how the tape file is expected to be
  // written.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.workDir = work_.suiteDir();
    session.terminalDir = terminal_.suiteDir();
    // Five colour pairs make up the palette the calculator draws with; the tests only need the
    // normal one to come out as attribute 0x07.
    session.colorPalette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}}};
    // With these separators the expected strips show 1234.5 as 1.234'5 and 2469 as 2.469.
    numberSeparators = {'\'', '.'};
    console_.SetAttribute(kBackground);
    // Every cell gets a dot in the background attribute, so RestIsBlank and AllCells notice any
    // cell the calculator draws on or fails to put back.
    for (int row = 1; row <= 25; ++row) {
      console_.MoveCursor(row, 1);
      console_.Write(std::string(80, '.'));
    }
    // The cursor position, shape and colour are set away from their defaults so the closing tests
    // can check that all three come back.
    console_.MoveCursor(5, 7);
    console_.SetCursorShape(CursorShape::kInsert);
    SetColor("h");
  }

  // Runs the calculator: each group of keys is typed, then the screen is
  // taken while the calculator waits for the next key; Esc or F (the last
  // group) ends it.
  std::string RunCalculator(const std::vector<std::vector<int>>& groups) {
    // Group 0 is queued before ShowCalculator starts, so screens_[k] is the screen after group k
    // was read. For example, {{}, Keys("7"), {kKeyEsc}} gives the empty opening strip as
    // screens_[0] and the strip with 7 as screens_[1].
    std::size_t next = 0;
    auto pushNext = [&] {
      for (int key : groups[next]) console_.PushKey(static_cast<std::uint16_t>(key));
      ++next;
    };
    // An ASSERT failing inside the lambda only returns from the lambda, so the test records the
    // failure but the calculator is not fed any further keys.
    console_.onIdle = [&] {
      screens_.push_back(TextGrid(console_, 1, 1, 25, 80));
      ASSERT_LT(next, groups.size()) << "the calculator waits after its last key";
      pushNext();
    };
    pushNext();
    const std::string result = ShowCalculator();
    // The hook captures locals of this call by reference, so it is cleared before they go out of
    // scope.
    console_.onIdle = nullptr;
    return result;
  }

  // Columns left..left + 25 of the screen taken after group k.
  std::vector<std::string> StripOf(std::size_t k, int left) const {
    std::vector<std::string> rows;
    for (const std::string& row : screens_.at(k)) rows.push_back(Utf8Columns(row, left, 26));
    return rows;
  }
  // The rest of the screen is what was under the strip.
  bool RestIsBlank(std::size_t k, int left) const {
    for (const std::string& row : screens_.at(k)) {
      const std::string before = Utf8Columns(row, 1, left - 1);
      const std::string after = Utf8Columns(row, left + 26, 80 - left - 25);
      if (before != std::string(before.size(), '.') || after != std::string(after.size(), '.'))
        return false;
    }
    return true;
  }

  // The lead byte gives the sequence length: 0xF0 and up is four bytes, 0xE0 and up three, 0xC0
  // and up two, anything else one. Each sequence counts as one 1-based column. For example, "┌" is
  // three bytes but one column.
  static std::string Utf8Columns(const std::string& row, int first, int count) {
    // Characters, not bytes: frames are three bytes in UTF-8.
    std::string out;
    int column = 0;
    for (std::size_t i = 0; i < row.size();) {
      std::size_t length = 1;
      const auto byte = static_cast<unsigned char>(row[i]);
      if (byte >= 0xF0)
        length = 4;
      else if (byte >= 0xE0)
        length = 3;
      else if (byte >= 0xC0)
        length = 2;
      ++column;
      if (column >= first && column < first + count) out += row.substr(i, length);
      i += length;
    }
    return out;
  }

  std::string CalculatorFile() const { return terminal_.File("ZEKCALC.TMP"); }
  // Counts every entry in the terminal directory, so a leftover temporary copy beside the tape
  // file shows up as a second entry.
  std::size_t TerminalDirFiles() const {
    const std::filesystem::directory_iterator files(terminal_.path());
    return static_cast<std::size_t>(std::distance(begin(files), end(files)));
  }

  TempDir work_;
  TempDir terminal_;
  ScopedProgramState programState_;
  ScopedHost host_;
  // Binds to the host's console, so it must be declared after host_, which is built first.
  MemoryConsole& console_ = host_.console;
  // One grabbed 25x80 text grid per wait of the calculator, in order.
  std::vector<std::vector<std::string>> screens_;
};

TEST_F(CalculatorTest, StripWithoutTapeWithSomeLinesAndWithAll22) {
  std::vector<int> all;
  for (int i = 0; i < 22; ++i) all.push_back('1'), all.push_back('+');
  // Twenty-two "1+" pairs fill every tape line. Esc closes the calculator after the last grab.
  const std::string result = RunCalculator({{}, Keys("1234.5*2="), Keys("CC"), all, {kKeyEsc}});
  EXPECT_EQ(result, "");

  EXPECT_EQ(StripOf(0, 1), Strip({kTop, "│                     0  │", kBottom}));
  EXPECT_EQ(StripOf(1, 1),
            Strip({kTop, "│               1.234'5 *│", "│                     2 =│",
                   "│                 2.469  │", kMiddle, "│                 2.469  │", kBottom}));
  // C twice: cleared, then the tape hidden and the screen under it back.
  EXPECT_EQ(StripOf(2, 1), Strip({kTop, "│                     0  │", kBottom}));
  // With all 22 tape lines, the tape, divider, total and bottom frame take the whole 25 rows, so
  // the top frame has no room and full starts with a tape line.
  std::vector<std::string> full(22, "│                     1 +│");
  full.push_back(kMiddle);
  full.push_back("│                    22  │");
  full.push_back(kBottom);
  EXPECT_EQ(StripOf(3, 1), full);
  for (std::size_t k = 0; k < screens_.size(); ++k) EXPECT_TRUE(RestIsBlank(k, 1)) << k;
}

TEST_F(CalculatorTest, StripSlidesToTheOtherEdgeAndBack) {
  RunCalculator({Keys("7+"), {kKeyLeft}, {kKeyRight}, {kKeyRight}, {kKeyEsc}});
  const std::vector<std::string> strip =
      Strip({kTop, "│                     7 +│", kMiddle, "│                     7  │", kBottom});
  EXPECT_EQ(StripOf(0, 1), strip);
  // Left at column 1 wraps to the far edge, at 55, rather than going off the screen.
  EXPECT_EQ(StripOf(1, 55), strip);  // Left from column 1: columns 55-80
  EXPECT_TRUE(RestIsBlank(1, 55));
  EXPECT_EQ(StripOf(2, 1), strip);  // Right from there: back at 1
  EXPECT_TRUE(RestIsBlank(2, 1));
  // A second Right moves the strip one column, from 1 to 2.
  EXPECT_EQ(StripOf(3, 2), strip);
  EXPECT_TRUE(RestIsBlank(3, 2));
}

TEST_F(CalculatorTest, DrawsInTheNormalColourAndPutsEverythingBack) {
  // The whole screen is taken before opening and compared after closing, cell by cell with
  // attributes.
  const std::vector<Cell> before = AllCells(console_);
  SetEditKeys("+ea", "d,1b");  // as the form does around a field
  SetEditKeys("a", "4800");
  const std::vector<EditKeyPair> fieldKeys = EditKeySet;
  // Any content does here: it is only compared afterwards to show the calculator leaves the stack
  // as it found it.
  ColorStack = "\x02";
  const std::int16_t style = currentColorStyle;

  // F ends the calculator here, as Esc does elsewhere.
  RunCalculator({Keys("5+"), Keys("F")});
  EXPECT_EQ(AllCells(console_), before);
  EXPECT_EQ(console_.CursorRow(), 5);
  EXPECT_EQ(console_.CursorColumn(), 7);
  EXPECT_EQ(console_.cursorShape(), CursorShape::kInsert);
  EXPECT_EQ(currentColorStyle, style);
  EXPECT_EQ(ColorStack, "\x02");
  EXPECT_EQ(CurrentWindow.depth, 0);
  EXPECT_EQ(EditKeySet, fieldKeys);  // the field goes on with its own keys
  SetEditKeys("-", "");
  EXPECT_TRUE(EditKeySet.empty());  // and the form's saved set is still saved
  // No window save file is left behind in the work directory.
  EXPECT_FALSE(FileExists(work_.File("WinPush.tmp")));
}

TEST_F(CalculatorTest, StripCellsAreInTheNormalColour) {
  console_.onIdle = [&] {
    const std::map<unsigned char, char> legend{{kBackground, '.'}, {kNormal, 'n'}};
    // Rows 20 to 25 and columns 1 to 27 frame the five-row strip that "9+" gives (rows 21 to 25,
    // columns 1 to 26), with one row above and one column beside it that must keep the background.
    const std::vector<std::string> attrs = AttrGrid(console_, 20, 1, 25, 27, legend);
    EXPECT_EQ(attrs, (std::vector<std::string>{
                         std::string(27, '.'),
                         std::string(26, 'n') + ".",
                         std::string(26, 'n') + ".",
                         std::string(26, 'n') + ".",
                         std::string(26, 'n') + ".",
                         std::string(26, 'n') + ".",
                     }));
    // Esc is queued at the first wait, so the check runs once, on the opened strip.
    console_.PushKey(kKeyEsc);
  };
  console_.PushText("9+");
  ShowCalculator();
}

TEST_F(CalculatorTest, FileIsWrittenReadBackAndContinuedAcrossOpenings) {
  // Enter acts as =, and the result comes back as the value times 100 with no point: 120 gives
  // "12000".
  EXPECT_EQ(RunCalculator({Keys("100+50-30\r"), Keys("F")}), "12000");
  // First line: windowLeft, firstTapeRow, entry, total. Second: three flags and the decimals.
  // Third: the last key and the pending operator, quoted. Then the 22 tape lines, newest last.
  // firstTapeRow is 23 less the lines in use: four lines give 19.
  std::vector<std::string> lines = {"1,19,120,120", "0,0,0,0", "\"F\",\"\""};
  // The 18 unused tape slots come first, each holding a blank operator.
  for (int k = 1; k <= 18; ++k) lines.push_back("0,0,0,\" \"");
  lines.insert(lines.end(), {"100,0,0,\"+\"", "50,0,0,\"-\"", "30,0,0,\"=\"", "120,0,0,\" \""});
  EXPECT_EQ(ReadFileBytes(CalculatorFile()), FileLines(lines));
  struct stat st {};
  ASSERT_EQ(::stat(CalculatorFile().c_str(), &st), 0);
  // Only the owner may read or write the tape file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Esc keeps the tape and the totals.
  screens_.clear();
  EXPECT_EQ(RunCalculator({{}, {kKeyLeft}, {kKeyEsc}}), "");
  const std::vector<std::string> strip =
      Strip({kTop, "│                   100 +│", "│                    50 -│",
             "│                    30 =│", "│                   120  │", kMiddle,
             "│                   120  │", kBottom});
  EXPECT_EQ(StripOf(0, 1), strip);
  // The strip moved with Left keeps its tape, drawn the same at columns 55 to 80.
  EXPECT_EQ(StripOf(1, 55), strip);

  // The next opening is where the strip was left, and goes on calculating.
  screens_.clear();
  // The new opening continues from the saved total: 120 + 5.5 = 125.5, which comes back as
  // "12550".
  EXPECT_EQ(RunCalculator({Keys("+5.5="), Keys("f")}), "12550");
  EXPECT_EQ(StripOf(0, 55).back(), kBottom);
  EXPECT_TRUE(RestIsBlank(0, 55));
  const CalculatorState saved = LoadCalculatorState();
  EXPECT_EQ(saved.windowLeft, 55);
  // Seven tape lines are now in use, so 23 - 7 gives 16.
  EXPECT_EQ(saved.firstTapeRow, 16);
  EXPECT_DOUBLE_EQ(saved.total, 125.5);
  // The last tape line holds the total with a blank operator.
  EXPECT_EQ(saved.tape.back(), (TapeLine{125.5, true, 1, ' '}));
}

// A missing tape file is made, empty and for this user alone, as the
// calculator opens: it is there while the calculator waits for its first key.
TEST_F(CalculatorTest, MissingFileIsMadeEmptyAsTheCalculatorOpens) {
  ASSERT_FALSE(FileExists(CalculatorFile()));
  std::string seen = "(not waited)";
  console_.onIdle = [&] {
    if (seen == "(not waited)")
      seen = FileExists(CalculatorFile()) ? ReadFileBytes(CalculatorFile()) : "(missing)";
    console_.PushKey(kKeyEsc);
  };
  EXPECT_EQ(ShowCalculator(), "");
  console_.onIdle = nullptr;
  EXPECT_EQ(seen, "");
  struct stat st {};
  ASSERT_EQ(::stat(CalculatorFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// With no terminal directory the tape is the work directory's, not one file
// in the current directory (the root every operator shares).
TEST_F(CalculatorTest, WithoutATerminalDirectoryTheTapeIsKeptInTheWorkDirectory) {
  session.terminalDir.clear();
  const std::filesystem::path root = std::filesystem::current_path();
  // With the current directory inside terminal_, a tape written to the current directory would
  // show up in TerminalDirFiles.
  std::filesystem::current_path(terminal_.path());
  EXPECT_EQ(RunCalculator({Keys("8+"), Keys("F")}), "800");
  EXPECT_EQ(TerminalDirFiles(), 0u);
  EXPECT_EQ(ParseCalculatorFile(ReadFileBytes(work_.File("ZEKCALC.TMP"))).tape.back(),
            (TapeLine{8, false, 0, '+'}));
  // Only F is typed, so "800" can only come from the total saved in the work directory's file.
  EXPECT_EQ(RunCalculator({Keys("F")}), "800");  // read back from there
  // EXPECT failures do not return, so the current directory is always put back.
  std::filesystem::current_path(root);
}

TEST_F(CalculatorTest, WrittenStatesReadBackExactly) {
  CalculatorState state;
  state.windowLeft = 33;
  state.firstTapeRow = 2;
  // Needs 17 significant digits to read back as the same double.
  state.entry = 0.1 + 0.2;  // not a short decimal
  state.total = -1e300;
  state.cleared = false;
  state.typing = true;
  state.hasPoint = true;
  state.decimals = 17;
  // A key name with an embedded NUL, so the text form must keep both bytes.
  state.lastKey = std::string("\0!", 2);  // Alt+F
  state.pendingOperator = "/";
  for (int k = 0; k < kTapeLines; ++k) {
    // Powers of two down to 2^-840, still normal doubles, with alternating signs. Every third flag
    // is set, and the operator cycles through all eight characters, the blank included.
    state.tape[static_cast<std::size_t>(k)] = {std::ldexp(1.0, -k * 40) * (k % 2 ? -1 : 1),
                                               k % 3 == 0, static_cast<std::int16_t>(k),
                                               "+-*/%R= "[k % 8]};
  }
  EXPECT_EQ(ParseCalculatorFile(CalculatorFileText(state)), state);
  // A default state must also survive the trip unchanged.
  EXPECT_EQ(ParseCalculatorFile(CalculatorFileText(CalculatorState{})), CalculatorState{});
}

// Each case starts from a default CalculatorState, and expect changes only the fields that must
// take the file's value. Every rejected value keeps its default while the values around it still
// load.
TEST(CalculatorFile, DamagedFilesFallBackValueByValue) {
  const std::string goodTape = "7,0,0,\"+\"\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(CalculatorState&)> expect;  // changes from the start values
  };
  const std::vector<Case> cases = {
      {"empty", "", [](CalculatorState&) {}},
      {"lines end in LF alone", "9,3,1.5,2\n-1,-1,-1,1\n\"5\",\"-\"\n",
       [](CalculatorState& s) {
         s.windowLeft = 9;
         s.firstTapeRow = 3;
         s.entry = 1.5;
         s.total = 2;
         s.typing = s.hasPoint = true;
         s.decimals = 1;
         s.lastKey = "5";
         s.pendingOperator = "-";
       }},
      {"the suite's other forms of numbers", "1,23,.5,-1.25D+02\r\n0,0,0,0\r\n",
       [](CalculatorState& s) {
         s.entry = 0.5;
         s.total = -125;
         // A second line that parses sets the first flag from 0 to false; by default it is true.
         s.cleared = false;
       }},
      {"windowLeft and firstTapeRow out of range", "56,0,3,4\r\n",
       [](CalculatorState& s) {
         s.entry = 3;
         s.total = 4;
       }},
      {"windowLeft 0, firstTapeRow 24", "0,24\r\n", [](CalculatorState&) {}},
      {"not numbers", "a,1e,-,+\r\n1,x,0, \r\n", [](CalculatorState&) {}},
      {"not whole", "1.5,2.5\r\n", [](CalculatorState&) {}},
      {"nan and infinity", "1,23,nan,inf\r\n0,0,0,0\r\n\"\",\"\"\r\n1e999,0,0,\"+\"\r\n",
       [](CalculatorState& s) {
         s.cleared = false;
         // The 1e999 overflows and is dropped, but the operator on the same tape line is kept.
         s.tape[0].op = '+';
       }},
      {"hex and blanks inside", "0x10,2 3,1 000\r\n", [](CalculatorState&) {}},
      {"negative and huge decimals", "1,23,0,0\r\n0,0,0,-1\r\n\"\",\"\"\r\n1,0,100,\"+\"\r\n",
       [](CalculatorState& s) {
         s.cleared = false;
         // -1 decimals and 100 in the tape line's third field are both rejected; 1 and '+' are
         // not.
         s.tape[0].value = 1;
         s.tape[0].op = '+';
       }},
      {"flags other than 0 and -1", "1,23,0,0\r\n1,2,-2,0\r\n", [](CalculatorState&) {}},
      {"unknown operators", "1,23,0,0\r\n0,0,0,0\r\n\"ABC\",\"R\"\r\n5,0,0,\"x\"\r\n",
       [](CalculatorState& s) {
         s.cleared = false;
         // "ABC" and "R" are rejected as last key and pending operator, and "x" as a tape
         // operator, but the tape value 5 loads.
         s.tape[0].value = 5;
       }},
      {"a comma inside quotes, a quote left open", "1,23,0,0\r\n0,0,0,0\r\n\"C,\",\"+\r\n",
       [](CalculatorState& s) {
         s.cleared = false;
         // The comma inside quotes stays part of the key, and an operator whose closing quote is
         // missing is still read.
         s.lastKey = "C,";
         s.pendingOperator = "+";
       }},
      {"more than 22 tape lines",
       [&] {
         std::string text = "1,1,0,0\r\n0,0,0,0\r\n\"\",\"\"\r\n";
         for (int k = 1; k <= 30; ++k) text += std::to_string(k) + ",0,0,\"+\"\r\n";
         return text;
       }(),
       [](CalculatorState& s) {
         s.firstTapeRow = 1;
         s.cleared = false;
         for (int k = 0; k < kTapeLines; ++k)
           s.tape[static_cast<std::size_t>(k)] = {k + 1.0, false, 0, '+'};
       }},
      {"fewer tape lines", "1,23,0,0\r\n\r\n\r\n" + goodTape + goodTape,
       [](CalculatorState& s) {
         // Empty lines leave their fields at the defaults, and the two tape lines fill the tape
         // from the front.
         s.tape[0] = s.tape[1] = {7, false, 0, '+'};
       }},
      {"a line of a megabyte", "1,23,0,0\r\n" + std::string(1 << 20, '9') + "\r\n\"\",\"+\"\r\n",
       [](CalculatorState& s) { s.pendingOperator = "+"; }},
      {"binary", std::string("\0\xFF\r\n\r\n\"\x1b", 8),
       [](CalculatorState& s) { s.lastKey = "\x1b"; }},
  };
  for (const Case& c : cases) {
    CalculatorState expected;
    c.expect(expected);
    EXPECT_EQ(ParseCalculatorFile(c.bytes), expected) << c.name;
  }
}

TEST_F(CalculatorTest, HostileFileNeverDrawsOutsideTheStripAndIsReplacedWhole) {
  // Every value is out of range or non-finite except the flags, and one tape value has 100000
  // digits.
  std::string text = "70,-5,nan,1e400\r\n-1,0,0,32767\r\n\"\",\"\"\r\n";
  text += std::string(100000, '1') + ",0,0,\"+\"\r\n";
  WriteFileBytes(CalculatorFile(), text);
  RunCalculator({{}, Keys("2+"), {kKeyEsc}});
  // Nothing from the file shows: the strip opens empty at column 1.
  EXPECT_EQ(StripOf(0, 1), Strip({kTop, "│                     0  │", kBottom}));
  EXPECT_TRUE(RestIsBlank(0, 1));
  EXPECT_TRUE(RestIsBlank(1, 1));
  const CalculatorState saved = ParseCalculatorFile(ReadFileBytes(CalculatorFile()));
  EXPECT_EQ(saved.windowLeft, 1);
  EXPECT_EQ(saved.tape.back(), (TapeLine{2, false, 0, '+'}));
  // The new file is written from the state alone, so none of the long line is carried over.
  EXPECT_LT(ReadFileBytes(CalculatorFile()).size(), 1000u);
}

TEST_F(CalculatorTest, FileIsNeverReadOrWrittenThroughALink) {
  const std::string target = work_.File("precious");
  WriteFileBytes(target, "9,23,5,5\r\n");
  // The tape's path is made a link to a file in the work directory whose contents would load.
  ASSERT_EQ(::symlink(target.c_str(), CalculatorFile().c_str()), 0);
  EXPECT_EQ(RunCalculator({{}, Keys("3F")}), "300");
  // The link was not followed, so the strip opens empty instead of at column 9.
  EXPECT_EQ(StripOf(0, 1), Strip({kTop, "│                     0  │", kBottom}));
  EXPECT_EQ(ReadFileBytes(target), "9,23,5,5\r\n");
  struct stat st {};
  ASSERT_EQ(::lstat(CalculatorFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // left alone
  // A direct save reports the refusal as kRefusedSymbolicLink rather than writing through the
  // link.
  EXPECT_EQ(SaveCalculatorState(CalculatorState{}).code, kRefusedSymbolicLink);
}

// The closing's rewrite failing at each host call it makes, once and from
// then on: the old file stays whole and no new copy is left beside it.
TEST_F(CalculatorTest, RewriteFailingAtAnyCallKeepsTheOldFile) {
  const std::string old = CalculatorFileText(CalculatorState{});
  CalculatorState state;
  state.total = 42;
  host_.files.Watch(terminal_.path());
  // A FileError converts to false when there is no error; this clean save is used to count the
  // host calls the rewrite makes.
  ASSERT_FALSE(SaveCalculatorState(state));
  const long calls = host_.files.calls();
  for (int error : {ENOSPC, EIO}) {
    for (bool persistent : {false, true}) {
      for (long n = 1; n <= calls; ++n) {
        WriteFileBytes(CalculatorFile(), old);
        // Call n fails with the error: only once, or on every call from then on.
        host_.files.FailAt(n, error, persistent);
        const FileError result = SaveCalculatorState(state);
        host_.files.Heal();
        const std::string what = "call " + std::to_string(n) + ", error " + std::to_string(error) +
                                 (persistent ? ", persistent" : "");
        // Only a failure after the rename (the directory's sync) may pass.
        const bool replaced = ReadFileBytes(CalculatorFile()) != old;
        // The file is new exactly when the save reports no error.
        EXPECT_EQ(replaced, !result) << what;
        if (replaced) {
          EXPECT_EQ(ParseCalculatorFile(ReadFileBytes(CalculatorFile())), state) << what;
        }
        // A copy that could not even be removed goes at the program's end.
        if (!persistent) {
          EXPECT_EQ(TerminalDirFiles(), 1u) << what;
        }
        // Clears whatever a persistent failure left, so the next round starts with the tape file
        // alone.
        RemoveTemporaries();
      }
    }
  }
  EXPECT_EQ(TerminalDirFiles(), 1u);
}

TEST_F(CalculatorTest, FileThatCannotBeReplacedIsKeptAndNothingIsLeft) {
  // A directory in the file's place: the calculator starts afresh and leaves
  // the directory alone.
  ASSERT_EQ(::mkdir(CalculatorFile().c_str(), 0700), 0);
  // "4F" gives "400" even though no file could be read or replaced.
  EXPECT_EQ(RunCalculator({Keys("4F")}), "400");
  struct stat st {};
  ASSERT_EQ(::stat(CalculatorFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The single entry is the directory itself.
  EXPECT_EQ(TerminalDirFiles(), 1u) << "a new copy was left";
}

TEST_F(CalculatorTest, AltXTypesTheResultIntoTheWaitingReaderOnceAtATime) {
  // With the hook installed, ReadKey opens the calculator when it reads Alt+X.
  SetCalculatorHook(ShowCalculator);
  console_.PushKey(kKeyAltX, Modifiers{.leftAlt = true});
  console_.PushText("100+50-30\r");
  // Alt+X inside the calculator is an ordinary key there.
  console_.PushKey(kKeyAltX, Modifiers{.leftAlt = true});
  console_.PushText("F");
  console_.PushText("z");
  // ReadKey hands back the Alt+X itself after the calculator has closed. The result is then read
  // as queued keys, followed by the z that was queued before it.
  EXPECT_EQ(ReadKey(), kKeyAltX);
  std::string typed;
  for (int i = 0; i < 6; ++i) typed += static_cast<char>(ReadKey());
  EXPECT_EQ(typed, "12000z");
}

// Each pop-up opens inside the other, and each puts the other back as it
// was: the calculator's result is typed into the calendar, the calendar's
// date into the calculator.
class PopUpsTest : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    // Calendar texts are in the CAT language, opening at the working date 31/3/2024, written
    // day/month/year with '/'.
    session.language = "CAT";
    session.workingDate = PackDigits("20240331");
    dateTextSettings = {'/', "DMA"};
    SetCalculatorHook(ShowCalculator);
    SetCalendarHook(ShowCalendar);
  }

  // Runs the steps in turn each time the program waits for a key.
  void Steps(std::vector<std::function<void()>> steps) {
    steps_ = std::move(steps);
    console_.onIdle = [this] {
      ASSERT_LT(next_, steps_.size()) << "the program waits after the last step";
      steps_[next_++]();
    };
  }

  std::vector<std::function<void()>> steps_;
  std::size_t next_ = 0;
};

TEST_F(PopUpsTest, TheCalculatorOverTheCalendarTypesIntoItAndGivesItBack) {
  // windowLeft 55 puts the strip at columns 55 to 80, over the calendar at 59 to 80.
  WriteFileBytes(CalculatorFile(), "55,23,0,0\r\n");  // the strip over the calendar
  SetEditKeys("+ea", "d,1b");
  std::vector<std::string> calendar;
  Steps({
      [&] {
        calendar = TextGrid(console_, 1, 59, 24, 80);
        console_.PushKey(kKeyAltX, Modifiers{.leftAlt = true});
        console_.PushText("7");
      },
      [&] {
        // Row 24 is the strip's number row: an empty strip takes rows 23 to 25.
        EXPECT_EQ(Utf8Columns(TextGrid(console_, 24, 55, 24, 80)[0], 1, 26),
                  "│                     7  │");
        console_.PushText("F");
      },
      [&] {
        // The calendar read the 700 and goes on as it was.
        EXPECT_EQ(TextGrid(console_, 1, 59, 24, 80), calendar);
        console_.PushText("f\r");
      },
  });
  // Alt+C opens the calendar from the field. Left moves from the 31st to the 30th before the first
  // wait.
  console_.PushKey(kKeyAltC, Modifiers{.leftAlt = true});
  console_.PushKey(kKeyLeft);
  std::string text(10, ' ');
  int row = 3, column = 5, width = 0, cursor = 1, key = 0;
  EditField(row, column, width, text, cursor, key);
  // Only the date reaches the field; the 700 typed into the calendar left it as it was.
  EXPECT_EQ(text, "30/3/2024 ");
  // All three steps ran, so the program waited exactly three times.
  EXPECT_EQ(next_, 3u);
}

TEST_F(PopUpsTest, TheCalendarsDateIsTypedIntoTheCalculator) {
  console_.PushKey(kKeyAltX, Modifiers{.leftAlt = true});
  console_.PushText("1+");
  // Alt+C arrives while the calculator is reading, so the calendar opens over it.
  console_.PushKey(kKeyAltC, Modifiers{.leftAlt = true});
  // f accepts 31/3/2024 and types it into the calculator; F then closes the calculator.
  Steps({[&] { console_.PushText("f"); }, [&] { console_.PushText("F"); }});
  EXPECT_EQ(ReadKey(), kKeyAltX);
  std::string typed;
  while (!TypeAheadBuffer.empty()) typed += static_cast<char>(ReadKey());
  // 1 + 31 / 3 / 2024, the last number still being typed.
  EXPECT_EQ(typed, "202400");
  const CalculatorState saved = LoadCalculatorState();
  // Each '/' of the date acts as division, putting 31 and 3 on the tape, and 2024 is still the
  // entry.
  EXPECT_EQ(saved.tape[20], (TapeLine{31, false, 0, '/'}));
  EXPECT_EQ(saved.tape[21], (TapeLine{3, false, 0, '/'}));
  EXPECT_FALSE(CalendarOpen());
}

}  // namespace
