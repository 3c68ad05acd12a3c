// The look-up list over a real record file, with table hooks that build a
// line from each record, on the in-memory console.
#include "forms/browse_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

#include "forms/block_editor.h"
#include "forms/browse_cache.h"
#include "forms/form_hooks.h"
#include "forms_fixture.h"
#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"
#include "screen/window_stack.h"
#include "session/failure_report.h"
#include "storage/record_layer.h"
#include "support/program_state.h"
#include "support/record_damage.h"
#include "support/screen_grid.h"

namespace {

using Grid = std::vector<std::string>;

constexpr int kFile = 77;
constexpr int kRecordLength = 40;
constexpr int kKeyLeft = 0x4B00;
constexpr int kKeyRight = 0x4D00;
// The list's window: 10 rows of 20 columns.
constexpr FormWindow kWindow{3, 10, 14, 31};
const std::string kBorder = Repeat("═", 20);

// Record n: its 3-digit code (key 0) and "Linia n", or a given text.
std::string Record(int n, const std::string& text = "") {
  char code[8];
  std::snprintf(code, sizeof code, "%03d", n);
  std::string record =
      std::string(code) + " " + (text.empty() ? "Linia " + std::to_string(n) : text);
  record.resize(kRecordLength, ' ');
  return record;
}

// A table's hooks that build lines: the record itself is the line, except
// for the records named in without, which give none.
class LineHooks : public ExpenseConceptsHooks {
 public:
  explicit LineHooks(const std::string& area) : area_(area) {}

  int BeforeBrowse(int browse, std::string& start, std::string& upper) override {
    befores.push_back(browse);
    start = startKey;
    upper = upperBound;
    if (onBefore) onBefore();
    return answer;
  }
  std::string BrowseLine(int /*browse*/) override {
    ++lineCalls;
    if (onLine) onLine();
    if (without.count(std::stoi(area_.substr(0, 3))) != 0) return "   ";
    return area_;
  }
  void AfterBrowse(int browse, int block, int field) override {
    chosen.push_back({browse, block, field});
  }

  std::string startKey;
  std::string upperBound;
  int answer = 0;
  std::set<int> without;
  int lineCalls = 0;
  std::vector<int> befores;
  std::vector<std::vector<int>> chosen;
  std::function<void()> onBefore;
  std::function<void()> onLine;

 private:
  const std::string& area_;
};

class BrowseListTest : public FormsTest {
 protected:
  BrowseListTest() {
    ::mkdir(dir.File("DADES").c_str(), 0755);
    SetFormHooks(&hooks);
    SetFailureReporter([this](const std::string& text) { reports.push_back(text); });
  }

  // DADES\LINES with records 1 to count (or the records given), open as
  // kFile.
  void MakeFile(int count, std::vector<std::string> records = {}) {
    for (int n = 1; n <= count; ++n) records.push_back(Record(n));
    const std::string path = dir.File("DADES/LINES.dat");
    ASSERT_EQ(RecordClient::Create(
                  path, MakeCreationSpec(kRecordLength, {KeySpec{{{1, 3, 0}}, 3, false}})),
              0);
    RecordClient writer;
    ASSERT_EQ(writer.Open(path), 0);
    for (const std::string& record : records) ASSERT_EQ(writer.Insert(record), 0);
    ASSERT_EQ(OpenRecordFile(kFile, session.rootDir + "DADES\\LINES", area), 0);
  }

  // Adds a list definition; returns its number.
  int AddList(int recordFile = kFile, const std::string& heading = "Codi Text_linia",
              int nextBrowse = 0, FormWindow window = kWindow, int filterBlock = 0) {
    BrowseDefinition list;
    list.recordFile = static_cast<std::int16_t>(recordFile);
    list.window = window;
    list.heading = heading;
    list.nextBrowse = static_cast<std::int16_t>(nextBrowse);
    list.filterBlock = static_cast<std::int16_t>(filterBlock);
    formDefinition.browses.push_back(list);
    formDefinition.browseCount = static_cast<std::int16_t>(formDefinition.browses.size());
    return formDefinition.browseCount;
  }

