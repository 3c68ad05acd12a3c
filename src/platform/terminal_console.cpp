#include "platform/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/diagnostics.h"
#include "platform/key_codes.h"
#include "platform/termination.h"

namespace {

// Bits of the signal handlers' state.  The handlers only set flags and write
// to the wake-up pipe; the last resort of the termination signals restores
// the terminal with async-signal-safe calls.
volatile sig_atomic_t sizeChanged = 0;
int wakePipe[2] = {-1, -1};
// The bytes that give the terminal back, written by the last-resort path.
char emergencyReset[512];
std::size_t emergencyResetLength = 0;
struct termios originalModes;
bool haveOriginalModes = false;
TerminalConsole* activeConsole = nullptr;

// How long the start-up query and the final drain wait for the terminal.
constexpr int kReplyWaitMs = 300;
// A terminal sends a paste in one burst: a paste whose end has not come
// after this long without input is over.
constexpr int kPasteIdleMs = 500;
// Input read ahead of the decoder at most; the rest waits in the terminal.
constexpr std::size_t kReadAhead = 64 * 1024;

// The start-up queries: the kitty keyboard protocol's flags, the version,
// the secondary device attributes and last the primary device attributes,
// which every terminal answers, so that its answer ends the wait.
constexpr const char* kQueries = "\x1b[?u\x1b[>0q\x1b[>c\x1b[c";
// Cursor keys in their normal mode (PuTTY's Ctrl+arrows are read by it);
// xterm's Alt and Meta keys sending an Esc prefix rather than setting the
// eighth bit, their settings saved first and restored at the end.
constexpr const char* kNormalCursorKeys = "\x1b[?1l";
constexpr const char* kAltSendsEscape = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr const char* kAltRestored = "\x1b[?1036;1039r";
// The cursor keys and keypad back in their normal mode (what full-screen
// programs such as pagers turn on).
constexpr char kKeypadLocal[] = "\x1b[?1l\x1b>";

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void WriteRaw(const std::string& bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

void EmergencyRestore() {
  WriteAll(STDOUT_FILENO, emergencyReset, emergencyResetLength);
  if (haveOriginalModes) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &originalModes);
}

// A fault gives the terminal back before the process ends the way the
// fault ends it (the handler is reset to the default action on entry).
void OnFault(int sig) {
  EmergencyRestore();
  ::raise(sig);
}

void OnSizeChange(int) {
  sizeChanged = 1;
  const char byte = 'w';
  [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

void InstallSignalHandlers() {
  if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = -1;
  InstallTerminationSignals();
  SetLastResort(EmergencyRestore);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnSizeChange;
  ::sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = OnFault;
  action.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &action, nullptr);
}

void RestoreAtExit() {
  if (activeConsole != nullptr) activeConsole->Restore();
}

// The character set the terminal shows, as the user's locale names it.  The
// program's own character type is UTF-8 whatever it is.
TerminalCharset UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const TerminalCharset charset = CharsetOfCodeset(nl_langinfo(CODESET));
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  return charset;
}

std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

// The terminal's input in raw mode: every byte as it comes, Ctrl+C and
// Ctrl+S among them, nothing echoed.
void EnterRawMode() {
  if (!haveOriginalModes) return;
  struct termios modes = originalModes;
  ::cfmakeraw(&modes);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
}

// The capabilities of the terminal type TERM names; ends the program when
// the system does not know it.
TerminalCapabilities TerminalTypeCapabilities() {
  const char* type = std::getenv("TERM");
  TerminalCapabilities caps;
  const std::string name = type ? type : "";
  if (!TerminalCapabilities::Load(name, caps)) {
    const std::string problem =
        TerminalCapabilities::Known(name)
            ? "the terminal type \"" + name +
                  "\" cannot place the cursor on the screen, which the program's screen needs: "
                  "run it in a terminal that can (a terminal emulator such as xterm, the Linux "
                  "console, tmux or screen) with TERM naming that terminal's type, for example "
                  "TERM=xterm-256color"
            : "the terminal type \"" + name +
                  "\" is not known to this system: set TERM to this terminal's type, for "
                  "example TERM=xterm-256color (toe -a lists the types the system knows)";
    WriteDiagnostic("expcodes", problem);
    LogToSystem("expcodes", problem);
    std::exit(1);
  }
  return caps;
}

void DrainWakePipe() {
  char bytes[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

bool StandardStreamsAreTerminal() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

TerminalConsole::TerminalConsole() : caps_(TerminalTypeCapabilities()), renderer_(caps_) {
  charset_ = UseUtf8Locale();
  renderer_.SetGlyphs(GlyphEncoder(charset_, caps_.acsc, {}));
  haveOriginalModes = ::tcgetattr(STDIN_FILENO, &originalModes) == 0;
  InstallSignalHandlers();
  EnterRawMode();
  escDelay_ = EscapeDelayMilliseconds(std::getenv("EXPCODES_ESC_DELAY"));
  mousePresent_ = caps_.mouse;
  active_ = true;
  activeConsole = this;
  static bool registered = false;
  if (!registered) registered = std::atexit(RestoreAtExit) == 0;

  WriteRaw(caps_.enterScreen);  // the alternate screen now, before the query's replies
  QueryTerminal();
  StartModes();

  const std::string reset = ModesOff() + renderer_.Reset() + caps_.leaveScreen;
  emergencyResetLength = std::min(reset.size(), sizeof emergencyReset);
  std::memcpy(emergencyReset, reset.data(), emergencyResetLength);
  // The screen itself is shown by the first poll, once the program has set
  // up its cursor.
  ReadSize();
  if (tooSmall_) DrawTooSmallNotice();
}

TerminalConsole::~TerminalConsole() {
  Restore();
  if (activeConsole == this) activeConsole = nullptr;
}

// Asks whether the terminal speaks the kitty keyboard protocol and which
// terminal it is, then tells the decoder how this terminal sends its keys.
// Keys typed meanwhile stay in the decoder.
void TerminalConsole::QueryTerminal() {
  WriteRaw(kQueries);
  const TimePoint until = Now() + std::chrono::milliseconds(kReplyWaitMs);
  while (!decoder_.attributesAnswered() && Now() < until) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Now()).count();
    if (::poll(&fd, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) continue;
    if (!ReadAvailable()) break;
    // The replies are consumed by the decoder; keys typed meanwhile are kept
    // for the first polls.
    InputEvent event;
    while (decoder_.Next(event)) early_.push_back(event);
  }
  kitty_ = decoder_.kittyAnswered();
  const char* type = std::getenv("TERM");
  identity_ = IdentifyTerminal(type ? type : "", decoder_.answers());
  KeyboardProfile profile = MakeKeyboardProfile(caps_.keys, identity_.kind);
  profile.charset = charset_;
  decoder_.UseProfile(std::move(profile));
  renderer_.SetGlyphs(GlyphEncoder(charset_, caps_.acsc, GlyphsLacking(identity_.kind)));
}

// Keyboard modes: the kitty protocol (all keys as sequences, with their
// events and text, so that Alt held alone is seen) where the terminal has
// it, else modifyOtherKeys; bracketed paste; the cursor keys' normal mode;
// xterm's Alt sending an Esc, its setting saved for ModesOff to restore.
void TerminalConsole::StartModes() {
  WriteRaw(std::string(kitty_ ? "\x1b[>31u" : "\x1b[>4;1m") + "\x1b[?2004h" + kNormalCursorKeys +
           kAltSendsEscape);
  if (mouseOn_) WriteRaw("\x1b[?1000h\x1b[?1002h\x1b[?1006h");
}

std::string TerminalConsole::ModesOff() const {
  std::string off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?2004l";
  off += kitty_ ? "\x1b[<u" : "\x1b[>4m";
  return off + kAltRestored + caps_.cursorShapeReset;
}

// Gives the screen back to the shell: modes off, the terminal's own
// rendition, the cursor shown, the normal screen (or, on a terminal without
// one, the cursor below what the program showed).
void TerminalConsole::LeaveScreen() {
  std::string out = ModesOff() + renderer_.Reset();
  if (caps_.leaveScreen.empty()) {
    out += renderer_.TextAt(rows_ - 1, 0, "\r\n");
  } else {
    out += caps_.leaveScreen;
  }
  WriteRaw(out);
  shownVersion_ = ~0ULL;
}

void TerminalConsole::Restore() {
  if (!active_) return;
  active_ = false;
  emergencyResetLength = 0;
  if (!suspended_) LeaveScreen();
  suspended_ = false;
  DrainReplies();
  if (haveOriginalModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &originalModes);
}

// Reads until the terminal has answered a device attributes query, so that
// no reply of the terminal is left to land on the shell's command line; then
// drops whatever is still unread.
void TerminalConsole::DrainReplies() {
  struct termios modes;
  const bool haveModes = ::tcgetattr(STDIN_FILENO, &modes) == 0;
  if (haveModes) {
    struct termios rawModes = modes;
    ::cfmakeraw(&rawModes);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &rawModes);
  }
  KeyDecoder replies;
  WriteRaw("\x1b[c");
  const TimePoint until = Now() + std::chrono::milliseconds(kReplyWaitMs);
  char bytes[512];
  while (!replies.attributesAnswered() && Now() < until) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) continue;
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) break;
    replies.Feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    InputEvent ignored;
    while (replies.Next(ignored)) {
    }
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  if (haveModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// Takes every byte the terminal has sent; false when the terminal is gone.
bool TerminalConsole::ReadAvailable() {
  char bytes[4096];
  for (;;) {
    if (decoder_.Buffered() >= kReadAhead) return true;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return true;
    if ((fd.revents & POLLIN) == 0) return false;  // hung up
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    const std::string_view piece(bytes, static_cast<std::size_t>(n));
    if (inputTap_) inputTap_(piece);
    decoder_.Feed(piece);
    lastInput_ = Now();
    partialExpired_ = false;
    if (static_cast<std::size_t>(n) < sizeof bytes) return true;
  }
}

// Acts on the signals that arrived.  The wake-up pipe is emptied by the
// wait that it woke, not here, so that a poll costs no read of it.
void TerminalConsole::HandleSignals() {
  if (sizeChanged) {
    sizeChanged = 0;
    CheckSize();
  }
  EndIfTerminated();
}

void TerminalConsole::ReadSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
  tooSmall_ = rows_ < kRows || columns_ < kColumns;
}

