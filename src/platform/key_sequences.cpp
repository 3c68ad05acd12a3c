// What the terminal's control sequences mean: keys in the xterm, VT220 and
// rxvt forms, the kitty keyboard protocol and modifyOtherKeys, mouse
// reports, and the terminal's answers to the start-up queries.  The framing
// that finds them in the bytes is in key_decoder.cpp.
#include <array>
#include <vector>

#include "platform/codepage.h"
#include "platform/key_codes.h"
#include "platform/key_decoder.h"

namespace {

constexpr Modifiers kShiftOnly{.shift = true};
constexpr Modifiers kCtrlOnly{.leftCtrl = true};

struct FinalKey {
  char final;
  std::uint16_t key;
};
// CSI and SS3 sequences named by their final byte: "ESC [ A", "ESC [ 1;5 A",
// "ESC O P", ...  PuTTY's keypad 5 is "ESC [ G".
constexpr auto kFinalKeys = std::to_array<FinalKey>({
    {'A', kKeyUp},
    {'B', kKeyDown},
    {'C', kKeyRight},
    {'D', kKeyLeft},
    {'E', kKeyPad5},
    {'G', kKeyPad5},
    {'F', kKeyEnd},
    {'H', kKeyHome},
    {'P', kKeyF1},
    {'Q', kKeyF2},
    {'R', kKeyF3},
    {'S', kKeyF4},
    {'Z', kKeyShiftTab},
});

struct NumberKey {
  int number;
  std::uint16_t key;
  bool shift = false;  // the VT220's F13..F20, which Shift+F3..F10 send
};
// "ESC [ n ~" and "ESC [ n;m ~" (and rxvt's "ESC [ n ^", "$", "@").
constexpr auto kNumberKeys = std::to_array<NumberKey>({
    {1, kKeyHome},       {2, kKeyInsert},     {3, kKeyDelete},     {4, kKeyEnd},
    {5, kKeyPgUp},       {6, kKeyPgDn},       {7, kKeyHome},       {8, kKeyEnd},
    {11, kKeyF1},        {12, kKeyF2},        {13, kKeyF3},        {14, kKeyF4},
    {15, kKeyF5},        {17, kKeyF6},        {18, kKeyF7},        {19, kKeyF8},
    {20, kKeyF9},        {21, kKeyF10},       {23, kScanF11},      {24, kScanF12},
    {25, kKeyF3, true},  {26, kKeyF4, true},  {28, kKeyF5, true},  {29, kKeyF6, true},
    {31, kKeyF7, true},  {32, kKeyF8, true},  {33, kKeyF9, true},  {34, kKeyF10, true},
});

// The modifiers that rxvt's final bytes add to a numbered key.
struct FinalModifiers {
  char final;
  Modifiers mods;
};
constexpr auto kNumberedFinals = std::to_array<FinalModifiers>({
    {'~', {}},
    {'^', kCtrlOnly},
    {'$', kShiftOnly},
    {'@', {.leftCtrl = true, .shift = true}},
});

// The kitty keyboard protocol's numbers for keys outside Unicode.
enum KittyKey : int {
  kKittyKeypad0 = 57399,  // .. 57408 keypad 9
  kKittyKeypadDecimal = 57409,
  kKittyKeypadEqual = 57415,
  kKittyKeypadEnter = 57414,
  kKittyKeypadLeft = 57417,  // .. 57427 keypad Begin
  kKittyLeftShift = 57441,
  kKittyLeftControl = 57442,
  kKittyLeftAlt = 57443,
  kKittyRightShift = 57447,
  kKittyRightControl = 57448,
  kKittyRightAlt = 57449,
};
// Keypad Left, Right, Up, Down, PgUp, PgDn, Home, End, Insert, Delete, Begin.
constexpr std::array<KeyCode, 11> kKeypadMoveKeys = {kKeyLeft,   kKeyRight,  kKeyUp,   kKeyDown,
                                                     kKeyPgUp,   kKeyPgDn,   kKeyHome, kKeyEnd,
                                                     kKeyInsert, kKeyDelete, kKeyPad5};
// Keypad . / * - + Enter =.
constexpr std::string_view kKeypadCharacters = "./*-+\r=";

// The modifiers of an xterm or kitty parameter m: m - 1 = Shift 1 + Alt 2 +
// Ctrl 4 (higher bits, the lock keys among them, are not modifiers here).
Modifiers ModifiersOf(int m, const Modifiers& held) {
  Modifiers mods;
  const int bits = m > 1 ? m - 1 : 0;
  mods.shift = bits & 1;
  if (bits & 2) {
    mods.rightAlt = held.rightAlt && !held.leftAlt;
    mods.leftAlt = !mods.rightAlt;
  }
  if (bits & 4) {
    mods.rightCtrl = held.rightCtrl && !held.leftCtrl;
    mods.leftCtrl = !mods.rightCtrl;
  }
  return mods;
}

Modifiers Combined(Modifiers mods, const Modifiers& more) {
  mods.shift = mods.shift || more.shift;
  if (more.leftCtrl && !mods.ctrl()) mods.leftCtrl = true;
  if (more.leftAlt && !mods.alt()) mods.leftAlt = true;
  return mods;
}

bool IsLetter(char32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }

std::uint16_t AltLetter(char32_t cp) {
  return static_cast<std::uint16_t>(AltLetterKey(static_cast<char>(cp)));
}

// A key named by a final byte, with the modifiers it implies: rxvt sends
// Shift+arrows as CSI a..d and Ctrl+arrows as SS3 a..d.
bool FinalByteKey(char final, bool controlSequence, std::uint16_t& key, Modifiers& implied) {
  implied = {};
  if (final >= 'a' && final <= 'd') {
    implied = controlSequence ? kShiftOnly : kCtrlOnly;
    final = static_cast<char>(final - 'a' + 'A');
  }
  for (const FinalKey& entry : kFinalKeys) {
    if (entry.final != final) continue;
    key = entry.key;
    if (key == kKeyShiftTab) implied.shift = true;
    return true;
  }
  return false;
}

}  // namespace

