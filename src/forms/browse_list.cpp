#include "forms/browse_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "forms/block_editor.h"
#include "forms/browse_cache.h"
#include "forms/form_hooks.h"
#include "platform/host.h"
#include "screen/message_box.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/failure_report.h"
#include "session/form_definition.h"
#include "session/translation.h"
#include "storage/reading_stopped.h"
#include "storage/record_layer.h"

namespace {

constexpr int kSideStep = 8;  // columns a Left or Right scrolls

// Heading and frame characters (code page 850).
constexpr char kCornerLeft = static_cast<char>(201);   // ╔
constexpr char kCornerRight = static_cast<char>(187);  // ╗
constexpr char kBorder = static_cast<char>(205);       // ═
constexpr char kMoreLeft = 17;                         // ◄
constexpr char kMoreRight = 16;                        // ►

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One run of a list.
class BrowseRun {
 public:
  BrowseRun(int browse, const BrowseDefinition& definition, std::string startKey,
            std::string upperBound);

  // Shows the list until a key ends it; returns the list's result.
  int Run();

 private:
  bool Open();
  int Close(int key);
  void ActOnMove(int key);
  void Up();
  void Down();
  void PageUp();
  void PageDown();
  void Redraw();

  bool FetchLine();
  bool EntryAt(std::int64_t position, BrowseEntry& entry);
  bool ProduceLine(BrowseEntry& entry);
  bool PastUpperBound();
  bool EscTyped();
  void MoveCurrent(int count);
  void DrawHeading();
  void DrawPage();
  void ShowLine(int row, const std::string& line);
  void SetAtEnd() { atEnd_ = cachePosition_ == cache_.end() && exhausted_; }
  void TellCacheFailure();
  bool ReadingStopped(int status);
  bool ChosenRecordGone();

