// What the keyboard decoder is told about the terminal it reads.
//
// Most terminals send the xterm forms of the keys, which the decoder knows
// by itself.  Some send other bytes, and a few send the same bytes for
// different keys: ESC [ 2 3 ~ is F11 on xterm but Shift+F1 on rxvt-unicode,
// PuTTY and the Linux console (where Shift adds 10 to a function key's
// number); ESC O D is Left on a terminal in application cursor mode but
// Ctrl+Left on PuTTY (whose Ctrl toggles the cursor keys' mode).  Two things
// the terminal itself tells decide, never a guess:
//   - the key capabilities of the terminfo entry TERM names (kf1..kf63, the
//     cursor and editing keys, and the extended capabilities kUP5, kLFT5,
//     kHOM5, ... of modified keys that ncurses' entries carry);
//   - its answers to the start-up queries, the secondary device attributes
//     (ESC [ > c) and the version (ESC [ > 0 q), which name the terminal
//     even behind a TERM that is not its own (PuTTY sets TERM=xterm).
// A KeyboardProfile holds what follows from them: the sequences whose
// meaning on this terminal differs from the decoder's own reading, and the
// one point of grammar where rxvt differs (ESC [ n $, Shift with an editing
// key, ends with "$").
//
// Everything here is computed once at start-up; nothing is owned.
#ifndef PLATFORM_TERMINAL_KEYS_H_
#define PLATFORM_TERMINAL_KEYS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_identity.h"

// One key as a terminal sends it: its bytes, the console key (before the
// keyboard reader's codes for modifiers) and the modifiers held.
struct KeySequence {
  std::string bytes;
  std::uint16_t key = 0;
  Modifiers mods;
  // Read so only until the terminal sends a function key with modifiers in
  // the xterm form: PuTTY numbers its function keys the VT220 way in its
  // default setting, where ESC [ 2 3 ~ is Shift+F1, but the xterm way in its
  // "Xterm 216+" setting, where the same bytes are F11 and Shift+F1 sends
  // ESC [ 1 ; 2 P.  Which setting it has, only its keys tell.
  bool untilXtermModifiers = false;
};

struct KeyboardProfile {
  // Sequences read before the decoder's own forms, exactly as they stand.
  std::vector<KeySequence> sequences;
  // ESC [ n $ is a key with Shift (rxvt), not the start of a longer
  // sequence with "$" as an intermediate byte.
  bool dollarEndsKey = false;
  // The character set of text the terminal sends (its locale's).
  TerminalCharset charset = TerminalCharset::kUtf8;
};

// The key capabilities of a terminfo entry: capability name and value, as
// TerminalCapabilities::Load reads them (kf1, kcuu1, kLFT5, ...).
using TerminfoKeys = std::vector<std::pair<std::string, std::string>>;

// The names of the key capabilities that MakeKeyboardProfile reads.
std::vector<std::string> TerminfoKeyNames();

// The profile for a terminal with these terminfo keys and this identity.
// A terminfo sequence that the decoder already reads as that key is left
// out, so that the profile holds only what differs.
KeyboardProfile MakeKeyboardProfile(const TerminfoKeys& terminfo, TerminalKind kind);

#endif  // PLATFORM_TERMINAL_KEYS_H_
