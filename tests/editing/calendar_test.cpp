/*
 * Tests the calendar pop-up drawn at rows 1 to 24, columns 59 to 80. It shows a year over the
 * frame and three months a screen, Monday first, with headings and month names in the session's
 * language. The fixture clears the screen in the attribute kUnder, then queues keys and uses the
 * console's idle hook to grab the window while the calendar waits. The tests cover moving the day
 * with keys, the keys that accept or cancel, the fallback to the host clock's date, restoring the
 * screen, colour, cursor and edit keys on closing, and opening from EditField with Alt+C,
 * including the calculator opened inside the calendar.
 */
#include "editing/calendar.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "printing/date_text.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/screen_grid.h"
#include "support/test_host.h"

namespace {

using Rows = std::vector<std::string>;

// Colours of the test palette: h highlighted days, n the window, u the
// current day, b the screen under the window.
constexpr unsigned char kHighlight = 0x0F, kNormal = 0x07, kInput = 0x70, kUnder = 0x1E;

// The window: screen rows 1 to 24, columns 59 to 80.
constexpr int kTop = 1, kLeft = 59, kBottom = 24, kRight = 80;

const std::string kTopLine = "┌" + Repeat("─", 20) + "┐";
const std::string kBottomLine = "└" + Repeat("─", 20) + "┘";

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.workDir = work_.suiteDir();
    session.language = "CAT";
    session.workingDate = PackDigits("20240331");
    session.colorPalette = {{{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}}};
    dateTextSettings = {'/', "DMA"};
    screen_.SetAttribute(kUnder);
    screen_.Clear();
  }

  void Keys(const std::vector<int>& keys) {
    for (int k : keys) screen_.PushKey(static_cast<std::uint16_t>(k));
  }

  // Runs the calendar over the keys; when they are used up, the window as
  // it is then is kept in shown_ and the date is accepted with "f".
  std::string Run(const std::vector<int>& keys) {
    Keys(keys);
    screen_.onIdle = [this] {
      shown_ = Text();
      Keys({'f'});
    };
    return ShowCalendar();
  }

  Rows Text() const { return TextGrid(screen_, kTop, kLeft, kBottom, kRight); }
  Rows Colours() const {
    return AttrGrid(screen_, kTop, kLeft, kBottom, kRight,
                    {{kHighlight, 'h'}, {kNormal, 'n'}, {kInput, 'u'}});
  }

  TempDir work_;
  ScopedProgramState programState_;
  ScopedHost host_;
  MemoryConsole& screen_ = host_.console;
  Rows shown_;
};

// The inside of the window framed, one text of 20 characters a row.
Rows Framed(const std::string& year, const Rows& inside) {
  Rows rows;
  // Seven dashes on each side of a six-column year give the 20 inner columns.
  rows.push_back("┌───────" + year + "───────┐");
  for (const std::string& row : inside) rows.push_back("│" + row + "│");
  rows.push_back(kBottomLine);
  return rows;
}

const std::string kBlank(20, ' ');

// One block of seven rows per month: its title, five week rows, and a blank row. With the heading
// these fill the 22 rows inside the frame.
Rows FirstQuarter2024(const std::string& heading, const std::string& january,
                      const std::string& february, const std::string& march) {
  // Days take two columns with one space between, so seven days fill 20 columns. 1 January 2024, a
  // Monday, starts in the first column.
  return Framed(" 2024 ", {heading,
                           january,
                           " 1  2  3  4  5  6  7",
                           " 8  9 10 11 12 13 14",
                           "15 16 17 18 19 20 21",
                           "22 23 24 25 26 27 28",
                           "29 30 31            ",
                           kBlank,
                           february,
                           "          1  2  3  4",
                           " 5  6  7  8  9 10 11",
                           "12 13 14 15 16 17 18",
                           "19 20 21 22 23 24 25",
                           "26 27 28 29         ",
                           kBlank,
                           march,
                           "             1  2  3",
                           " 4  5  6  7  8  9 10",
                           "11 12 13 14 15 16 17",
                           "18 19 20 21 22 23 24",
                           "25 26 27 28 29 30 31",
                           kBlank});
}

// Days of a month in the colour grid: "hh" for a day, "n" between days.
const std::string kWeek = "hhnhhnhhnhhnhhnhhnhh";
const std::string kNone(20, 'n');

