// keycodes: shows what the program's keyboard reader makes of each key and
// click on this terminal (the KeyCode in hexadecimal with its name, and the
// modifier state), and which terminal it believes it reads, until Esc is
// pressed twice in a row.  For operators who want to check what their
// terminal delivers; with --log, every piece of input the terminal sent and
// every key read are also written to a file, for the tests that type every
// key on real terminal emulators.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editing/keyboard.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/terminal_console.h"
#include "platform/terminal_host.h"

namespace {

constexpr const char* kHelp =
    "Usage: keycodes [--log FILE] [--help]\n"
    "\n"
    "Shows the key code (hexadecimal and name) and the modifier state of each\n"
    "key and mouse click, read through the same keyboard reader as expcodes,\n"
    "and the terminal it believes it is talking to.  Press Esc twice to end.\n"
    "Runs in a terminal of at least 80x25.\n"
    "\n"
    "  --log FILE  also writes every piece of input the terminal sent\n"
    "              (\"bytes\" and its hexadecimal) and every key and click read\n"
    "              (\"key\", its code, name and modifiers) to FILE, a new file\n"
    "\n"
    "Environment:\n"
    "  EXPCODES_ESC_DELAY  milliseconds of quiet after Esc that tell the Esc\n"
    "                      key from the start of another key's sequence\n";

constexpr int kFirstListRow = 5;

std::string Hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code) & 0xFFFF);
  return text;
}

std::string ModifierText(const Modifiers& mods) {
  std::string text;
  const std::pair<bool, const char*> parts[] = {{mods.leftAlt, "LeftAlt"},
                                                {mods.rightAlt, "RightAlt"},
                                                {mods.leftCtrl, "LeftCtrl"},
                                                {mods.rightCtrl, "RightCtrl"},
                                                {mods.shift, "Shift"}};
  for (const auto& [down, name] : parts) {
    if (!down) continue;
    if (!text.empty()) text += '+';
    text += name;
  }
  return text.empty() ? "none" : text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// One line of the list: the code, what it is, the modifier state.
std::string ListLine(int code, const std::string& what, const Modifiers& mods) {
  return Padded(Hex(code), 8) + Padded(what, 29) + " " + ModifierText(mods);
}

// The log file of --log: written through the host's files, a new file of
// the user's own, never through a symbolic link.
class KeyLog {
 public:
  // False (with errno's value in error) when the file cannot be made.
  bool Open(const std::string& path, int& error) {
    error = hostFiles().Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600,
                               fd_);
    return error == 0;
  }
  ~KeyLog() {
    if (fd_ >= 0) hostFiles().Close(fd_);
  }
  void Line(const std::string& line) {
    if (fd_ < 0) return;
    const std::string text = line + "\n";
    std::size_t done = 0;
    if (hostFiles().WriteAt(fd_, offset_, text.data(), text.size(), done) == 0)
      offset_ += static_cast<std::int64_t>(done);
  }

 private:
  int fd_ = -1;
  std::int64_t offset_ = 0;
};

std::string HexBytes(std::string_view bytes) {
  std::string hex;
  char pair[3];
  for (const char ch : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(ch));
    hex += pair;
  }
  return hex;
}

// Writes one line of the list at its foot, scrolling the list up when full,
// and to the log.
void AddLine(int& row, const std::string& line, KeyLog& log) {
  Console& screen = console();
  if (row > screen.Rows()) {
    screen.Scroll(kFirstListRow, 1, screen.Rows(), screen.Columns(), 1);
    row = screen.Rows();
  }
  screen.MoveCursor(row, 1);
  screen.Write(Padded(line, static_cast<std::size_t>(screen.Columns())));
  ++row;
  log.Line("key " + line);
}

