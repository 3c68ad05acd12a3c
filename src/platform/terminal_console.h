// The console on the terminal the program runs in (standard input and
// output).
//
// The screen model is shown in UTF-8 on the alternate screen, through the
// terminal's terminfo entry (TerminalRenderer); only what changed since the
// last showing is written, and a terminal smaller than 80x25 shows a notice
// instead until it is enlarged.
// Input does not go through curses: the terminal is put in raw mode and its
// bytes are decoded by KeyDecoder, told at start-up which terminal it reads
// (its terminfo keys and its answers to the device attributes and version
// queries, platform/terminal_keys.h).  While the console is active the
// terminal is the program's: keyboard modes (kitty protocol or
// modifyOtherKeys, bracketed paste, normal cursor keys, and xterm's Alt as
// an Esc prefix, whose earlier setting the terminal saves) are on, and mouse
// reporting while the program asks for it.  Restore gives everything back,
// the saved Alt setting included; it runs however the process ends
// (destructor, std::exit, the termination signals' last resort).  A paste
// whose end the terminal does not send ends after a pause without input.
// Polls and waits are safe points for the termination signals
// (platform/termination.h); a terminal that goes away counts as SIGHUP.
//
// One TerminalConsole at a time.
#ifndef PLATFORM_TERMINAL_CONSOLE_H_
#define PLATFORM_TERMINAL_CONSOLE_H_

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/terminal_renderer.h"

class TerminalConsole : public Console {
 public:
  // Takes the terminal.  Standard input and output must be a terminal
  // (StandardStreamsAreTerminal).
  TerminalConsole();
  ~TerminalConsole() override;

  void Beep() override;
  // Shows pending screen changes, then reads what the terminal sent.  Never
  // waits; a lone Esc is delivered by the first poll after the Esc pause.
  bool PollEvent(InputEvent& event) override;
  // Shows pending screen changes and blocks until the terminal sends bytes,
  // the Esc pause of a held-back Esc ends, a signal arrives or the time has
  // passed (a negative time: no limit).
  void WaitForInput(int milliseconds) override;
  bool MousePresent() const override { return mousePresent_; }
  void SetMouseReporting(bool on) override;
  void DiscardTypeAhead() override;
  void Flush() override;
  void Suspend() override;
  void Resume() override;

  // Gives the terminal back: modes off, normal screen, cursor shown, cooked
  // mode, the terminal's pending replies read and dropped.  Safe to call more
  // than once.
  void Restore();

  // The terminal the console believes it is talking to, what it answered
  // to the start-up queries, and the key capabilities of its terminfo entry.
  const TerminalIdentity& identity() const { return identity_; }
  const TerminalAnswers& answers() const { return decoder_.answers(); }
  const TerminfoKeys& terminfoKeys() const { return caps_.keys; }
  // The character set the locale shows (and the terminal types in).
  TerminalCharset charset() const { return charset_; }

  // Calls tap with every piece of input the terminal sends, as read (for
  // the keycodes tool's log); an empty tap stops it.
  using InputTap = std::function<void(std::string_view bytes)>;
  void SetInputTap(InputTap tap) { inputTap_ = std::move(tap); }

  // The lines of the notice shown while the terminal is smaller than 80x25,
  // in code page 850, given the terminal's columns and rows.  The program
  // sets them in its session's language; until then they are in English.
  using TooSmallNotice = std::function<std::vector<std::string>(int columns, int rows)>;
  void SetTooSmallNotice(TooSmallNotice notice);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  void StartModes();
  std::string ModesOff() const;
  void LeaveScreen();
  void ReadSize();
  void QueryTerminal();
  bool ReadAvailable();
  void HandleSignals();
  void CheckSize();
  void DrawTooSmallNotice();
  void KeysAtTheNotice();
  int MillisecondsUntilEscExpires() const;
  int MillisecondsUntilPasteEnds() const;
  bool NextEvent(InputEvent& event);
  void DrainReplies();

  KeyDecoder decoder_;
  std::deque<InputEvent> early_;  // keys typed while the start-up query ran
  TerminalCapabilities caps_;
  TerminalRenderer renderer_;
  std::uint64_t shownVersion_ = ~0ULL;  // the model's version the terminal shows
  int rows_ = kRows;                    // the terminal's size
  int columns_ = kColumns;
  bool active_ = false;
  bool suspended_ = false;
  bool tooSmall_ = false;
  bool mousePresent_ = false;
  bool mouseOn_ = false;  // the terminal reports the mouse
  bool kitty_ = false;
  int escDelay_ = 25;
  TooSmallNotice tooSmallNotice_;
  TerminalIdentity identity_;
  TerminalCharset charset_ = TerminalCharset::kUtf8;  // what the locale shows
  InputTap inputTap_;
  TimePoint lastInput_{};
  bool partialExpired_ = false;  // the Esc pause has passed over what is held back
};

// True when standard input and standard output are both a terminal.
bool StandardStreamsAreTerminal();

#endif  // PLATFORM_TERMINAL_CONSOLE_H_