// A control sequence read once: "ESC [", an optional private marker
// ("<", "=", ">", "?"), parameters separated by ";" with sub-parameters
// separated by ":", and the final byte.
struct KeyDecoder::Sequence {
  char marker = 0;
  std::vector<std::vector<int>> params;
  char final = 0;
  bool hasIntermediate = false;

  // Parameter i's sub-parameter j; fallback when absent or empty.
  int Param(std::size_t i, std::size_t j = 0, int fallback = 0) const {
    if (i >= params.size() || j >= params[i].size() || params[i][j] < 0) return fallback;
    return params[i][j];
  }
};

KeyDecoder::Step KeyDecoder::DecodeSs3(InputEvent& event) {
  std::size_t i = 2;
  int m = 0;
  for (; i < buffer_.size() && buffer_[i] >= '0' && buffer_[i] <= '9'; ++i) {
    if (m < 100000) m = m * 10 + (buffer_[i] - '0');
  }
  if (i >= buffer_.size()) {
    if (buffer_.size() <= kLongestSequence) return Step::kIncomplete;
    return Drop(Skip::kControlSequence);
  }
  if (i == 2) m = 1;
  const char final = buffer_[i];
  buffer_.erase(0, i + 1);
  if (i >= kLongestSequence) return Step::kConsumed;  // too long, however it arrived
  std::uint16_t key = 0;
  Modifiers implied;
  if (!FinalByteKey(final, false, key, implied)) return Step::kConsumed;
  EmitParameterised(key, m, implied, event);
  return Step::kEvent;
}

// A key read with the xterm modifier parameter m and the modifiers its
// form implies.
bool KeyDecoder::EmitParameterised(std::uint16_t key, int m, Modifiers implied,
                                   InputEvent& event) {
  const bool functionKey = (key >= static_cast<std::uint16_t>(kKeyF1) &&
                            key <= static_cast<std::uint16_t>(kKeyF10)) ||
                           key == kScanF11 || key == kScanF12;
  if (functionKey && m > 1) xtermModifiersSeen_ = true;
  return Emit(key, Combined(ModifiersOf(m, held_), implied), event);
}