  // Runs list browse, giving it the keys one at a time as it waits for
  // them, then the ending keys.  Each time it waits after the last of the
  // keys, the window is kept in shown and colours and Browse.tmp in cache
  // before the next ending key is given.  Returns the result.
  int Run(const std::vector<int>& keys, std::vector<int> endings = {kKeyEsc}, int browse = 1) {
    std::size_t next = 0;
    std::size_t ended = 0;
    host.console.onIdle = [&] {
      if (next < keys.size()) {
        host.console.PushKey(static_cast<std::uint16_t>(keys[next++]));
        return;
      }
      Snapshot();
      if (ended == endings.size()) {
        ADD_FAILURE() << "the list goes on after its ending keys";
        endings.push_back(kKeyEsc);
      }
      host.console.PushKey(static_cast<std::uint16_t>(endings[ended++]));
    };
    int result = 12345;
    RunBrowse(browse, result);
    host.console.onIdle = nullptr;
    EXPECT_EQ(next, keys.size()) << "the list ended before its last key";
    EXPECT_EQ(ended, endings.size()) << "the list ended before its ending keys";
    return result;
  }
  int Run(const std::vector<int>& keys, int ending) { return Run(keys, std::vector<int>{ending}); }

  // Holds record 1 locked from another open of the file; the file's lock
  // mode is then seen in what a read of it answers.
  void HoldRecordOne() {
    ASSERT_EQ(holder.Open(dir.File("DADES/LINES.dat")), 0);
    std::string record;
    ASSERT_EQ(holder.GetDirect(1, 0, record, true), 0);
  }
  bool LockModeIsB() { return ReadByKey(kFile, 0, "", 1) == kStatusRecordLocked; }

