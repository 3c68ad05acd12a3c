// Which terminal the program is talking to.
//
// TERM names a terminal type, but many terminals set TERM=xterm whatever
// they are.  The terminal's own answers to the start-up queries name it:
// the secondary device attributes (ESC [ > c), whose first number is the
// terminal's own on xterm (41), rxvt (82 "R", rxvt-unicode 85 "U"), screen
// (83 "S"), tmux (84 "T") and VTE (65), and which PuTTY always answers
// 0;136;0; and the version (ESC [ > 0 q), which xterm, kitty, foot, WezTerm
// and tmux answer by name.  Where it answered neither, TERM's name is all
// there is.
#ifndef PLATFORM_TERMINAL_IDENTITY_H_
#define PLATFORM_TERMINAL_IDENTITY_H_

#include <string>
#include <string_view>
#include <vector>

// The terminal families whose keys or answers the program tells apart.
enum class TerminalKind {
  kUnknown,
  kXterm,
  kRxvt,
  kPutty,
  kVte,
  kKitty,
  kAlacritty,
  kFoot,
  kWezTerm,
  kTmux,
  kScreen,
  kLinuxConsole,
};

// The terminal's answers to the start-up queries (empty when it gave none).
struct TerminalAnswers {
  std::vector<int> secondaryAttributes;  // ESC [ > Pp ; Pv ; Pc c
  std::string version;                   // ESC P > | text ESC \ .
};

struct TerminalIdentity {
  TerminalKind kind = TerminalKind::kUnknown;
  std::string name;  // as the operator reads it: "xterm 379", "PuTTY", ...
};

// The terminal behind TERM, by its answers first and by TERM's name when
// it gave none (the Linux console answers no secondary query).
TerminalIdentity IdentifyTerminal(std::string_view term, const TerminalAnswers& answers);

#endif  // PLATFORM_TERMINAL_IDENTITY_H_