TEST_F(CalendarTest, OpensAtTheWorkingDateWithTheQuarterOfItsMonth) {
  std::vector<Rows> texts, colours;
  Keys({});
  screen_.onIdle = [&] {
    texts.push_back(Text());
    colours.push_back(Colours());
    // The first wait presses Right and the second Esc, so exactly two screens are grabbed.
    Keys({texts.size() == 1 ? kKeyRight : kKeyEsc});
  };
  EXPECT_EQ(ShowCalendar(), "");

  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], FirstQuarter2024("DL DT DC DJ DV DS DG", "       GENER        ",
                                       "       FEBRER       ", "        MAR\u00C7        "));
  const Rows marchColours = {
      Repeat("n", 22),
      "n" + kNone + "n",  // the heading
      "n" + kNone + "n",  // January
      "n" + kWeek + "n",        "n" + kWeek + "n", "n" + kWeek + "n", "n" + kWeek + "n",
      "nhhnhhnhhnnnnnnnnnnnnn", "n" + kNone + "n",
      "n" + kNone + "n",  // February
      "nnnnnnnnnnhhnhhnhhnhhn", "n" + kWeek + "n", "n" + kWeek + "n", "n" + kWeek + "n",
      "nhhnhhnhhnhhnnnnnnnnnn", "n" + kNone + "n",
      "n" + kNone + "n",  // March
      "nnnnnnnnnnnnnhhnhhnhhn", "n" + kWeek + "n", "n" + kWeek + "n", "n" + kWeek + "n",
      "nhhnhhnhhnhhnhhnhhnuun",  // the 31st is the current day
      "n" + kNone + "n",        Repeat("n", 22),
  };
  EXPECT_EQ(colours[0], marchColours);

  // Right on the 31st goes to the 1st of April and shows April to June.
  EXPECT_EQ(texts[1], Framed(" 2024 ", {"DL DT DC DJ DV DS DG",
                                        "       ABRIL        ",
                                        " 1  2  3  4  5  6  7",
                                        " 8  9 10 11 12 13 14",
                                        "15 16 17 18 19 20 21",
                                        "22 23 24 25 26 27 28",
                                        "29 30               ",
                                        kBlank,
                                        "        MAIG        ",
                                        "       1  2  3  4  5",
                                        " 6  7  8  9 10 11 12",
                                        "13 14 15 16 17 18 19",
                                        "20 21 22 23 24 25 26",
                                        "27 28 29 30 31      ",
                                        kBlank,
                                        "        JUNY        ",
                                        "                1  2",
                                        " 3  4  5  6  7  8  9",
                                        "10 11 12 13 14 15 16",
                                        "17 18 19 20 21 22 23",
                                        "24 25 26 27 28 29 30",
                                        kBlank}));
  // After Right the current day is 1 April, the first cell of the first week.
  EXPECT_EQ(colours[1][3], "nuunhhnhhnhhnhhnhhnhhn");
  // June's last week, 24 to 30, is all plain days.
  EXPECT_EQ(colours[1][21], "nhhnhhnhhnhhnhhnhhnhhn");
}

TEST_F(CalendarTest, SpanishHeadingAndMonthNames) {
  session.language = "SPA";
  EXPECT_EQ(Run({}), "31/3/2024 ");
  EXPECT_EQ(shown_, FirstQuarter2024(" L  M  X  J  V  S  D", "       ENERO        ",
                                     "      FEBRERO       ", "       MARZO        "));
}

TEST_F(CalendarTest, OccitanHeading) {
  session.language = "OCI";
  Run({});
  EXPECT_EQ(shown_[1], "│DL DT DC DJ DD DS DG│");
  EXPECT_EQ(shown_[2], "│        G\u00C8R         │");
}

