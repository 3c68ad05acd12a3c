// The decoder's framing: characters, what starts with Esc, strings the
// terminal sends, sequences too long to keep, and pasted text.  What a
// control sequence means is in key_sequences.cpp.
#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/key_codes.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
// The start of a version answer: ESC P > | text ESC \.
constexpr std::string_view kVersionAnswer = "\x1bP>|";

struct TextKey {
  std::string_view sequence;
  std::uint16_t key;
};
// Sequences that stand for themselves: the Linux console's F1-F5 and the
// keypad in application mode.
constexpr auto kLiteralKeys = std::to_array<TextKey>({
    {"\x1b[[A", kKeyF1}, {"\x1b[[B", kKeyF2},   {"\x1b[[C", kKeyF3}, {"\x1b[[D", kKeyF4},
    {"\x1b[[E", kKeyF5}, {"\x1bOM", kKeyEnter}, {"\x1bOj", '*'},     {"\x1bOk", '+'},
    {"\x1bOl", ','},     {"\x1bOm", '-'},       {"\x1bOn", '.'},     {"\x1bOo", '/'},
    {"\x1bOp", '0'},     {"\x1bOq", '1'},       {"\x1bOr", '2'},     {"\x1bOs", '3'},
    {"\x1bOt", '4'},     {"\x1bOu", '5'},       {"\x1bOv", '6'},     {"\x1bOw", '7'},
    {"\x1bOx", '8'},     {"\x1bOy", '9'},
});

bool IsLetter(char32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  expired_ = false;
}

void KeyDecoder::Clear() {
  buffer_.clear();
  pasting_ = false;
  pasted_ = 0;
  expired_ = false;
  skipping_ = Skip::kNone;
}

void KeyDecoder::EndPaste() {
  if (!pasting_) return;
  pasting_ = false;
  pasted_ = 0;
  // A cut end marker goes with the paste; a lone Esc may be the Esc key.
  if (buffer_.size() > 1 && kPasteEnd.starts_with(buffer_)) buffer_.clear();
}

bool KeyDecoder::Next(InputEvent& event) {
  // A sequence dropped for its length that the terminal stopped sending
  // before its end is over once the pause has passed; an Esc typed after it
  // is the Esc key.
  if (expired_ && skipping_ != Skip::kNone && (buffer_.empty() || buffer_ == "\x1b"))
    skipping_ = Skip::kNone;
  while (!buffer_.empty()) {
    const Step step = skipping_ != Skip::kNone ? SkipRest()
                      : pasting_               ? DecodePaste(event)
                                               : DecodeOne(event);
    if (step == Step::kEvent) return true;
    if (step == Step::kIncomplete) break;
  }
  expired_ = false;
  return false;
}

bool KeyDecoder::Emit(std::uint16_t key, Modifiers mods, InputEvent& event) {
  event = InputEvent::Key(key, mods);
  modifiers_ = mods;
  return true;
}

KeyDecoder::Step KeyDecoder::DecodeOne(InputEvent& event) {
  if (buffer_[0] == kEsc) return DecodeEscape(event);
  std::size_t length = 0;
  const Step step = DecodeText(0, event, length);
  if (step != Step::kIncomplete) buffer_.erase(0, length);
  if (step == Step::kEvent) modifiers_ = event.modifiers;
  return step;
}

// One character at buffer_[at]: ASCII as it is (DEL and BS both the
// Backspace key, 8; LF, which some terminals' keypad Enter sends, the Enter
// key), UTF-8 turned into its code page 850 byte (a character with none is
// consumed and dropped), a byte that is not UTF-8 taken as a code page 850
// byte.
KeyDecoder::Step KeyDecoder::DecodeText(std::size_t at, InputEvent& event, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(buffer_[at]);
  length = 1;
  if (lead < 0x80) {
    event = InputEvent::Key(lead == 0x7F ? kKeyBackspace : lead == '\n' ? kKeyEnter : lead);
    return Step::kEvent;
  }
  if (profile_.charset != TerminalCharset::kUtf8) {
    // One byte per character, in the locale's set.
    const int byte = UnicodeToCp850(CharsetByteToUnicode(lead, profile_.charset));
    if (byte <= 0) return Step::kConsumed;
    event = InputEvent::Key(static_cast<std::uint16_t>(byte));
    return Step::kEvent;
  }
  std::size_t expected = lead >= 0xF0 && lead <= 0xF4   ? 4
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                                                        : 1;
  // A lead byte whose following bytes cannot continue it is a byte of its
  // own, and those bytes start the next character; a sequence cut short is
  // waited for.
  bool continues = true;
  for (std::size_t k = at + 1; k < std::min(at + expected, buffer_.size()); ++k)
    continues = continues && (static_cast<unsigned char>(buffer_[k]) & 0xC0) == 0x80;
  if (!continues) {
    expected = 1;
  } else if (at + expected > buffer_.size()) {
    if (!expired_) return Step::kIncomplete;
    expected = 1;
  }
  const std::string converted = Utf8ToCp850(std::string_view(buffer_).substr(at, expected));
  if (converted.empty()) {
    length = expected;
    return Step::kConsumed;
  }
  if (converted.size() == expected) expected = 1;  // not UTF-8: the lead byte alone
  length = expected;
  event = InputEvent::Key(static_cast<unsigned char>(converted[0]));
  return Step::kEvent;
}