// The log's head: what the keyboard decoder was told about the terminal
// (TERM, the answers to the start-up queries, TERM's key capabilities).
void LogTerminal(const TerminalConsole& terminal, KeyLog& log) {
  const char* type = std::getenv("TERM");
  log.Line(std::string("term ") + (type ? type : ""));
  std::string attributes;
  for (const int number : terminal.answers().secondaryAttributes)
    attributes += (attributes.empty() ? "" : ";") + std::to_string(number);
  log.Line("attributes " + attributes);
  log.Line("version " + HexBytes(terminal.answers().version));
  log.Line("identity " + terminal.identity().name);
  log.Line(std::string("locale ") + (terminal.charset() == TerminalCharset::kUtf8     ? "UTF-8"
                                     : terminal.charset() == TerminalCharset::kLatin1 ? "ISO-8859-1"
                                     : terminal.charset() == TerminalCharset::kLatin9
                                         ? "ISO-8859-15"
                                         : "ASCII"));
  std::string keys;
  for (const auto& [name, value] : terminal.terminfoKeys()) keys += " " + name + "=" + HexBytes(value);
  log.Line("terminfo" + keys);
}

void DrawHeading(const TerminalConsole& terminal) {
  Console& screen = console();
  screen.SetAttribute(0x07);
  screen.Clear();
  screen.SetAttribute(0x0F);
  screen.Write("keycodes: the key codes of the keyboard reader");
  screen.SetAttribute(0x07);
  screen.MoveCursor(2, 1);
  screen.Write("Press keys or click with the mouse.  Esc twice ends.");
  screen.MoveCursor(3, 1);
  const char* type = std::getenv("TERM");
  screen.Write(Utf8ToCp850("Terminal: " + terminal.identity().name + " (TERM=" +
                           (type ? type : "") + ")")
                   .substr(0, 80));
  screen.MoveCursor(4, 1);
  screen.SetAttribute(0x70);
  screen.Write(Padded("code    key or click                  modifiers", 80));
  screen.SetAttribute(0x07);
}

// Shows keys until Esc is pressed twice in a row.
void ShowKeys(KeyLog& log) {
  int row = kFirstListRow;
  int escapes = 0;
  while (escapes < 2) {
    int key, button, clickRow, clickColumn;
    ReadKeyEvent(key, button, clickRow, clickColumn);
    const Modifiers& mods = console().modifiers();
    if (button != 0) {
      const int code = static_cast<KeyCode>(clickColumn * 256 + button * 64 + clickRow);
      AddLine(row,
              ListLine(code,
                       std::string(button == 1 ? "left" : "right") + " click row " +
                           std::to_string(clickRow) + " column " + std::to_string(clickColumn),
                       mods),
              log);
      escapes = 0;
    } else if (key != 0 || PassedOverKey() != 0) {
      // A key the program has no code for (F11, F12) is shown too.
      const int code = key != 0 ? key : PassedOverKey();
      AddLine(row, ListLine(code, KeyName(code) + (key != 0 ? "" : " (no key)"), mods), log);
      escapes = key == kKeyEsc ? escapes + 1 : 0;
    } else {
      console().Flush();
      console().WaitForInput(Console::kUntilInput);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string logPath;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--log" && i + 1 < argc) {
      logPath = argv[++i];
      continue;
    }
    std::fprintf(stderr, "keycodes: unknown argument \"%s\" (see keycodes --help)\n",
                 argument.c_str());
    return 2;
  }
  if (!StandardStreamsAreTerminal()) {
    std::fputs("keycodes: standard input and output must be a terminal\n", stderr);
    return 1;
  }

  TerminalHost realHost;
  KeyLog log;
  int error = 0;
  if (!logPath.empty() && !log.Open(logPath, error)) {
    realHost.terminal.Restore();
    std::fprintf(stderr, "keycodes: cannot write the log %s: %s\n", logPath.c_str(),
                 std::strerror(error));
    return 1;
  }
  TerminalConsole& terminal = realHost.terminal;
  LogTerminal(terminal, log);
  terminal.SetInputTap([&log](std::string_view bytes) { log.Line("bytes " + HexBytes(bytes)); });
  terminal.SetCursorShape(CursorShape::kHidden);
  DrawHeading(terminal);
  ShowKeys(log);
  terminal.Restore();
  return 0;
}