  void Snapshot() {
    shown = TextGrid(host.console, 3, 10, 14, 31);
    colours = AttrGrid(host.console, 3, 10, 14, 31, {{0x07, 'n'}, {0x0F, 'h'}, {0x70, 'u'}});
    struct stat st {};
    const bool file = ::lstat(CachePath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
    cache = file ? ReadFileBytes(CachePath()) : "(none)";
  }

  // The lines shown on the list's rows, and the row of the highlighted one.
  Grid Lines() const {
    Grid lines;
    for (std::size_t row = 1; row + 1 < shown.size(); ++row) {
      std::string text = shown[row].substr(3, shown[row].size() - 6);  // inside "║"
      text.erase(text.find_last_not_of(' ') + 1);
      lines.push_back(text);
    }
    return lines;
  }
  int CursorRow() const {
    for (std::size_t row = 1; row + 1 < colours.size(); ++row)
      if (colours[row][1] == 'u') return static_cast<int>(row);
    return 0;
  }

  // Lines "001 Linia 1" to the given numbers, blank rows to fill the page.
  static Grid Page(const std::vector<int>& numbers) {
    Grid lines;
    for (int n : numbers) {
      std::string record = Record(n);
      lines.push_back(record.erase(record.find_last_not_of(' ') + 1));
    }
    lines.resize(10);
    return lines;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
  }

  std::string CachePath() const { return dir.File("Browse.tmp"); }
  // The highlighted line.
  std::string Current() const {
    const int row = CursorRow();
    return row == 0 ? "(none)" : Lines()[static_cast<std::size_t>(row - 1)];
  }

  std::string area = std::string(kRecordLength, ' ');
  LineHooks hooks{area};
  Grid shown;
  Grid colours;
  std::string cache;
  RecordClient holder;
  std::vector<std::string> reports;  // failures told to the operator
};

// Little-endian bytes, to write caches by hand.
std::string Le(std::uint32_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i, value >>= 8) bytes += static_cast<char>(value & 0xFF);
  return bytes;
}
std::string Entry(std::uint32_t backLink, std::uint32_t record, const std::string& line,
                  std::uint32_t length = ~0u) {
  return Le(backLink, 4) + Le(record, 4) +
         Le(length == ~0u ? static_cast<std::uint32_t>(line.size()) : length, 2) + line;
}

TEST_F(BrowseListTest, FirstPageShowsTheHeadingAndOnePageOfLines) {
  MakeFile(25);
  AddList();
  EXPECT_EQ(Run({}), -1);
  const Grid text = {
      "╔Codi═Text linia═════╗", "║001 Linia 1         ║", "║002 Linia 2         ║",
      "║003 Linia 3         ║", "║004 Linia 4         ║", "║005 Linia 5         ║",
      "║006 Linia 6         ║", "║007 Linia 7         ║", "║008 Linia 8         ║",
      "║009 Linia 9         ║", "║010 Linia 10        ║", "╚" + kBorder + "╝",
  };
  EXPECT_EQ(shown, text);
  Grid attrs(12, "n" + std::string(20, 'h') + "n");
  attrs[0] = attrs[11] = std::string(22, 'n');
  attrs[1] = "n" + std::string(20, 'u') + "n";
  EXPECT_EQ(colours, attrs);
  EXPECT_EQ(hooks.lineCalls, 10) << "one page of records read";
  EXPECT_EQ(host.console.RowText(3).substr(9, 22), std::string(22, ' ')) << "the screen is back";
  EXPECT_FALSE(FileExists(CachePath()));
}

// Moving through a list of 25 lines, 10 to a page.
TEST_F(BrowseListTest, MovingThroughTheList) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    Grid lines;
    int cursorRow;
  };
  const std::vector<int> nineDowns(8, kKeyDown);
  std::vector<int> downPastPage(10, kKeyDown);
  std::vector<int> toRow9OfPage3 = std::vector<int>(11, kKeyDown);
  toRow9OfPage3.push_back(kKeyUp);
  std::vector<int> pageDowns = nineDowns;
  pageDowns.insert(pageDowns.end(), {kKeyPgDn, kKeyPgDn});
  const std::vector<Case> cases = {
      {"Down moves the cursor", {kKeyDown, kKeyDown}, Page(Range(1, 10)), 3},
      {"Down past the page scrolls by one line", downPastPage, Page(Range(2, 11)), 10},
      {"Up above the page scrolls back", {kKeyPgDn, kKeyUp, kKeyUp}, Page(Range(9, 18)), 1},
      {"PgDn keeps the cursor row", {kKeyDown, kKeyPgDn}, Page(Range(11, 20)), 2},
      {"PgDn to a short last page puts the cursor on the last line", pageDowns, Page(Range(21, 25)),
       5},
      {"PgUp from a whole page back",
       {kKeyPgDn, kKeyPgDn, kKeyDown, kKeyPgUp},
       Page(Range(11, 20)),
       2},
  };
  MakeFile(25);
  AddList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.keys), -1);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(CursorRow(), c.cursorRow);
  }
  // The page at line 3 with the cursor on row 9 is what PgUp starts from,
  // and after it line 1 is the current line.
  Run(toRow9OfPage3);
  EXPECT_EQ(Lines(), Page(Range(3, 12)));
  EXPECT_EQ(CursorRow(), 9);
  toRow9OfPage3.push_back(kKeyPgUp);
  EXPECT_EQ(Run(toRow9OfPage3, kKeyEnter), 0);
  EXPECT_EQ(Lines(), Page(Range(1, 10)));
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(area, Record(1));
}

// Keys that have nothing to do leave the screen as it was.
TEST_F(BrowseListTest, KeysWithNothingToDoChangeNothing) {
  std::set<int> from11;
  for (int n = 11; n <= 25; ++n) from11.insert(n);
  struct Case {
    const char* name;
    const char* upperBound;
    std::set<int> without;  // records that give no line
    std::vector<int> before;
    int key;
  };
  const std::vector<Case> cases = {
      {"Up on the first line", "", {}, {kKeyDown, kKeyUp}, kKeyUp},
      {"Down on the last line", "003", {}, {kKeyDown, kKeyDown}, kKeyDown},
      {"Down on the last line, the records after it giving none", "", from11,
       std::vector<int>(9, kKeyDown), kKeyDown},
      {"PgUp on the first page", "", {}, {kKeyDown}, kKeyPgUp},
      {"PgDn on the last page", "", {}, {kKeyPgDn, kKeyPgDn}, kKeyPgDn},
      {"PgDn on a page ending where the next records give none", "", from11, {kKeyDown}, kKeyPgDn},
      {"Left at the first column", "", {}, {}, kKeyLeft},
      {"Right with no line wider than the window", "", {}, {}, kKeyRight},
  };
  MakeFile(25);
  AddList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooks.upperBound = c.upperBound;
    hooks.without = c.without;
    Run(c.before);
    const Grid text = shown, attrs = colours;
    std::vector<int> keys = c.before;
    keys.push_back(c.key);
    Run(keys);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(colours, attrs);
  }
}