KeyDecoder::Step KeyDecoder::DecodeEscape(InputEvent& event) {
  if (buffer_.size() == 1) {
    if (!expired_) return Step::kIncomplete;
    buffer_.clear();
    Emit(kKeyEsc, {}, event);
    return Step::kEvent;
  }
  if (buffer_[1] == kEsc) return DecodeAltSequence(event);
  if (const Step literal = DecodeLiteral(event); literal != Step::kConsumed) return literal;
  Step step = Step::kIncomplete;
  bool complete = expired_;
  switch (buffer_[1]) {
    case '[':
      step = buffer_.size() > 2 && buffer_[2] == 'M' ? DecodeX10Mouse(event) : DecodeCsi(event);
      break;
    case 'O':
      step = DecodeSs3(event);
      break;
    case 'P':
    case ']':
    case '_':
    case '^':
    case 'X':
      step = DecodeString();
      break;
    default:
      complete = true;  // ESC + character is complete as it stands
      break;
  }
  if (step != Step::kIncomplete || !complete) return step;
  return DecodeAltCharacter(event);
}

// A sequence this terminal sends for a key (its profile's first), or one
// that stands for itself: kEvent when one is at the start of the buffer,
// kIncomplete when the buffer may be the start of one, kConsumed (nothing
// taken) when none applies.
KeyDecoder::Step KeyDecoder::DecodeLiteral(InputEvent& event) {
  bool prefix = false;
  for (const KeySequence& key : profile_.sequences) {
    if (key.untilXtermModifiers && xtermModifiersSeen_) continue;
    if (buffer_.starts_with(key.bytes)) {
      buffer_.erase(0, key.bytes.size());
      Emit(key.key, key.mods, event);
      return Step::kEvent;
    }
    prefix = prefix || std::string_view(key.bytes).starts_with(buffer_);
  }
  for (const TextKey& literal : kLiteralKeys) {
    if (buffer_.starts_with(literal.sequence)) {
      buffer_.erase(0, literal.sequence.size());
      Emit(literal.key, {}, event);
      return Step::kEvent;
    }
    prefix = prefix || literal.sequence.starts_with(buffer_);
  }
  return prefix && !expired_ ? Step::kIncomplete : Step::kConsumed;
}

// ESC ESC: the Esc key, unless a key's sequence follows, which is that key
// with Alt (terminals that send Alt as an Esc prefix do so with every key,
// the function keys too).  The third byte is waited for.
KeyDecoder::Step KeyDecoder::DecodeAltSequence(InputEvent& event) {
  if (buffer_.size() == 2 && !expired_) return Step::kIncomplete;
  if (buffer_.size() > 2 && (buffer_[2] == '[' || buffer_[2] == 'O')) {
    buffer_.erase(0, 1);
    const bool wasExpired = expired_;
    expired_ = false;  // the key's sequence must be whole, cut by no pause
    const Step step = DecodeEscape(event);
    expired_ = wasExpired;
    if (step != Step::kIncomplete) {
      if (step == Step::kEvent && event.type == InputEvent::Type::kKey) {
        if (!event.modifiers.rightAlt) event.modifiers.leftAlt = true;
        modifiers_ = event.modifiers;
      }
      return step;
    }
    buffer_.insert(0, 1, kEsc);
    if (!expired_) return Step::kIncomplete;
  }
  buffer_.erase(0, 1);  // Esc, then whatever the second ESC starts
  Emit(kKeyEsc, {}, event);
  return Step::kEvent;
}

// ESC + character: Alt with that character, a letter giving its key's scan
// code.
KeyDecoder::Step KeyDecoder::DecodeAltCharacter(InputEvent& event) {
  std::size_t length = 0;
  const Step text = DecodeText(1, event, length);
  if (text == Step::kIncomplete) return text;
  buffer_.erase(0, 1 + length);
  if (text == Step::kConsumed) return text;
  Modifiers alt;
  alt.leftAlt = true;
  const std::uint16_t key = event.key;
  Emit(IsLetter(key) ? static_cast<std::uint16_t>(AltLetterKey(static_cast<char>(key))) : key, alt,
       event);
  return Step::kEvent;
}