TEST_F(CalendarTest, KeysMoveTheDayAndTheViewFollows) {
  struct Case {
    const char* start;
    std::vector<int> keys;
    const char* accepted;
    // Accepted texts are padded with spaces to 10 characters, as in "4/1/2025  ".
    const char* year;        // over the frame when the keys are done
    const char* firstMonth;  // the first title bar then
  } cases[] = {
      {"20240101", {kKeyLeft}, "31/12/2023", " 2023 ", "OCTUBRE"},
      {"20240103", {kKeyUp}, "27/12/2023", " 2023 ", "OCTUBRE"},
      {"20240405", {kKeyUp}, "29/3/2024 ", " 2024 ", "GENER"},
      {"20241228", {kKeyDown}, "4/1/2025  ", " 2025 ", "GENER"},
      {"20240229", {kKeyRight}, "1/3/2024  ", " 2024 ", "GENER"},
      {"20240301", {kKeyLeft, kKeyLeft}, "28/2/2024 ", " 2024 ", "GENER"},
      {"20241130", {kKeyPgDn}, "28/2/2025 ", " 2025 ", "GENER"},
      {"20231130", {kKeyPgDn}, "29/2/2024 ", " 2024 ", "GENER"},
      {"20240531", {kKeyPgUp}, "29/2/2024 ", " 2024 ", "GENER"},
      {"20240115", {kKeyPgUp}, "15/10/2023", " 2023 ", "OCTUBRE"},
      {"20240531", {kKeyHome}, "31/1/2024 ", " 2024 ", "GENER"},
      {"20240531", {kKeyEnd}, "31/12/2024", " 2024 ", "OCTUBRE"},
      {"20240305", {kKeyEnter, kKeyF1, kKeyAltC, 'x', ' '}, "5/3/2024  ", " 2024 ", "GENER"},
      {"15821004", {kKeyRight}, "5/10/1582 ", " 1582 ", "OCTUBRE"},
      // The first and the last year written with four digits are the ends.
      {"00010101", {kKeyLeft, kKeyPgUp}, "1/1/0001  ", " 0001 ", "GENER"},
      {"99991231", {kKeyRight, kKeyDown, kKeyPgDn}, "31/12/9999", " 9999 ", "OCTUBRE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start << ", key 0x" << std::hex << c.keys[0]);
    session.workingDate = PackDigits(c.start);
    EXPECT_EQ(Run(c.keys), c.accepted);
    ASSERT_EQ(shown_.size(), 24u);
    // The offset is taken in bytes, because each box character is three bytes in UTF-8.
    EXPECT_EQ(shown_[0].substr(std::string("┌───────").size(), 6), c.year);
    EXPECT_NE(shown_[2].find(c.firstMonth), std::string::npos) << shown_[2];
  }
}

TEST_F(CalendarTest, EveryAcceptingKeyGivesTheDateAndEscGivesNothing) {
  for (int key : {int{'F'}, int{'f'}, int{kKeyAltF}}) {
    Keys({kKeyDown, key});
    // Down moves a week, from 31 March to 7 April.
    EXPECT_EQ(ShowCalendar(), "7/4/2024  ") << key;
  }
  Keys({kKeyDown, kKeyEsc});
  EXPECT_EQ(ShowCalendar(), "");
  // The installation's order and separator.
  dateTextSettings = {'-', "AMD"};
  Keys({'f'});
  // The date is written in the installation's order and separator, here year-month-day with '-'.
  EXPECT_EQ(ShowCalendar(), "2024-3-31 ");
}

TEST_F(CalendarTest, AWorkingDateThatIsNoDateOpensAtToday) {
  host_.clock.today = "20250704";
  // A month of 13, 31 April, 29 February in a common year, day 0, year 0, an empty date, spaces
  // and a string that is not digits must each open at the clock's day.
  for (const std::string& date :
       {std::string("    "), std::string(), PackDigits("20241305"), PackDigits("20240431"),
        PackDigits("20230229"), PackDigits("20240300"), PackDigits("00000101"),
        std::string("\x94\x98\x83", 3)}) {
    session.workingDate = date;
    EXPECT_EQ(Run({}), "4/7/2025  ") << UnpackDigits(date);
    EXPECT_EQ(shown_[0], "┌─────── 2025 ───────┐");
  }
}

TEST_F(CalendarTest, ClosingPutsBackTheScreenColourCursorAndEndingKeys) {
  // Each cell gets a letter and an attribute that vary with its place, so a cell put back wrong or
  // from the wrong place differs from before.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      screen_.PutCell(row, column,
                      {static_cast<unsigned char>('A' + (row + column) % 26),
                       static_cast<unsigned char>(row * 3 + column)});
    }
  }
  screen_.MoveCursor(7, 12);
  screen_.SetCursorShape(CursorShape::kOverwrite);
  SetColor("u");
  SetColor("+r");
  SetEditKeys("ea", "d,1b");     // the form's
  SetEditKeys("+ea", "d,3e00");  // the field's own, the form's in the slot
  const std::vector<Cell> before = AllCells(screen_);
  const std::vector<EditKeyPair> keys = EditKeySet;

  Keys({kKeyPgDn, kKeyPgDn, kKeyRight, kKeyUp});
  std::vector<EditKeyPair> whileOpen;
  screen_.onIdle = [&] {
    whileOpen = EditKeySet;
    Keys({kKeyEsc});
  };
  EXPECT_EQ(ShowCalendar(), "");
  // The calendar has its own set of ten key pairs while it runs, from Right to Esc.
  ASSERT_EQ(whileOpen.size(), 10u);  // the calendar's own keys while it runs
  EXPECT_EQ(whileOpen.front(), (EditKeyPair{kKeyRight, kKeyRight}));
  EXPECT_EQ(whileOpen.back(), (EditKeyPair{kKeyEsc, kKeyEsc}));

  EXPECT_EQ(AllCells(screen_), before);
  EXPECT_EQ(screen_.CursorRow(), 7);
  EXPECT_EQ(screen_.CursorColumn(), 12);
  EXPECT_EQ(screen_.cursorShape(), CursorShape::kOverwrite);
  EXPECT_EQ(currentColorStyle, 2);
  EXPECT_EQ(ColorStack, std::string(1, '\4'));
  EXPECT_EQ(CurrentWindow.depth, 0);
  EXPECT_EQ(EditKeySet, keys);
  EXPECT_FALSE(FileExists(work_.File("WinPush.tmp")));
  // The form's set is still in the slot for the form to restore.
  SetEditKeys("-", "");
  EXPECT_EQ(EditKeySet, (std::vector<EditKeyPair>{{13, 13}, {27, 27}}));
}

