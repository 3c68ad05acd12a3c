// The terminal's input bytes turned into the console's input events.
//
// The terminal sends keys as characters (UTF-8) and escape sequences; the
// decoder knows the xterm forms with modifiers, the VT220 and rxvt forms
// (Shift+F3..F10 as ESC [ 2 5 ~ .. ESC [ 3 4 ~, Ctrl and Shift as the final
// "^", "$" and "@", rxvt's Shift and Ctrl arrows), the Linux console's
// F1-F5, ESC + character as Alt and ESC + a key's sequence as Alt with that
// key, modifyOtherKeys, the kitty keyboard protocol, SGR and X10 mouse
// reports and bracketed paste.  What a terminal sends differently from
// these, or where bytes mean different keys on different terminals, its
// KeyboardProfile (platform/terminal_keys.h) says.  Bytes arrive in
// whatever pieces the terminal wrote them: a sequence cut between two reads
// is held back until the rest arrives, and one too long to keep is dropped
// whole, its rest as it comes.  A lone Esc cannot be told from the start of
// a sequence by its bytes; the caller waits a short while without more
// input and then calls Expire, which takes what is held back as typed.
//
// Pasted text (between ESC [ 2 0 0 ~ and ESC [ 2 0 1 ~) arrives as typed
// characters, its control bytes dropped.  A paste never ends the program's
// hearing of keys: the caller ends one that the terminal left open with
// EndPaste after a pause, and text past kPasteTextLimit is dropped.
//
// The decoder owns the modifier state: the modifiers of the latest event, and
// the Alt, Ctrl and Shift keys held down as the kitty protocol reports them
// (presses of those keys alone are no event, but do change the state); and
// the terminal's answers to the start-up queries.
#ifndef PLATFORM_KEY_DECODER_H_
#define PLATFORM_KEY_DECODER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/terminal_keys.h"

class KeyDecoder {
 public:
  // Pasted bytes beyond this many are dropped, up to the paste's end: more
  // than any field or the calculator takes.
  static constexpr std::size_t kPasteTextLimit = 16 * 1024;

  // Reads the keys the way this terminal sends them.
  void UseProfile(KeyboardProfile profile) { profile_ = std::move(profile); }

  // Appends bytes read from the terminal.
  void Feed(std::string_view bytes);

  // Takes the next complete event; false when none is complete.  Replies of
  // the terminal and sequences that mean no key are consumed silently.
  bool Next(InputEvent& event);

  // True when bytes are held back waiting for the rest of a sequence, or
  // the rest of a sequence dropped for its length is still to come.
  bool HasPartial() const { return !buffer_.empty() || skipping_ != Skip::kNone; }

  // Takes the bytes held back as complete: a lone Esc becomes the Esc key,
  // ESC + a byte Alt + that character.
  void Expire() { expired_ = true; }

  // True inside a paste (its start read, its end not yet).
  bool Pasting() const { return pasting_; }
  // Ends a paste whose end the terminal did not send: the text read so far
  // has been delivered (as it came), a cut end marker held back is dropped,
  // and what comes next is read as keys again.
  void EndPaste();

  // Drops everything held back (typed-ahead keys are discarded).
  void Clear();

  // The number of bytes held back, waiting to be decoded.
  std::size_t Buffered() const { return buffer_.size(); }

  // The modifier state of the latest event or modifier key.
  const Modifiers& modifiers() const { return modifiers_; }

  // What the terminal answered to the start-up queries: the kitty keyboard
  // protocol's flags query, the secondary device attributes and version
  // queries, and the primary device attributes that every terminal answers
  // (its reply marks the end of the other replies).
  bool kittyAnswered() const { return kittyAnswered_; }
  bool attributesAnswered() const { return attributesAnswered_; }
  const TerminalAnswers& answers() const { return answers_; }

 private:
  // Sequences longer than this are dropped unread.
  static constexpr std::size_t kLongestSequence = 256;

  enum class Step { kEvent, kConsumed, kIncomplete };
  enum class Skip { kNone, kControlSequence, kString };
  struct Sequence;

  Step DecodeOne(InputEvent& event);
  Step DecodeEscape(InputEvent& event);
  Step DecodeLiteral(InputEvent& event);
  Step DecodeAltSequence(InputEvent& event);
  Step DecodeAltCharacter(InputEvent& event);
  Step DecodeCsi(InputEvent& event);
  Step DecodeSs3(InputEvent& event);
  Step DecodeString();
  Step Drop(Skip rest);
  Step SkipRest();
  Step DecodeText(std::size_t at, InputEvent& event, std::size_t& length);
  Step DecodePaste(InputEvent& event);
  Step DropPasteRest();
  Step DecodeX10Mouse(InputEvent& event);
  bool CsiEvent(const Sequence& seq, InputEvent& event);
  bool NumberedKey(const Sequence& seq, InputEvent& event);
  bool Reply(const Sequence& seq);
  bool KittyKey(const Sequence& seq, InputEvent& event);
  bool KittyModifierKey(int code, bool release);
  bool SgrMouse(const Sequence& seq, InputEvent& event);
  bool MouseEvent(int code, int column, int row, bool release, InputEvent& event);
  bool Emit(std::uint16_t key, Modifiers mods, InputEvent& event);
  bool EmitParameterised(std::uint16_t key, int m, Modifiers implied, InputEvent& event);

  KeyboardProfile profile_;
  std::string buffer_;
  bool expired_ = false;
  bool pasting_ = false;
  std::size_t pasted_ = 0;  // bytes of the current paste read so far
  Skip skipping_ = Skip::kNone;  // the rest of a sequence too long to keep
  int pressedButton_ = 0;
  Modifiers held_;  // modifier keys held, as the kitty protocol reports them
  Modifiers modifiers_;
  bool xtermModifiersSeen_ = false;  // a function key with modifiers came in the xterm form
  bool kittyAnswered_ = false;
  bool attributesAnswered_ = false;
  TerminalAnswers answers_;
};

// The milliseconds that tell a lone Esc from the start of a sequence: the
// environment variable EXPCODES_ESC_DELAY when it holds a number from 0 to
// 2000, else 25.
int EscapeDelayMilliseconds(const char* setting);

#endif  // PLATFORM_KEY_DECODER_H_