// A device control, operating system command or other string the terminal
// sent, up to BEL or ST: consumed unread, except the version answer, which
// is kept.
KeyDecoder::Step KeyDecoder::DecodeString() {
  for (std::size_t i = 2; i < buffer_.size(); ++i) {
    if (buffer_[i] == '\a' ||
        (buffer_[i] == kEsc && i + 1 < buffer_.size() && buffer_[i + 1] == '\\')) {
      if (buffer_.starts_with(kVersionAnswer))
        answers_.version = buffer_.substr(kVersionAnswer.size(), i - kVersionAnswer.size());
      buffer_.erase(0, buffer_[i] == '\a' ? i + 1 : i + 2);
      return Step::kConsumed;
    }
  }
  if (buffer_.size() > kLongestSequence * 16) return Drop(Skip::kString);
  return Step::kIncomplete;
}

// Drops what is held back of a sequence too long to keep, and the rest of
// it as it arrives, however it is cut into pieces.
KeyDecoder::Step KeyDecoder::Drop(Skip rest) {
  buffer_.clear();
  skipping_ = rest;
  return Step::kConsumed;
}

// The rest of a dropped sequence: a control sequence's parameter and
// intermediate bytes and its final byte (any other byte breaks it off and
// stays), or a string up to BEL or ST.
KeyDecoder::Step KeyDecoder::SkipRest() {
  std::size_t end = 0;
  if (skipping_ == Skip::kString) {
    while (end < buffer_.size() && buffer_[end] != '\a' &&
           !(buffer_[end] == kEsc && end + 1 < buffer_.size() && buffer_[end + 1] == '\\'))
      ++end;
    if (end == buffer_.size()) {
      const bool escLast = buffer_.back() == kEsc;  // perhaps the start of ST
      buffer_.erase(0, escLast ? buffer_.size() - 1 : buffer_.size());
      return Step::kIncomplete;
    }
    end += buffer_[end] == '\a' ? 1 : 2;
  } else {
    while (end < buffer_.size() && buffer_[end] >= 0x20 && buffer_[end] <= 0x3F) ++end;
    if (end == buffer_.size()) {
      buffer_.clear();
      return Step::kIncomplete;
    }
    if (buffer_[end] >= 0x40 && buffer_[end] <= 0x7E) ++end;
  }
  buffer_.erase(0, end);
  skipping_ = Skip::kNone;
  return Step::kConsumed;
}

// Inside bracketed paste: the text arrives as typed characters; line ends
// become Enter (CR LF counts once), Tab stays, and other control bytes are
// dropped, so that pasted text can never act as a command key.  Past
// kPasteTextLimit bytes the rest of the paste is dropped, not typed.
KeyDecoder::Step KeyDecoder::DecodePaste(InputEvent& event) {
  if (buffer_.starts_with(kPasteEnd)) {
    buffer_.erase(0, kPasteEnd.size());
    pasting_ = false;
    pasted_ = 0;
    return Step::kConsumed;
  }
  if (kPasteEnd.starts_with(buffer_)) return Step::kIncomplete;
  if (pasted_ >= kPasteTextLimit) return DropPasteRest();
  const char first = buffer_[0];
  std::size_t length = 1;
  Step step = Step::kConsumed;
  if (first == '\r' || first == '\n') {
    if (first == '\r' && buffer_.size() == 1 && !expired_) return Step::kIncomplete;
    if (first == '\r' && buffer_.size() > 1 && buffer_[1] == '\n') length = 2;
    step = Step::kEvent;
    Emit(kKeyEnter, {}, event);
  } else if (static_cast<unsigned char>(first) >= 32 && first != 0x7F) {
    const bool wasExpired = expired_;
    expired_ = false;  // a paste is never cut short by the Esc pause
    step = DecodeText(0, event, length);
    expired_ = wasExpired;
    if (step == Step::kIncomplete) return step;
    if (step == Step::kEvent) modifiers_ = event.modifiers;
  } else if (first == '\t') {
    step = Step::kEvent;
    Emit(kKeyTab, {}, event);
  }
  // Any other control byte, an Esc that does not end the paste among them,
  // is dropped.
  buffer_.erase(0, length);
  pasted_ += length;
  return step;
}

// The rest of a paste past its limit: dropped up to its end, however that
// is cut into pieces.
KeyDecoder::Step KeyDecoder::DropPasteRest() {
  const std::size_t end = buffer_.find(kPasteEnd);
  if (end != std::string::npos) {
    buffer_.erase(0, end + kPasteEnd.size());
    pasting_ = false;
    pasted_ = 0;
    return Step::kConsumed;
  }
  // Keep what may be the start of the end marker.
  std::size_t keep = std::min(buffer_.size(), kPasteEnd.size() - 1);
  while (keep > 0 && !kPasteEnd.starts_with(std::string_view(buffer_).substr(buffer_.size() - keep)))
    --keep;
  pasted_ += buffer_.size() - keep;
  buffer_.erase(0, buffer_.size() - keep);
  return Step::kIncomplete;
}

int EscapeDelayMilliseconds(const char* setting) {
  if (setting == nullptr || *setting == '\0') return 25;
  char* end = nullptr;
  const long value = std::strtol(setting, &end, 10);
  if (*end != '\0' || value < 0 || value > 2000) return 25;
  return static_cast<int>(value);
}