// Alt+C in a field edit, as the form runs one: the form's ending keys, the
// calendar installed on the keyboard reader.
class CalendarInFieldTest : public CalendarTest {
 protected:
  void SetUp() override {
    CalendarTest::SetUp();
    SetCalendarHook(ShowCalendar);
    // The form's ending keys are pushed with the field's, and the form's earlier set is saved in
    // the slot.
    SetEditKeys("+ea", "d,1b,4800,5000");
  }

  // Edits a 10-character field at screen row 3, column 5; returns its text.
  std::string Edit(std::string text, const std::vector<int>& keys) {
    // The ending key is stored in key_, and the field sits at screen columns 5 to 14 of row 3.
    Keys(keys);
    int row = 3, column = 5, width = 0, cursor = 1;
    EditField(row, column, width, text, cursor, key_);
    return text;
  }

  int key_ = 0;
};

TEST_F(CalendarInFieldTest, TheChosenDateIsTypedIntoTheField) {
  // The date typed by the calendar replaces the field's text, and Enter then ends the edit.
  EXPECT_EQ(Edit("          ", {kKeyAltC, kKeyLeft, kKeyLeft, 'f', kKeyEnter}), "29/3/2024 ");
  EXPECT_EQ(key_, kKeyEnter);
  EXPECT_EQ(screen_.RowText(3).substr(4, 10), "29/3/2024 ");
  // The window's top-left corner is blank again, as the cleared screen was before.
  EXPECT_EQ(screen_.ReadCell(1, 59).ch, ' ');  // the window is gone
}

TEST_F(CalendarInFieldTest, EscLeavesTheFieldAsItWas) {
  EXPECT_EQ(Edit("abc       ", {kKeyAltC, kKeyRight, kKeyEsc, kKeyEnter}), "abc       ");
  EXPECT_EQ(key_, kKeyEnter);
  EXPECT_EQ(screen_.RowText(3).substr(4, 10), "abc       ");
}

TEST_F(CalendarInFieldTest, AltCInsideTheCalendarIsAnOrdinaryKey) {
  // The second Alt+C is read by the calendar as an ordinary key. Right then moves from 31 March to
  // 1 April.
  EXPECT_EQ(Edit("          ", {kKeyAltC, kKeyAltC, kKeyRight, 'f', kKeyEnter}), "1/4/2024  ");
  EXPECT_FALSE(CalendarOpen());
}

TEST_F(CalendarInFieldTest, TheCalculatorsResultIsTypedIntoTheCalendar) {
  // A calculator whose result ends in the letter F, which accepts the date.
  int opened = 0;
  SetCalculatorHook([&opened] {
    ++opened;
    EXPECT_TRUE(CalendarOpen());
    return std::string("12F");
  });
  // Up moves to 24 March. The calculator's 12 reaches the calendar without moving the day, and its
  // F accepts the date.
  EXPECT_EQ(Edit("          ", {kKeyAltC, kKeyUp, kKeyAltX, kKeyEnter}), "24/3/2024 ");
  EXPECT_EQ(opened, 1);
}

}  // namespace