void TerminalConsole::CheckSize() {
  const bool wasTooSmall = tooSmall_;
  ReadSize();
  // Keys typed at the notice were meant for no screen of the program's: they
  // go, so that nothing is done that the operator never saw.
  if (wasTooSmall && !tooSmall_) DiscardTypeAhead();
  renderer_.Invalidate();  // repaint everything
  shownVersion_ = ~0ULL;
  if (tooSmall_) {
    DrawTooSmallNotice();
  } else {
    Flush();
  }
}

void TerminalConsole::SetTooSmallNotice(TooSmallNotice notice) {
  tooSmallNotice_ = std::move(notice);
  if (active_ && !suspended_ && tooSmall_) DrawTooSmallNotice();
}

void TerminalConsole::DrawTooSmallNotice() {
  const std::vector<std::string> notice =
      tooSmallNotice_ ? tooSmallNotice_(columns_, rows_)
                      : std::vector<std::string>{
                            "The screen needs at least 80 columns and 25 rows.",
                            "This terminal has " + std::to_string(columns_) + " columns and " +
                                std::to_string(rows_) + " rows.",
                            "Please enlarge it to go on.",
                            "Esc or Ctrl+C leaves.",
                        };
  std::string out = renderer_.ClearForText();
  int row = std::max(0, rows_ / 2 - 1);
  for (const std::string& line : notice) {
    const int column = std::max(0, (columns_ - static_cast<int>(line.size())) / 2);
    out += renderer_.TextAt(row++, column,
                            renderer_.Text(line.substr(0, std::max(0, columns_ - column))));
  }
  WriteRaw(out);
}

