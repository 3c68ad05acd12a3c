#include "screen/help.h"

#include <cerrno>
#include <utility>

#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/paths.h"
#include "platform/work_file.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/failure_report.h"
#include "session/session.h"

namespace {

constexpr char kHighlight = 30;
constexpr char kUnderline = 31;
constexpr char kReverse = 16;
constexpr int kShownCharacters = 76;

// Waits for a key on the console: mouse events are passed over.
int PollConsoleKey() {
  for (;;) {
    InputEvent event;
    while (console().PollEvent(event)) {
      if (event.type == InputEvent::Type::kKey) return event.key;
    }
    console().Flush();
    console().WaitForInput(Console::kUntilInput);
  }
}

std::function<int()>& KeyReader() {
  static std::function<int()> reader;
  return reader;
}

int ReadHelpKey() { return KeyReader() ? KeyReader()() : PollConsoleKey(); }

// Whether the topic names a help file of AJUDA itself: a plain file name,
// without a separator, a drive, "." or "..", or a control byte.
bool IsPlainTopic(const std::string& topic) {
  if (topic.empty() || topic == "." || topic == "..") return false;
  for (char ch : topic) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127 || ch == '\\' || ch == '/' || ch == ':') return false;
  }
  return true;
}

// The help file as fixed records of one screen line each, read whole.  A
// topic that is no plain file name, or a missing file, has no lines; a file
// that is there but cannot be read is told to the operator.
class HelpFile {
 public:
  HelpFile(const std::string& topic, int recordLength) : recordLength_(recordLength) {
    if (!IsPlainTopic(topic)) return;
    const FileError error = ReadWholeFile(HostPath("AJUDA\\" + topic + ".HLP"), bytes_);
    if (error && error.code != ENOENT) ReportFailure(FailureText("NO ES POT LLEGIR EL FITXER ", error));
  }

  // The number of lines: the size in records, rounded to the nearest whole
  // number (half to even).
  int Lines() const {
    const long long size = static_cast<long long>(bytes_.size());
    const long long whole = size / recordLength_;
    const long long rest = size % recordLength_;
    const bool up = 2 * rest > recordLength_ || (2 * rest == recordLength_ && whole % 2 == 1);
    return static_cast<int>(whole + (up ? 1 : 0));
  }

  // Line k (1-based); only the bytes the file holds, so a line past its end,
  // or of a missing file, is empty.
  std::string Line(int k) const {
    const std::size_t start = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(recordLength_);
    if (k < 1 || start >= bytes_.size()) return "";
    return bytes_.substr(start, static_cast<std::size_t>(recordLength_));
  }

 private:
  int recordLength_;
  std::string bytes_;
};

class HelpViewer {
 public:
  explicit HelpViewer(const std::string& topic)
      : topic_(topic), file_(topic, ScreenColumns()), lines_(file_.Lines()) {}

  void Run() {
    SetColor("+h");
    if (!OpenWindow(4, 1, ScreenRows() - 3, ScreenColumns())) {
      SetColor("-");
      return;
    }
    DrawFrame(2);
    SetColor("n");
    // The first page goes onto the frame's fill as it is: the cells no line
    // covers keep the frame's colour.
    ShowLines(1);
    for (int key = ReadHelpKey(); key != kKeyEsc; key = ReadHelpKey()) Act(key);
    CloseWindow();
    SetColor("-");
  }

 private:
  int Page() const { return ScreenRows() - 8; }

  void Act(int key) {
    const int page = Page();
    switch (key) {
      case kKeyF1:
        if (topic_ != "MAINMENU") ShowHelp("MAINMENU");
        break;
      case kKeyDown:
        if (lines_ >= next_) {
          Scroll(1);
          ShowLine(next_, page);
          ++next_;
        }
        break;
      case kKeyUp:
        if (next_ - page > 1) {
          --next_;
          Scroll(-1);
          ShowLine(next_ - page, 1);
        }
        break;
      case kKeyPgDn:
        if (lines_ >= next_) ShowPage(lines_ < next_ + page - 1 ? lines_ - page + 1 : next_);
        break;
      case kKeyPgUp:
        if (next_ - page - 1 > 0) ShowPage(std::max(next_, 2 * page) - 2 * page + 1);
        break;
      case kKeyHome:
        if (next_ - page - 1 > 0) ShowPage(1);
        break;
      case kKeyEnd:
        if (lines_ >= next_) ShowPage(lines_ - page + 1);
        break;
      default:
        break;
    }
  }

  // Blanks the text area and shows a page from line first.
  void ShowPage(int first) {
    Scroll(Page());
    ShowLines(first);
  }

  // Shows a page from line first; the line below the page comes next.
  void ShowLines(int first) {
    for (int row = 1; row <= Page(); ++row) ShowLine(first + row - 1, row);
    next_ = first + Page();
  }

  // Scrolls the text area, the window's inside: up for a positive count.
  void Scroll(int count) {
    const CurrentWindowState& w = CurrentWindow;
    ScrollRegion(w.top, w.left, w.bottom - 2, w.right - 2, count);
  }

  void ShowLine(int k, int row) {
    SetColor("n");
    bool highlight = false, underline = false, reverse = false;
    LocateInWindow(row, 2);
    const std::string line = file_.Line(k);
    if (line.find_first_of(std::string{kHighlight, kUnderline, kReverse}) == std::string::npos) {
      console().Write(line.substr(0, kShownCharacters));
      return;
    }
    int shown = 0;
    for (char ch : line) {
      if (ch == kHighlight) {
        highlight = !highlight;
        if (!underline) SetColor(highlight ? "h" : "n");
      } else if (ch == kUnderline) {
        underline = !underline;
        SetColor(underline ? "u" : "n");
      } else if (ch == kReverse) {
        reverse = !reverse;
        SetColor(reverse ? "r" : "n");
      } else if (++shown <= kShownCharacters) {
        console().Write(std::string(1, ch));
      }
    }
  }

  const std::string topic_;
  HelpFile file_;
  const int lines_;
  int next_ = 1;  // the line just below the last one shown
};

}  // namespace

void ShowHelp(const std::string& topic) {
  if (session.runMode == "WIN") {
    // The launcher is given only a help page of AJUDA itself.
    if (!IsPlainTopic(topic)) return;
    host().processes->RunAndWait(
        {host().environment->Get("COMSPEC"), "/C", "HLPRUN", "AJUDA\\" + topic + ".HTM"});
    return;
  }
  HelpViewer(topic).Run();
}

void SetHelpKeyReader(std::function<int()> reader) { KeyReader() = std::move(reader); }