// Lines wider than the window scroll sideways by 8 columns; the heading's
// corners show a mark while there is more to the left or to the right.
TEST_F(BrowseListTest, LeftAndRightScrollTheLinesAndTheHeading) {
  MakeFile(0, {Record(1), Record(2, "una linia molt llarga que no hi cap sencera"), Record(3)});
  AddList(kFile, "Codi Text_de_la_linia");
  struct Case {
    std::vector<int> keys;
    std::string heading;
    std::string line2;
  };
  const std::vector<Case> cases = {
      {{}, "╔Codi═Text de la lini►", "002 una linia molt l"},
      {{kKeyRight}, "◄t de la linia═══════►", "linia molt llarga qu"},
      {{kKeyRight, kKeyRight, kKeyRight}, "◄" + kBorder + "╗", "a que no hi cap     "},
      {{kKeyRight, kKeyRight, kKeyRight, kKeyRight}, "◄" + kBorder + "╗", "a que no hi cap     "},
      {{kKeyRight, kKeyRight, kKeyLeft}, "◄t de la linia═══════►", "linia molt llarga qu"},
      {{kKeyRight, kKeyLeft}, "╔Codi═Text de la lini►", "002 una linia molt l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Run(c.keys);
    EXPECT_EQ(shown[0], c.heading);
    EXPECT_EQ(shown[2], "║" + c.line2 + "║");
  }
  // A heading that fits and no line wider than the window: no marks.
  formDefinition = FormDefinition{};
  AddList(kFile, "Codi");
  hooks.without = {2};
  Run({kKeyRight});
  EXPECT_EQ(shown[0], "╔Codi" + Repeat("═", 16) + "╗");
}

// Lists that end without a choice, and what each has shown.
TEST_F(BrowseListTest, ListsWithoutLines) {
  struct Case {
    const char* name;
    int records;
    const char* startKey;
    const char* upperBound;
    Grid lines;
  };
  const std::vector<Case> cases = {
      {"an empty file", 0, "", "", Page({})},
      {"no record at or after the start key", 5, "006", "", Page({})},
      {"the first record past the upper bound", 5, "", "000", Page({})},
      {"a range inside the file", 9, "004", "006", Page({4, 5, 6})},
      {"an upper bound shorter than the key", 30, "", "01", Page({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formDefinition = FormDefinition{};
    ClearRecordLayer();
    MakeFile(c.records);
    AddList();
    hooks.startKey = c.startKey;
    hooks.upperBound = c.upperBound;
    EXPECT_EQ(Run({kKeyDown, kKeyUp}), -1);
    EXPECT_EQ(shown[0], "╔Codi═Text linia═════╗");
    EXPECT_EQ(Lines(), c.lines);
    area.assign(kRecordLength, '.');
    EXPECT_EQ(Run({kKeyPgDn, kKeyPgDn}, kKeyEnter), c.lines[0].empty() ? -1 : 0);
  }
}

// With this system's own hooks no line is built: a list over the file reads
// every record and shows an empty page.
TEST_F(BrowseListTest, ThisSystemsHooksShowAnEmptyPage) {
  MakeFile(30);
  AddList();
  SetFormHooks(nullptr);
  EXPECT_EQ(Run({kKeyDown}, kKeyEnter), -1);
  EXPECT_EQ(shown[0], "╔Codi═Text linia═════╗");
  EXPECT_EQ(Lines(), Page({}));
  EXPECT_EQ(StepRecords(kFile, 1), kStatusEndOfFile) << "every record was read";
}

// Enter reads the chosen record; F4 opens the nested list, after the cache
// is deleted, and its result becomes the list's; the lock mode of the file
// is the same after the list as before it, whatever key ended it.
TEST_F(BrowseListTest, EndingKeysAndTheirResults) {
  MakeFile(25);
  const int outer = AddList();
  AddList(kFile, "Niada", 3);
  const int nested = AddList(kFile, "Niada");
  HoldRecordOne();
  bool cacheBeforeNested = true;
  hooks.onBefore = [&] { cacheBeforeNested = FileExists(CachePath()); };
  struct Case {
    const char* name;
    int browse;
    std::vector<int> keys;
    std::vector<int> endings;
    int result;
    std::string record;                    // in the record area afterwards
    std::vector<std::vector<int>> chosen;  // AfterBrowse calls
  };
  const std::vector<Case> cases = {
      {"Esc", outer, {kKeyDown}, {kKeyEsc}, -1, "", {}},
      {"Enter", outer, {kKeyDown, kKeyDown}, {kKeyEnter}, 0, Record(3), {}},
      {"a letter", outer, {kKeyDown}, {'a'}, -1, "", {}},
      {"F1", outer, {kKeyDown}, {kKeyF1}, -1, "", {}},
      {"F4 without a nested list", outer, {kKeyDown}, {kKeyF4}, -1, "", {}},
      {"F4, then Enter in the nested list",
       2,
       {kKeyDown},
       {kKeyF4, kKeyDown, kKeyEnter},
       0,
       Record(2),
       {{nested, 0, 0}}},
      {"F4, then Esc in the nested list", 2, {kKeyDown}, {kKeyF4, kKeyEsc}, -1, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLockMode(kFile, "B");
    hooks.chosen.clear();
    hooks.befores.clear();
    area.assign(kRecordLength, '.');
    EXPECT_EQ(Run(c.keys, c.endings, c.browse), c.result);
    EXPECT_EQ(Lines()[0], "001 Linia 1") << "a record held elsewhere is listed";
    if (!c.record.empty()) {
      EXPECT_EQ(area, c.record);
    }
    EXPECT_EQ(hooks.chosen, c.chosen);
    EXPECT_TRUE(LockModeIsB());
    EXPECT_FALSE(FileExists(CachePath()));
    if (hooks.befores.size() == 2) {
      EXPECT_FALSE(cacheBeforeNested);
    }
    EXPECT_EQ(host.console.RowText(3).substr(9, 22), std::string(22, ' '));
  }
}

// Lists that are not shown: each leaves the screen, the lock mode and the
// work directory as they were.
TEST_F(BrowseListTest, ListsThatAreNotShown) {
  MakeFile(5);
  HoldRecordOne();
  const int filter = AddBlock();
  AddField(filter, 20, 1, "Des de: ", 3);
  struct Case {
    const char* name;
    FormWindow window;
    int filterBlock;
    int answer;  // of BeforeBrowse
    int result;
  };
  const std::vector<Case> cases = {
      {"Esc in the filter block", kWindow, filter, 0, -1},
      {"BeforeBrowse refuses", kWindow, 0, 7, 7},
      {"no window", FormWindow{}, 0, 0, -1},
      {"a window off the screen", FormWindow{20, 10, 30, 31}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formDefinition.browses.clear();
    AddList(kFile, "Codi", 0, c.window, c.filterBlock);
    hooks.answer = c.answer;
    hooks.befores.clear();
    SetLockMode(kFile, "B");
    if (c.filterBlock != 0) host.console.PushKey(kKeyEsc);
    const std::vector<Cell> before = AllCells(host.console);
    int result = 0;
    RunBrowse(1, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(hooks.lineCalls, 0);
    EXPECT_EQ(hooks.befores.size(), c.filterBlock != 0 ? 0u : 1u);
    if (c.filterBlock == 0) {
      EXPECT_EQ(AllCells(host.console), before);
    }
    EXPECT_EQ(host.console.ReadCell(3, 10).ch, ' ') << "no window";
    EXPECT_TRUE(LockModeIsB());
    EXPECT_FALSE(FileExists(CachePath()));
    EXPECT_FALSE(FileExists(dir.File("WinPush.tmp")));
    EXPECT_EQ(host.console.pending(), 0u);
  }
  // A filter block left with Enter opens the list.
  formDefinition.browses.clear();
  AddList(kFile, "Codi", 0, kWindow, filter);
  hooks.answer = 0;
  host.console.PushKey(kKeyEnter);
  EXPECT_EQ(Run({}, kKeyEnter), 0);
  EXPECT_EQ(area, Record(1));
}

// Esc typed while lines are being read stops the reading; any other key
// typed then is dropped.
TEST_F(BrowseListTest, EscTypedWhileLinesAreReadStopsTheReading) {
  MakeFile(300);
  AddList();
  for (int n = 2; n <= 300; ++n) hooks.without.insert(n);
  host.console.PushKey('x');
  host.console.PushKey(kKeyEsc);
  EXPECT_EQ(Run({kKeyDown, kKeyPgDn}, kKeyEnter), 0);
  EXPECT_EQ(Lines(), Page({1}));
  EXPECT_EQ(hooks.lineCalls, 2) << "the reading stopped at the record after the Esc";
  EXPECT_EQ(area, Record(1));
}

// A file whose reading stops before its end (a record damaged in the middle)
// is told when the operator reaches it, and the list closes without a
// choice: the screen and the lock mode as they were, no cache left.
TEST_F(BrowseListTest, AFileThatStopsEarlyIsToldAndTheListCloses) {
  MakeFile(25);
  HoldRecordOne();
  ASSERT_EQ(DamageRecordFile(dir.File("DADES/LINES.dat"),
                             "UPDATE records SET data = x'3030' WHERE position = 15"),
            "");
  AddList();
  SetLockMode(kFile, "B");
  const std::vector<Cell> before = AllCells(host.console);
  hooks.onLine = [this] {
    if (hooks.lineCalls == 11) Snapshot();  // the page before the damage
  };
  EXPECT_EQ(Run({kKeyPgDn}, std::vector<int>{}), -1);
  EXPECT_EQ(Lines(), Page(Range(1, 10))) << "the first page was shown";
  EXPECT_EQ(reports, std::vector<std::string>{
                         "LA LLISTA DE CONSULTA S'HA TANCAT: LA LECTURA DEL FITXER S'HA "
                         "INTERROMPUT " +
                         dir.File("DADES/LINES.dat") +
                         " (FITXER MALM\xD4S O CONNEXI\xE0 PERDUDA, ESTAT 2)"});
  EXPECT_EQ(AllCells(host.console), before);
  EXPECT_TRUE(LockModeIsB());
  EXPECT_FALSE(FileExists(CachePath()));
}

// Enter on a line whose record another operator deleted after the list read
// it: the operator is told, with a beep, and the list stays open; another
// line is then chosen as usual.
TEST_F(BrowseListTest, AChosenLineWhoseRecordIsGoneIsToldAndTheListStaysOpen) {
  MakeFile(5);
  AddList();
  hooks.onLine = [this] {
    if (hooks.lineCalls != 3) return;  // line 2 is in the list: its record goes
    RecordClient other;
    std::string record;
    ASSERT_EQ(other.Open(dir.File("DADES/LINES.dat")), 0);
    ASSERT_EQ(other.GetDirect(2, 0, record), 0);
    ASSERT_EQ(other.Delete(), 0);
  };
  const std::vector<int> keys = {kKeyDown, kKeyEnter, ' ', kKeyDown, kKeyEnter};
  std::size_t next = 0;
  std::string told;
  host.console.onIdle = [&] {
    if (next == 2) {
      for (const std::string& row : TextGrid(host.console, 1, 1, 25, 80)) told += row + " ";
    }
    host.console.PushKey(static_cast<std::uint16_t>(next < keys.size() ? keys[next++] : kKeyEsc));
  };
  int result = 12345;
  RunBrowse(1, result);
  host.console.onIdle = nullptr;
  EXPECT_EQ(next, keys.size()) << "the list ended before its last key";
  EXPECT_NE(told.find("UN ALTRE USUARI L'HA ESBORRAT"), std::string::npos) << told;
  EXPECT_EQ(host.console.beeps(), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(area, Record(3));
  EXPECT_TRUE(reports.empty()) << "a notice, not a failure of the program";
}

// Browse.tmp holds the lines shown, laid out entry after entry; it is the
// list's owner's alone, emptied when the list opens and deleted when it
// closes.  A link in its place is not followed: the list has no cache then,
// and shows no line.
TEST_F(BrowseListTest, TheCacheHoldsTheLinesShown) {
  MakeFile(3);
  AddList();
  const std::string expected =
      Entry(0, 1, "001 Linia 1") + Entry(1, 2, "002 Linia 2") + Entry(22, 3, "003 Linia 3");
  WriteFileBytes(CachePath(), std::string(100, 'x'));
  ::chmod(CachePath().c_str(), 0644);
  struct stat st {};
  hooks.onLine = [&] { ::lstat(CachePath().c_str(), &st); };
  Run({});
  EXPECT_EQ(cache, expected);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(FileExists(CachePath()));

  const std::string victim = dir.File("victim");
  WriteFileBytes(victim, "the victim's bytes");
  ASSERT_EQ(::symlink(victim.c_str(), CachePath().c_str()), 0);
  EXPECT_TRUE(reports.empty());
  Run({}, kKeyEnter);
  EXPECT_EQ(Lines(), Page({}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("NO ES POT ESCRIURE EL FITXER " + CachePath() + " (", 0), 0u)
      << reports[0];
  EXPECT_EQ(ReadFileBytes(victim), "the victim's bytes");
  EXPECT_EQ(::lstat(CachePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left alone";
}

// Whichever call on Browse.tmp fails, the list ends as usual and Enter
// chooses the record of the line it highlights; a failure is told once; no
// cache is left behind, unless its removal, the last two calls, is what
// failed.
TEST_F(BrowseListTest, CacheFailuresAtAnyCall) {
  MakeFile(25);
  AddList();
  const std::vector<int> keys = {kKeyDown, kKeyPgDn, kKeyUp, kKeyPgUp, kKeyDown};
  host.files.Watch("Browse.tmp");
  Run(keys, kKeyEnter);
  const long calls = host.files.calls();
  ASSERT_GT(calls, 10);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    host.files.FailAt(n, n % 2 ? EIO : ENOSPC);
    area.assign(kRecordLength, '.');
    reports.clear();
    const int result = Run(keys, kKeyEnter);
    host.files.Heal();
    if (result == 0) {
      std::string chosen = area;
      EXPECT_EQ(chosen.erase(chosen.find_last_not_of(' ') + 1), Current());
    } else {
      EXPECT_EQ(result, -1);
    }
    if (n < calls - 1) {
      EXPECT_FALSE(FileExists(CachePath()));
    }
    EXPECT_LE(reports.size(), 1u);
    for (const std::string& report : reports)
      EXPECT_NE(report.find("Browse.tmp"), std::string::npos);
    ::unlink(CachePath().c_str());
    EXPECT_EQ(host.console.RowText(3).substr(9, 22), std::string(22, ' '));
  }
  // The cache cannot be made: no line, and the operator is told why.
  host.files.FailAt(1, EACCES, true);
  reports.clear();
  EXPECT_EQ(Run(keys, kKeyEnter), -1);
  EXPECT_EQ(Lines(), Page({}));
  EXPECT_EQ(reports, (std::vector<std::string>{"NO ES POT ESCRIURE EL FITXER " + CachePath() +
                                               " (PERM\xD6S DENEGAT)"}));
  host.files.Heal();
}

// A list without a record file shows the Browse.tmp it finds, as far as it
// holds whole entries whose links agree, however it is damaged.
TEST_F(BrowseListTest, DamagedCachesAreReadOnlyAsFarAsTheyHold) {
  const std::string a = Entry(0, 11, "Primera");   // at 1, 17 bytes
  const std::string b = Entry(1, 12, "Segona");    // at 18, 16 bytes
  const std::string c = Entry(18, 13, "Tercera");  // at 34, 17 bytes
  struct Case {
    const char* name;
    std::string bytes;  // "(none)": no file
    Grid lines;
    std::string current;  // after Down x3, PgDn, Up x3, PgUp
  };
  const Grid all = {"Primera", "Segona", "Tercera"};
  const std::vector<Case> cases = {
      {"whole", a + b + c, all, "Primera"},
      {"missing", "(none)", {}, ""},
      {"empty", "", {}, ""},
      {"cut inside the last line", a + b + c.substr(0, 14), {"Primera", "Segona"}, "Primera"},
      {"cut inside a header", a + b + c.substr(0, 5), {"Primera", "Segona"}, "Primera"},
      {"a length past the end", a + Entry(1, 12, "Segona", 200) + c, {"Primera"}, "Primera"},
      {"a negative length", a + Entry(1, 12, "Segona", 0xFFFF) + c, {"Primera"}, "Primera"},
      {"a back-link outside the file", a + b + Entry(5000, 13, "Tercera"), all, "Tercera"},
      {"a back-link to the entry itself", a + b + Entry(34, 13, "Tercera"), all, "Tercera"},
      {"back-links in a cycle", a + Entry(34, 12, "Segona") + c, all, "Segona"},
      {"a back-link into the middle of an entry", a + b + Entry(20, 13, "Tercera"), all, "Tercera"},
      {"a negative back-link", a + b + Entry(0xFFFFFFF0u, 13, "Tercera"), all, "Tercera"},
  };
  AddList(0, "Llista");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.bytes != "(none)") WriteFileBytes(CachePath(), k.bytes);
    EXPECT_EQ(
        Run({kKeyDown, kKeyDown, kKeyDown, kKeyPgDn, kKeyUp, kKeyUp, kKeyUp, kKeyPgUp}, kKeyEnter),
        0);
    Grid lines = k.lines;
    lines.resize(10);
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(Current(), k.current);
    EXPECT_FALSE(FileExists(CachePath()));
    EXPECT_TRUE(reports.empty()) << "a damaged cache is no failure";
  }

  // Not the user's own regular file: shown as an empty list, left alone,
  // and the operator is told.
  const std::string other = dir.File("other");
  WriteFileBytes(other, a + b + c);
  ASSERT_EQ(::symlink(other.c_str(), CachePath().c_str()), 0);
  Run({});
  EXPECT_EQ(Lines(), Page({}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("NO ES POT LLEGIR EL FITXER " + CachePath() + " (", 0), 0u)
      << reports[0];
  EXPECT_EQ(ReadFileBytes(CachePath()), a + b + c);
  ::unlink(CachePath().c_str());
  ::mkdir(CachePath().c_str(), 0700);
  Run({});
  EXPECT_EQ(Lines(), Page({}));
}

// F4 in a field: a chosen line reads its record, AfterBrowse hears of it
// and the editor moves on; a list left without a choice beeps and the field
// is edited again.
TEST_F(BrowseListTest, LookUpFromAField) {
  MakeFile(5);
  AddList();
  const int block = AddBlock();
  AddField(block, 20, 1, "Codi: ", 3, 0, "", 0, 0, 1);
  AddField(block, 21, 1, "Nom: ", 3);
  const std::vector<int> keys = {kKeyF4, kKeyEsc, kKeyF4, kKeyDown, kKeyEnter, 'n', kKeyCtrlB};
  std::size_t next = 0;
  host.console.onIdle = [&] {
    host.console.PushKey(static_cast<std::uint16_t>(next < keys.size() ? keys[next++] : kKeyEsc));
  };
  int key = 0;
  EditBlock(block, key);
  EXPECT_EQ(key, kKeyCtrlB);
  EXPECT_EQ(next, keys.size());
  EXPECT_EQ(area, Record(2));
  EXPECT_EQ(hooks.chosen, (std::vector<std::vector<int>>{{1, block, 1}}));
  EXPECT_EQ(Value(block, 1), "   ");
  EXPECT_EQ(Value(block, 2), "n  ");
  EXPECT_EQ(host.console.beeps(), 1);
}

}  // namespace