KeyDecoder::Step KeyDecoder::DecodeCsi(InputEvent& event) {
  Sequence seq;
  std::size_t i = 2;
  if (i < buffer_.size() && buffer_[i] >= '<' && buffer_[i] <= '?') seq.marker = buffer_[i++];
  seq.params.emplace_back();
  int* value = nullptr;
  for (; i < buffer_.size(); ++i) {
    const char ch = buffer_[i];
    if (ch >= '0' && ch <= '9') {
      if (value == nullptr) {
        seq.params.back().push_back(0);
        value = &seq.params.back().back();
      }
      if (*value < 100000) *value = *value * 10 + (ch - '0');
    } else if (ch == ';' || ch == ':') {
      if (value == nullptr) seq.params.back().push_back(-1);
      if (ch == ';') seq.params.emplace_back();
      value = nullptr;
    } else if (ch == '$' && profile_.dollarEndsKey && seq.marker == 0 && !seq.hasIntermediate) {
      break;  // rxvt's Shift with a numbered key
    } else if (ch >= 0x20 && ch <= 0x2F) {
      seq.hasIntermediate = true;
    } else {
      break;
    }
  }
  if (i >= buffer_.size()) {
    if (buffer_.size() > kLongestSequence) return Drop(Skip::kControlSequence);
    return Step::kIncomplete;
  }
  const char final = buffer_[i];
  if ((final < 0x40 || final > 0x7E) && final != '$') {  // broken off by another byte
    buffer_.erase(0, i);
    return Step::kConsumed;
  }
  buffer_.erase(0, i + 1);
  if (i >= kLongestSequence) return Step::kConsumed;  // too long, however it arrived
  seq.final = final;
  return CsiEvent(seq, event) ? Step::kEvent : Step::kConsumed;
}

bool KeyDecoder::CsiEvent(const Sequence& seq, InputEvent& event) {
  if (seq.hasIntermediate) return Reply(seq);
  if (seq.marker == '<') return SgrMouse(seq, event);
  if (seq.marker != 0) return Reply(seq);
  if (seq.Param(1, 1, 1) == 3) {  // a key release (kitty protocol)
    return seq.final == 'u' && KittyKey(seq, event);
  }
  if (seq.final == 'u') return KittyKey(seq, event);
  if (seq.final == '~' && seq.Param(0) == 200) {
    pasting_ = true;
    pasted_ = 0;
    return false;
  }
  if (seq.final == '~' && seq.Param(0) == 27) {  // modifyOtherKeys: CSI 27 ; m ; k ~
    Sequence asKitty;
    asKitty.params = {{seq.Param(2)}, {seq.Param(1, 0, 1)}};
    asKitty.final = 'u';
    return KittyKey(asKitty, event);
  }
  if (NumberedKey(seq, event)) return true;
  std::uint16_t key = 0;
  Modifiers implied;
  if (!FinalByteKey(seq.final, true, key, implied)) return false;
  return EmitParameterised(key, seq.Param(1, 0, 1), implied, event);
}

// "ESC [ n ~" with its modifier parameter, or rxvt's "ESC [ n ^" (Ctrl),
// "$" (Shift) and "@" (Ctrl+Shift).
bool KeyDecoder::NumberedKey(const Sequence& seq, InputEvent& event) {
  for (const FinalModifiers& final : kNumberedFinals) {
    if (final.final != seq.final) continue;
    for (const NumberKey& entry : kNumberKeys) {
      if (entry.number != seq.Param(0)) continue;
      Modifiers implied = final.mods;
      if (entry.shift) implied.shift = true;
      return EmitParameterised(entry.key, seq.Param(1, 0, 1), implied, event);
    }
    return false;
  }
  return false;
}

// Replies to the start-up queries (and others, consumed).
bool KeyDecoder::Reply(const Sequence& seq) {
  if (seq.hasIntermediate) return false;
  if (seq.marker == '?' && seq.final == 'u') kittyAnswered_ = true;
  if (seq.marker == '?' && seq.final == 'c') attributesAnswered_ = true;
  if (seq.marker == '>' && seq.final == 'c') {
    answers_.secondaryAttributes.clear();
    for (std::size_t i = 0; i < seq.params.size(); ++i)
      answers_.secondaryAttributes.push_back(seq.Param(i));
  }
  return false;
}

// Presses and releases of the modifier keys themselves change the held
// state; false for any other key.
bool KeyDecoder::KittyModifierKey(int code, bool release) {
  bool* heldKey = nullptr;
  switch (code) {
    case kKittyLeftShift:
    case kKittyRightShift:
      heldKey = &held_.shift;
      break;
    case kKittyLeftControl:
      heldKey = &held_.leftCtrl;
      break;
    case kKittyRightControl:
      heldKey = &held_.rightCtrl;
      break;
    case kKittyLeftAlt:
      heldKey = &held_.leftAlt;
      break;
    case kKittyRightAlt:
      heldKey = &held_.rightAlt;
      break;
    default:
      return false;
  }
  *heldKey = !release;
  modifiers_ = held_;
  return true;
}