void TerminalConsole::Flush() {
  if (!active_ || suspended_ || tooSmall_) return;
  if (version() == shownVersion_) return;
  WriteRaw(renderer_.Render(*this, rows_, columns_));
  shownVersion_ = version();
}

int TerminalConsole::MillisecondsUntilEscExpires() const {
  const auto passed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Now() - lastInput_).count();
  return static_cast<int>(std::max<long>(0, escDelay_ - passed));
}

int TerminalConsole::MillisecondsUntilPasteEnds() const {
  const auto passed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Now() - lastInput_).count();
  return static_cast<int>(std::max<long>(0, std::max(kPasteIdleMs, escDelay_) - passed));
}

// The decoder's next event, once the pauses that end what it holds back
// have passed: a paste left open ends (its text so far has been typed), and
// then a lone Esc or a cut sequence is taken as typed.
bool TerminalConsole::NextEvent(InputEvent& event) {
  if (decoder_.Next(event)) return true;
  if (decoder_.Pasting() && MillisecondsUntilPasteEnds() == 0) {
    decoder_.EndPaste();
    if (decoder_.Next(event)) return true;
  }
  if (decoder_.HasPartial() && !partialExpired_ && MillisecondsUntilEscExpires() == 0) {
    decoder_.Expire();
    if (decoder_.Next(event)) return true;
    // What is still held back (the rest of a paste) waits for more input.
    partialExpired_ = decoder_.HasPartial();
  }
  return false;
}

