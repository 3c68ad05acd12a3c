// The look-up list over a real record file, with table hooks that build a
// line from each record, on the in-memory console.
#include "forms/browse_list.h"

#include <sys/stat.h>
#include <unistd.h>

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
#include "storage/record_layer.h"
#include "support/screen_grid.h"

namespace {

using Grid = std::vector<std::string>;

constexpr int kFile = 77;
constexpr int kRecordLength = 40;
constexpr int kLeft = 0x4B00;
constexpr int kRight = 0x4D00;
// The list's window: 10 rows of 20 columns.
constexpr FormWindow kWindow{3, 10, 14, 31};
const std::string kBorder = Repeat("═", 20);

// Record n: its 3-digit code (key 0) and "Linia n", or a given text.
std::string Record(int n, const std::string& text = "") {
  char code[8];
  std::snprintf(code, sizeof code, "%03d", n);
  std::string record = std::string(code) + " " + (text.empty() ? "Linia " + std::to_string(n) : text);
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
    ClearRecordLayer();
    SetFormHooks(&hooks);
  }
  ~BrowseListTest() override {
    ClearRecordLayer();
    ResetWindowStack();
  }

  // DADES\LINES with records 1 to count (or the records given), open as
  // kFile.
  void MakeFile(int count, std::vector<std::string> records = {}) {
    for (int n = 1; n <= count; ++n) records.push_back(Record(n));
    const std::string path = dir.File("DADES/LINES.dat");
    ASSERT_EQ(RecordClient::Create(path, MakeCreationSpec(kRecordLength, {KeySpec{{{1, 3, 0}}, 3, false}})), 0);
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
  // them.  When it waits after the last, the window is kept in shown and
  // colours and Browse.tmp in cache, and the list is ended with ending.
  // Returns the result.
  int Run(const std::vector<int>& keys, int ending = kEsc, int browse = 1) {
    std::size_t next = 0;
    bool ended = false;
    host.console.onIdle = [&] {
      if (next < keys.size()) {
        host.console.PushKey(static_cast<std::uint16_t>(keys[next++]));
        return;
      }
      if (!ended) Snapshot();
      if (ended) ADD_FAILURE() << "the list goes on after its ending key";
      ended = true;
      host.console.PushKey(static_cast<std::uint16_t>(ending));
    };
    int result = 12345;
    RunBrowse(browse, result);
    host.console.onIdle = nullptr;
    EXPECT_EQ(next, keys.size()) << "the list ended before its last key";
    return result;
  }

  void Snapshot() {
    shown = TextGrid(host.console, 3, 10, 14, 31);
    colours = AttrGrid(host.console, 3, 10, 14, 31, {{0x07, 'n'}, {0x0F, 'h'}, {0x70, 'u'}});
    cache = FileExists(CachePath()) ? ReadFileBytes(CachePath()) : "(none)";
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

  std::string area = std::string(kRecordLength, ' ');
  LineHooks hooks{area};
  Grid shown;
  Grid colours;
  std::string cache;
};

TEST_F(BrowseListTest, FirstPageShowsTheHeadingAndOnePageOfLines) {
  MakeFile(25);
  AddList();
  EXPECT_EQ(Run({}), -1);
  const Grid text = {
      "╔Codi═Text linia═════╗",
      "║001 Linia 1         ║",
      "║002 Linia 2         ║",
      "║003 Linia 3         ║",
      "║004 Linia 4         ║",
      "║005 Linia 5         ║",
      "║006 Linia 6         ║",
      "║007 Linia 7         ║",
      "║008 Linia 8         ║",
      "║009 Linia 9         ║",
      "║010 Linia 10        ║",
      "╚" + kBorder + "╝",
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
  const std::vector<int> nineDowns(8, kDown);
  std::vector<int> downPastPage(10, kDown);
  std::vector<int> toRow9OfPage3 = std::vector<int>(11, kDown);
  toRow9OfPage3.push_back(kUp);
  std::vector<int> pageDowns = nineDowns;
  pageDowns.insert(pageDowns.end(), {kPgDn, kPgDn});
  const std::vector<Case> cases = {
      {"Down moves the cursor", {kDown, kDown}, Page(Range(1, 10)), 3},
      {"Down past the page scrolls by one line", downPastPage, Page(Range(2, 11)), 10},
      {"Up above the page scrolls back", {kPgDn, kUp, kUp}, Page(Range(9, 18)), 1},
      {"PgDn keeps the cursor row", {kDown, kPgDn}, Page(Range(11, 20)), 2},
      {"PgDn to a short last page puts the cursor on the last line", pageDowns,
       Page(Range(21, 25)), 5},
      {"PgUp from a whole page back", {kPgDn, kPgDn, kDown, kPgUp}, Page(Range(11, 20)), 2},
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
  toRow9OfPage3.push_back(kPgUp);
  EXPECT_EQ(Run(toRow9OfPage3, kEnter), 0);
  EXPECT_EQ(area, Record(1));
}

}  // namespace
