#include "platform/terminal_keys.h"

#include <array>

#include "platform/key_codes.h"
#include "platform/key_decoder.h"

namespace {

constexpr Modifiers kNone{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.leftCtrl = true};

// The cursor and editing keys of terminfo, without modifiers.
struct NamedKey {
  std::string_view name;
  std::uint16_t key;
};
constexpr auto kPlainKeys = std::to_array<NamedKey>({
    {"kcuu1", kKeyUp},    {"kcud1", kKeyDown},   {"kcuf1", kKeyRight}, {"kcub1", kKeyLeft},
    {"khome", kKeyHome},  {"kend", kKeyEnd},     {"kich1", kKeyInsert}, {"kdch1", kKeyDelete},
    {"kpp", kKeyPgUp},    {"knp", kKeyPgDn},     {"kb2", kKeyPad5},     {"ka1", kKeyHome},
    {"ka3", kKeyPgUp},    {"kc1", kKeyEnd},      {"kc3", kKeyPgDn},     {"kent", kKeyEnter},
    {"kcbt", kKeyShiftTab},
});

// ncurses' extended capabilities of modified keys: a base name and a
// suffix for the modifiers ("" Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6
// Shift+Ctrl, 7 Alt+Ctrl).
constexpr auto kModifiedKeys = std::to_array<NamedKey>({
    {"kUP", kKeyUp},     {"kDN", kKeyDown},   {"kRIT", kKeyRight}, {"kLFT", kKeyLeft},
    {"kHOM", kKeyHome},  {"kEND", kKeyEnd},   {"kIC", kKeyInsert}, {"kDC", kKeyDelete},
    {"kPRV", kKeyPgUp},  {"kNXT", kKeyPgDn},
});
struct Suffix {
  std::string_view suffix;
  Modifiers mods;
};
constexpr auto kModifierSuffixes = std::to_array<Suffix>({
    {"", kShift},
    {"3", {.leftAlt = true}},
    {"4", {.leftAlt = true, .shift = true}},
    {"5", kCtrl},
    {"6", {.leftCtrl = true, .shift = true}},
    {"7", {.leftAlt = true, .leftCtrl = true}},
});

// kf1..kf63 in the xterm way: twelve keys per modifier group.
constexpr auto kFunctionKeyGroups = std::to_array<Modifiers>({
    kNone,
    kShift,
    kCtrl,
    {.leftCtrl = true, .shift = true},
    {.leftAlt = true},
    {.leftAlt = true, .shift = true},
});
constexpr int kTerminfoFunctionKeys = 63;

std::uint16_t FunctionKeyCode(int number) {
  if (number == 11) return kScanF11;
  if (number == 12) return kScanF12;
  return static_cast<std::uint16_t>(FunctionKey(number));
}

// Sequences some terminals send that mean another key on others.  On the
// terminals that number their function keys the VT220 way, Shift adds 10:
// ESC [ 2 3 ~ and ESC [ 2 4 ~ (F11, F12) are Shift+F1 and Shift+F2, and
// the F11 and F12 keys themselves send the same.
const std::vector<KeySequence>& Vt220ShiftedKeys() {
  static const std::vector<KeySequence> keys = {
      {"\x1b[23~", kKeyF1, kShift},
      {"\x1b[24~", kKeyF2, kShift},
  };
  return keys;
}
// PuTTY's Ctrl toggles the cursor keys' mode: with the program's normal
// cursor keys, Ctrl+arrows come in the application form.
const std::vector<KeySequence>& PuttyCtrlArrows() {
  static const std::vector<KeySequence> keys = {
      {"\x1bOA", kKeyUp, kCtrl},
      {"\x1bOB", kKeyDown, kCtrl},
      {"\x1bOC", kKeyRight, kCtrl},
      {"\x1bOD", kKeyLeft, kCtrl},
  };
  return keys;
}

const std::string* Find(const TerminfoKeys& terminfo, std::string_view name) {
  for (const auto& [capability, value] : terminfo) {
    if (capability == name) return &value;
  }
  return nullptr;
}

// True when the entry numbers its function keys the VT220 way: its F13 is
// a key of its own (ESC [ 2 5 ~), not F1 with a modifier parameter.
bool Vt220Numbering(const TerminfoKeys& terminfo) {
  const std::string* f13 = Find(terminfo, "kf13");
  return f13 != nullptr && f13->find(';') == std::string::npos;
}

// The terminfo entry's keys as the terminal sends them.
std::vector<KeySequence> TerminfoSequences(const TerminfoKeys& terminfo) {
  std::vector<KeySequence> keys;
  for (const NamedKey& plain : kPlainKeys) {
    if (const std::string* value = Find(terminfo, plain.name))
      keys.push_back({*value, plain.key, plain.key == kKeyShiftTab ? kShift : kNone});
  }
  for (const NamedKey& base : kModifiedKeys) {
    for (const Suffix& suffix : kModifierSuffixes) {
      if (const std::string* value = Find(terminfo, std::string(base.name) += suffix.suffix))
        keys.push_back({*value, base.key, suffix.mods});
    }
  }
  const bool vt220 = Vt220Numbering(terminfo);
  for (int n = 1; n <= kTerminfoFunctionKeys; ++n) {
    const std::string* value = Find(terminfo, "kf" + std::to_string(n));
    if (value == nullptr) continue;
    if (vt220) {
      if (n <= 20) keys.push_back({*value, FunctionKeyCode((n - 1) % 10 + 1), n > 10 ? kShift : kNone});
    } else {
      keys.push_back({*value, FunctionKeyCode((n - 1) % 12 + 1), kFunctionKeyGroups[(n - 1) / 12]});
    }
  }
  return keys;
}

// True when the decoder reads the bytes as that key without being told.
bool DecoderReadsAs(const KeySequence& sequence) {
  KeyDecoder decoder;
  decoder.Feed(sequence.bytes);
  decoder.Expire();
  InputEvent event;
  if (!decoder.Next(event) || decoder.HasPartial()) return false;
  InputEvent more;
  if (decoder.Next(more)) return false;
  return event == InputEvent::Key(sequence.key, sequence.mods);
}

}  // namespace

std::vector<std::string> TerminfoKeyNames() {
  std::vector<std::string> names;
  for (const NamedKey& plain : kPlainKeys) names.emplace_back(plain.name);
  for (const NamedKey& base : kModifiedKeys) {
    for (const Suffix& suffix : kModifierSuffixes)
      names.push_back(std::string(base.name) += suffix.suffix);
  }
  for (int n = 1; n <= kTerminfoFunctionKeys; ++n) names.push_back("kf" + std::to_string(n));
  return names;
}

KeyboardProfile MakeKeyboardProfile(const TerminfoKeys& terminfo, TerminalKind kind) {
  KeyboardProfile profile;
  // What the terminal is known to send comes first: it decides where its
  // TERM's entry is not its own.
  if (kind == TerminalKind::kPutty) {
    profile.sequences = Vt220ShiftedKeys();
    for (KeySequence& key : profile.sequences) key.untilXtermModifiers = true;
    for (const KeySequence& key : PuttyCtrlArrows()) profile.sequences.push_back(key);
  }
  if (kind == TerminalKind::kRxvt) {
    profile.sequences = Vt220ShiftedKeys();
    profile.dollarEndsKey = true;
  }
  for (KeySequence& key : TerminfoSequences(terminfo)) {
    // Keys that do not start with Esc are characters the decoder reads as
    // they are.
    if (key.bytes.empty() || key.bytes[0] != '\x1b' || DecoderReadsAs(key)) continue;
    profile.sequences.push_back(std::move(key));
  }
  return profile;
}