// While the notice shows, the keys are read and dropped, except Esc and
// Ctrl+C, which end the program as an interrupt does.
void TerminalConsole::KeysAtTheNotice() {
  if (!ReadAvailable()) {
    RequestTermination(SIGHUP);  // the terminal is gone
    HandleSignals();
    return;
  }
  early_.clear();
  InputEvent event;
  for (;;) {
    bool got = decoder_.Next(event);
    if (!got && decoder_.HasPartial() && MillisecondsUntilEscExpires() == 0) {
      decoder_.Expire();
      got = decoder_.Next(event);
      if (!got) decoder_.Clear();
    }
    if (!got) break;
    if (event.type == InputEvent::Type::kKey && (event.key == kKeyEsc || event.key == kKeyCtrlC)) {
      RequestTermination(SIGINT);
      HandleSignals();
    }
  }
}

bool TerminalConsole::PollEvent(InputEvent& event) {
  HandleSignals();
  Flush();
  if (suspended_) return false;
  if (tooSmall_) {
    KeysAtTheNotice();
    return false;
  }
  if (!ReadAvailable()) {
    RequestTermination(SIGHUP);  // the terminal is gone
    HandleSignals();
  }
  bool got = false;
  if (!early_.empty()) {
    event = early_.front();
    early_.pop_front();
    got = true;
  } else {
    got = NextEvent(event);
  }
  modifiers_ = decoder_.modifiers();
  return got;
}

void TerminalConsole::WaitForInput(int milliseconds) {
  HandleSignals();
  Flush();
  if (decoder_.HasPartial() && !partialExpired_) {
    const int escLeft = MillisecondsUntilEscExpires();
    milliseconds = milliseconds < 0 ? escLeft : std::min(milliseconds, escLeft);
  }
  if (decoder_.Pasting()) {
    const int pasteLeft = MillisecondsUntilPasteEnds();
    milliseconds = milliseconds < 0 ? pasteLeft : std::min(milliseconds, pasteLeft);
  }
  pollfd fds[3] = {{wakePipe[0], POLLIN, 0},
                   {TerminationWakeDescriptor(), POLLIN, 0},
                   {STDIN_FILENO, POLLIN, 0}};
  const nfds_t count = suspended_ ? 2 : 3;
  if (::poll(fds, count, milliseconds) > 0 && (fds[0].revents & POLLIN) != 0) DrainWakePipe();
  HandleSignals();
}

void TerminalConsole::Beep() { WriteRaw(caps_.alert.empty() ? std::string("\a") : caps_.alert); }

void TerminalConsole::SetMouseReporting(bool on) {
  if (!mousePresent_ || on == mouseOn_) return;
  mouseOn_ = on;
  WriteRaw(on ? "\x1b[?1000h\x1b[?1002h\x1b[?1006h" : "\x1b[?1006l\x1b[?1002l\x1b[?1000l");
}

void TerminalConsole::DiscardTypeAhead() {
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  ReadAvailable();
  decoder_.Clear();
  early_.clear();
}

void TerminalConsole::Suspend() {
  if (!active_ || suspended_) return;
  Flush();
  LeaveScreen();
  if (haveOriginalModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &originalModes);
  suspended_ = true;
}

void TerminalConsole::Resume() {
  if (!active_ || !suspended_) return;
  suspended_ = false;
  // The program that had the terminal may have been killed with its modes on
  // (a pager's keypad mode and alternate screen, mouse reporting, a colour):
  // they go first, then the terminal is ours again as it was.
  WriteRaw(std::string(kKeypadLocal) + ModesOff() + renderer_.Reset() + caps_.leaveScreen);
  EnterRawMode();
  WriteRaw(caps_.enterScreen);
  StartModes();
  CheckSize();  // the child may have seen the terminal resized; repaints all
}