// CSI code[:shifted] ; modifiers[:event] ; text u — the kitty keyboard
// protocol, also used for modifyOtherKeys' CSI 27 ; m ; code ~.
bool KeyDecoder::KittyKey(const Sequence& seq, InputEvent& event) {
  const int code = seq.Param(0);
  const bool release = seq.Param(1, 1, 1) == 3;
  if (KittyModifierKey(code, release) || release) return false;

  const Modifiers mods = ModifiersOf(seq.Param(1, 0, 1), held_);
  if (code >= kKittyKeypad0 && code < kKittyKeypad0 + 10) {
    if (mods.alt()) return Emit(kKeypadDigitKeys[code - kKittyKeypad0], mods, event);
    return Emit(static_cast<std::uint16_t>('0' + code - kKittyKeypad0), mods, event);
  }
  if (code >= kKittyKeypadDecimal && code <= kKittyKeypadEqual)
    return Emit(static_cast<unsigned char>(kKeypadCharacters[code - kKittyKeypadDecimal]), mods,
                event);
  if (code >= kKittyKeypadLeft && code < kKittyKeypadLeft + 11)
    return Emit(kKeypadMoveKeys[code - kKittyKeypadLeft], mods, event);
  // Other keys outside Unicode (lock keys, media keys, F13 and up) are none
  // of the program's.
  if (code <= 0 || code > 0x10FFFF || (code >= 0xE000 && code <= 0xF8FF)) return false;

  switch (code) {
    case 27:
    case 13:
      return Emit(static_cast<std::uint16_t>(code), mods, event);
    case 9:
      return Emit(mods.shift ? kKeyShiftTab : kKeyTab, mods, event);
    case 8:
    case 127:
      return Emit(kKeyBackspace, mods, event);
    default:
      break;
  }
  char32_t cp = static_cast<char32_t>(code);
  if (mods.ctrl() && !mods.alt() && IsLetter(cp)) return Emit((cp | 0x20) - 'a' + 1, mods, event);
  if (mods.alt() && IsLetter(cp)) return Emit(AltLetter(cp), mods, event);
  if (seq.Param(2) > 0) {
    cp = static_cast<char32_t>(seq.Param(2));  // the text the key typed
  } else if (mods.shift) {
    if (seq.Param(0, 1) > 0)
      cp = static_cast<char32_t>(seq.Param(0, 1));  // the shifted key
    else if (cp >= 'a' && cp <= 'z')
      cp -= 0x20;
  }
  const int byte = UnicodeToCp850(cp);
  if (byte <= 0 || byte > 255) return false;
  return Emit(static_cast<std::uint16_t>(byte), mods, event);
}

// CSI < b ; column ; row M (press or move) or m (release).
bool KeyDecoder::SgrMouse(const Sequence& seq, InputEvent& event) {
  if (seq.final != 'M' && seq.final != 'm') return false;
  return MouseEvent(seq.Param(0), seq.Param(1), seq.Param(2), seq.final == 'm', event);
}

// ESC [ M b column row, each byte 32 more than its value.
KeyDecoder::Step KeyDecoder::DecodeX10Mouse(InputEvent& event) {
  if (buffer_.size() < 6) return Step::kIncomplete;
  const int code = static_cast<unsigned char>(buffer_[3]) - 32;
  const int column = static_cast<unsigned char>(buffer_[4]) - 32;
  const int row = static_cast<unsigned char>(buffer_[5]) - 32;
  buffer_.erase(0, 6);
  const bool release = (code & 3) == 3 && (code & 32) == 0;
  return MouseEvent(code, column, row, release, event) ? Step::kEvent : Step::kConsumed;
}

// The button code b: low two bits the button (0 left, 1 middle, 2 right,
// 3 none), 4 Shift, 8 Alt, 16 Ctrl, 32 movement, 64 the wheel.  Only the left
// and right buttons are reported; the wheel and the middle button are not.
bool KeyDecoder::MouseEvent(int code, int column, int row, bool release, InputEvent& event) {
  if (code < 0 || (code & 64) || column < 1 || row < 1) return false;
  Modifiers mods;
  mods.shift = code & 4;
  mods.leftAlt = code & 8;
  mods.leftCtrl = code & 16;
  const int low = code & 3;
  int button = low == 0 ? 1 : low == 2 ? 2 : 0;
  if (low == 1) return false;
  MouseAction action = MouseAction::kPress;
  if (code & 32) {
    action = MouseAction::kMove;
  } else if (release) {
    action = MouseAction::kRelease;
    if (low == 3) button = pressedButton_;  // X10 does not say which one
    if (button == 0) return false;
    pressedButton_ = 0;
  } else {
    pressedButton_ = button;
  }
  event = InputEvent::Mouse(action, button, row, column, mods);
  modifiers_ = mods;
  return true;
}