  const int browse_;
  const BrowseDefinition& definition_;
  const int file_;
  const int rows_;
  const int width_;
  std::string startKey_;
  std::string upperBound_;
  BrowseCache cache_;
  std::int64_t cachePosition_ = 1;
  bool started_ = false;
  bool exhausted_ = false;
  BrowseEntry current_;  // the current line and its header
  std::int64_t currentPosition_ = 1;
  std::int64_t lastHeader_ = 0;  // the back-link of the next entry written
  bool atStart_ = true;
  bool atEnd_ = false;
  std::int64_t pageTop_ = 1;
  std::int64_t nextPage_ = 0;  // 0: the page ends with the list's last line
  int cursorRow_ = 1;
  int offset_ = 1;    // the first character of each line shown
  int overhang_ = 0;  // widest line drawn so far, less the width
  bool cacheFailureTold_ = false;
  int readFailure_ = 0;  // the status at which reading the file stopped early
  int chosenStatus_ = 0;  // the status of reading the chosen line's record
};

BrowseRun::BrowseRun(int browse, const BrowseDefinition& definition, std::string startKey,
                     std::string upperBound)
    : browse_(browse),
      definition_(definition),
      file_(definition.recordFile),
      rows_(definition.window.bottom - definition.window.top - 1),
      width_(definition.window.right - definition.window.left - 1),
      startKey_(std::move(startKey)),
      upperBound_(std::move(upperBound)) {}

int BrowseRun::Run() {
  if (!Open()) return -1;
  DrawHeading();
  cachePosition_ = 1;
  DrawPage();
  for (;;) {
    // A file whose reading stopped early is told, and the list closes as
    // without a choice: its lines are not the file's.
    if (readFailure_ != 0) {
      ReportFailure(ReadingStoppedText(
          "LA LLISTA DE CONSULTA S'HA TANCAT: LA LECTURA DEL FITXER S'HA INTERROMPUT ", file_,
          readFailure_));
      return Close(kKeyEsc);
    }
    SetColor("u");
    ShowLine(cursorRow_, current_.line);
    TellCacheFailure();
    const int key = ReadKey();
    SetColor("h");
    ShowLine(cursorRow_, current_.line);
    switch (key) {
      case kKeyLeft:
      case kKeyRight:
      case kKeyUp:
      case kKeyDown:
      case kKeyPgUp:
      case kKeyPgDn:
        ActOnMove(key);
        break;
      case kKeyEnter:
        if (ChosenRecordGone()) break;
        return Close(key);
      default:
        return Close(key);
    }
  }
}

// Enter on a line whose record another operator deleted after the list read
// it: the operator is told, and the list stays open for another choice
// (closing it would leave the operator with no word of why nothing was
// chosen).
bool BrowseRun::ChosenRecordGone() {
  if (file_ < 1 || current_.recordPosition == 0) return false;
  chosenStatus_ = static_cast<std::int16_t>(DirectAccess(file_, current_.recordPosition));
  if (chosenStatus_ != kStatusInvalidRecordAddress) return false;
  std::string text = Translate(
      "EL REGISTRE D'AQUESTA L\xD6NIA JA NO HI \x90S: UN ALTRE USUARI L'HA ESBORRAT. "
      "TRIEU-NE UN ALTRE.");
  MessageBox(12, text);
  console().Beep();
  console().DiscardTypeAhead();
  ReadKey();
  CloseWindow();
  return true;
}

// The window, the lock mode, the key set and the cache, as the list opens.
// A window that cannot be shown opens nothing and ends the list.
bool BrowseRun::Open() {
  if (rows_ < 1 || width_ < 1) return false;
  if (file_ >= 1) SetLockMode(file_, "+d");
  SetColor("+n");
  const FormWindow& box = definition_.window;
  if (!OpenWindow(box.top, box.left, box.bottom, box.right)) {
    CloseWindow();
    SetColor("-");
    if (file_ >= 1) SetLockMode(file_, "-");
    return false;
  }
  DrawFrame(2);
  SetColor("h");
  SetEditKeys("+ea", KeyList({kKeyEnter, kKeyEsc, kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn, kKeyLeft,
                              kKeyRight}));
  if (definition_.nextBrowse != 0) SetEditKeys("a", KeyList({kKeyF4}));
  if (file_ != 0) {
    // A cache that cannot be made leaves the list without lines.
    exhausted_ = static_cast<bool>(cache_.Create());
  } else {
    cache_.OpenFound();
    exhausted_ = true;
  }
  return true;
}

// Ends the list with the key that ended it; returns the result.
int BrowseRun::Close(int key) {
  int result = -1;
  if (key == kKeyEnter) {
    if (file_ == 0)
      result = 0;
    else if (file_ >= 1 && current_.recordPosition != 0)
      result = chosenStatus_;  // read as the line was chosen
  }
  cache_.CloseAndDelete();
  if (key == kKeyF4 && definition_.nextBrowse != 0) {
    RunBrowse(definition_.nextBrowse, result);
    if (result == 0) formHooks().AfterBrowse(definition_.nextBrowse, 0, 0);
  }
  SetEditKeys("-", "");
  CloseWindow();
  SetColor("-");
  if (file_ >= 1) SetLockMode(file_, "-");
  return result;
}

void BrowseRun::ActOnMove(int key) {
  switch (key) {
    case kKeyLeft:
      if (offset_ > 1) {
        offset_ -= kSideStep;
        Redraw();
      }
      break;
    case kKeyRight:
      if (offset_ <= overhang_) {
        offset_ += kSideStep;
        Redraw();
      }
      break;
    case kKeyUp:
      Up();
      break;
    case kKeyDown:
      Down();
      break;
    case kKeyPgUp:
      PageUp();
      break;
    case kKeyPgDn:
      PageDown();
      break;
  }
}

// The operator is told, once a list, when Browse.tmp could not be made,
// written or read: the list then has only the lines it shows.
void BrowseRun::TellCacheFailure() {
  const FileError& failure = cache_.failure();
  if (!failure || cacheFailureTold_) return;
  cacheFailureTold_ = true;
  ReportFailure(FailureText(
      cache_.failedWriting() ? "NO ES POT ESCRIURE EL FITXER " : "NO ES POT LLEGIR EL FITXER ",
      failure));
}

void BrowseRun::Redraw() {
  DrawHeading();
  cachePosition_ = pageTop_;
  DrawPage();
}

void BrowseRun::Up() {
  if (atStart_) return;
  const std::int64_t before = currentPosition_;
  MoveCurrent(-1);
  if (currentPosition_ == before) return;
  if (cursorRow_ > 1) {
    --cursorRow_;
    return;
  }
  cachePosition_ = currentPosition_;  // the page begins with the current line
  DrawPage();
}

// A Down that finds no further line (the last records gave none) does
// nothing, as on the last line.
void BrowseRun::Down() {
  if (atEnd_) return;
  const std::int64_t before = currentPosition_;
  MoveCurrent(1);
  if (currentPosition_ == before) return;
  if (cursorRow_ < rows_) {
    ++cursorRow_;
    return;
  }
  // The page begins one line lower.
  BrowseEntry top;
  if (!cache_.Read(pageTop_, top)) return;
  cachePosition_ = pageTop_ + kBrowseHeaderLength + static_cast<std::int64_t>(top.line.size());
  DrawPage();
}

// The page before: the current line moves up a page, and the page top as
// far as the list goes; a page that reaches the first line shows it at the
// top, the cursor staying on the current line.
void BrowseRun::PageUp() {
  if (pageTop_ <= 1) return;
  MoveCurrent(-rows_);
  std::int64_t position = pageTop_;
  for (int step = 0; step < rows_; ++step) {
    BrowseEntry entry;
    const std::int32_t back = cache_.Read(position, entry) ? cache_.BackLink(position, entry) : 0;
    if (back == 0) {
      cursorRow_ = std::max(1, cursorRow_ - (rows_ - step));
      break;
    }
    position = back;
  }
  cachePosition_ = position;
  DrawPage();
}

// The next page, when the current page does not end with the list's last
// line.  A next page that turns out to have no line (the records after the
// page gave none) makes this page the last.
void BrowseRun::PageDown() {
  if (nextPage_ <= 0) return;
  BrowseEntry probe;
  if (!EntryAt(nextPage_, probe)) {
    nextPage_ = 0;
    SetAtEnd();
    return;
  }
  MoveCurrent(rows_);
  cachePosition_ = nextPage_;
  DrawPage();
}

// Reads the entry at the cache position into the current entry, producing
// lines from the record file when the cache does not hold one there yet.
// The cache position is left after the entry.  False when the list has no
// line there: the current entry is then unchanged.
bool BrowseRun::FetchLine() {
  const std::int64_t position = cachePosition_;
  BrowseEntry entry;
  const bool found = EntryAt(position, entry);
  if (found) {
    current_ = std::move(entry);
    currentPosition_ = position;
    cachePosition_ =
        position + kBrowseHeaderLength + static_cast<std::int64_t>(current_.line.size());
  }
  atStart_ = cache_.BackLink(currentPosition_, current_) == 0;
  SetAtEnd();
  return found;
}

// The entry at position: from the cache, or the next line produced from the
// record file when position is the cache's end.
bool BrowseRun::EntryAt(std::int64_t position, BrowseEntry& entry) {
  if (position < cache_.end()) {
    if (cache_.Read(position, entry)) return true;
    exhausted_ = true;  // a cache that cannot be read ends the list there
  }
  return !exhausted_ && ProduceLine(entry);
}

// Reads records until one gives a line, which is written at the cache's end.
// The list is exhausted at a status other than 0, past the upper bound, when
// Esc is typed, or when the cache takes no more lines.
bool BrowseRun::ProduceLine(BrowseEntry& entry) {
  if (!started_) {
    started_ = true;
    const int status = ReadByKey(file_, definition_.keyNumber, startKey_, 1);
    upperBound_ = CollationForm(upperBound_, file_);
    if (ReadingStopped(status) || PastUpperBound()) {
      exhausted_ = true;
      return false;
    }
  }
  for (;;) {
    std::string line = WithoutTrailingBlanks(formHooks().BrowseLine(browse_));
    const bool made = !line.empty();
    if (made) {
      const std::int64_t position = cache_.end();
      entry.backLink = static_cast<std::int32_t>(lastHeader_);
      entry.recordPosition = DirectAccess(file_, 0);
      entry.line = std::move(line);
      entry.line.resize(std::min(entry.line.size(), kBrowseLineLimit));
      if (const FileError failed = cache_.Append(entry)) {
        exhausted_ = true;
        return false;
      }
      lastHeader_ = position;
    }
    if (ReadingStopped(StepRecords(file_, 1)) || PastUpperBound() || EscTyped()) {
      exhausted_ = true;
      return made;
    }
    if (made) return true;
  }
}

// Whether a read ended the list's records: at the end of the file, or early
// at a failure, which is kept for the operator to be told.
bool BrowseRun::ReadingStopped(int status) {
  if (status != 0 && !ReachedTheEnd(status)) readFailure_ = status;
  return status != 0;
}

// Whether the current key lies past the upper bound: its first bytes, as
// many as the bound has, compare greater byte by byte.  No key lies past an
// empty bound, and the key is not asked for then (that asks the record
// manager for the file's statistics).
bool BrowseRun::PastUpperBound() {
  return !upperBound_.empty() && CurrentKeyValue(file_).substr(0, upperBound_.size()) > upperBound_;
}

// A look at the keyboard without waiting: one key is taken when one is
// there; anything but Esc is dropped.
bool BrowseRun::EscTyped() {
  InputEvent event;
  return console().PollEvent(event) && event.type == InputEvent::Type::kKey && event.key == kKeyEsc;
}

// Moves the current entry count entries forward or back, one FetchLine a
// step, stopping at the list's first or last line.
void BrowseRun::MoveCurrent(int count) {
  for (int step = 0; step < std::abs(count); ++step) {
    if (count < 0) {
      if (atStart_) return;
      cachePosition_ = current_.backLink;
      FetchLine();
    } else if (!FetchLine() || atEnd_) {
      return;
    }
  }
}

// The heading on the window's top border, from the offset: a blank in the
// heading shows as the border line and "_" as a blank; the marks at the
// corners tell that the lines go on to the left or to the right.
void BrowseRun::DrawHeading() {
  const std::string& heading = definition_.heading;
  std::string row(1, offset_ == 1 ? kCornerLeft : kMoreLeft);
  for (int i = offset_; i < offset_ + width_; ++i) {
    const char ch = i <= static_cast<int>(heading.size()) ? heading[i - 1] : ' ';
    row += ch == ' ' ? kBorder : ch == '_' ? ' ' : ch;
  }
  const bool more = overhang_ >= offset_ || static_cast<int>(heading.size()) >= offset_ + width_;
  row += more ? kMoreRight : kCornerRight;
  SetColor("+n");
  LocateInWindow(0, 0);
  console().Write(row);
  SetColor("-");
}

// Draws a page from the cache position, producing lines as needed; the page
// ends early at the list's last line, and the cursor stays on a line.
void BrowseRun::DrawPage() {
  const std::int64_t remembered = currentPosition_;
  pageTop_ = cachePosition_;
  nextPage_ = 0;
  int row = 1;
  for (; row <= rows_; ++row) {
    if (!FetchLine()) {
      cursorRow_ = std::min(cursorRow_, std::max(1, row - 1));
      break;
    }
    ShowLine(row, current_.line);
    overhang_ = std::max(overhang_, static_cast<int>(current_.line.size()) - width_);
    if (atEnd_) {
      cursorRow_ = std::min(cursorRow_, row);
      ++row;
      break;
    }
  }
  if (row > rows_ && !atEnd_) nextPage_ = cachePosition_;
  for (; row <= rows_; ++row) ShowLine(row, std::string());
  cachePosition_ = remembered;
  FetchLine();
}

// The line from the offset on one window row, cut or blank-padded to the
// window's width.
void BrowseRun::ShowLine(int row, const std::string& line) {
  std::string shown =
      static_cast<std::size_t>(offset_) <= line.size()
          ? line.substr(static_cast<std::size_t>(offset_ - 1), static_cast<std::size_t>(width_))
          : std::string();
  shown.resize(static_cast<std::size_t>(width_), ' ');
  LocateInWindow(row, 1);
  console().Write(shown);
}

}  // namespace

void RunBrowse(int browse, int& result) {
  const BrowseDefinition* definition = formDefinition.FindBrowse(browse);
  if (definition == nullptr) {
    result = -1;
    return;
  }
  if (definition->filterBlock != 0) {
    int key = 0;
    EditBlock(definition->filterBlock, key);
    if (key == kKeyEsc) {
      result = -1;
      return;
    }
  }
  std::string startKey;
  std::string upperBound;
  result = formHooks().BeforeBrowse(browse, startKey, upperBound);
  if (result != 0) return;
  result = BrowseRun(browse, *definition, std::move(startKey), std::move(upperBound)).Run();
}
