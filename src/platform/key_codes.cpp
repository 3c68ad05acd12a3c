/*
 * Turns key codes into the names an operator reads, and builds codes back from F-key numbers and
 * Alt letters. KeyName tries its tables in a fixed order: named keys, the four F-key ranges,
 * control and printable characters, Alt letters, then a raw scan code. Earlier tables win, so 8,
 * 9, 13, 27 and 32 get their names instead of a Ctrl+ or quoted form. KeyList writes the
 * comma-separated hexadecimal lists that other code reads.
 */
#include "platform/key_codes.h"

#include <cstdio>

namespace {

struct NamedKey {
  KeyCode code;
  std::string_view name;
};

// Every key with a name of its own.
constexpr auto kNamedKeys = std::to_array<NamedKey>({
    {kKeyBackspace, "Backspace"},
    {kKeyTab, "Tab"},
    {kKeyEnter, "Enter"},
    {kKeyEsc, "Esc"},
    {kKeySpace, "Space"},
    {kKeyEuro, "\xD5 (also Alt+E)"},
    {kKeyShiftTab, "Shift+Tab"},
    {kKeyHome, "Home"},
    {kKeyUp, "Up"},
    {kKeyPgUp, "PgUp"},
    {kKeyLeft, "Left"},
    {kKeyPad5, "keypad 5"},
    {kKeyRight, "Right"},
    {kKeyEnd, "End"},
    {kKeyDown, "Down"},
    {kKeyPgDn, "PgDn"},
    {kKeyInsert, "Insert"},
    {kKeyDelete, "Delete"},
    {kKeyCtrlLeft, "Ctrl+Left"},
    {kKeyCtrlRight, "Ctrl+Right"},
    {kKeyCtrlHome, "Ctrl+Home"},
    {static_cast<KeyCode>(kScanF11), "F11"},
    {static_cast<KeyCode>(kScanF12), "F12"},
});

// F1..F10 alone and with each modifier.
constexpr auto kFunctionKeyRanges = std::to_array<NamedKey>({
    {kKeyF1, "F"},
    {kKeyShiftF1, "Shift+F"},
    {kKeyCtrlF1, "Ctrl+F"},
    {kKeyAltF1, "Alt+F"},
});

// The letter keys by rows of the keyboard, with the scan code of each row's
// first key.
struct LetterRow {
  std::uint8_t firstScanCode;
  std::string_view letters;
};
// A letter's scan code is its row's first scan code plus its index in the row, so X is 0x2C + 1 =
// 0x2D.
constexpr auto kLetterRows = std::to_array<LetterRow>({
    {0x10, "QWERTYUIOP"},
    {0x1E, "ASDFGHJKL"},
    {0x2C, "ZXCVBNM"},
});

std::string Hex(unsigned value, const char* format) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

int FunctionKeyNumber(int code, KeyCode first) {
  // Example: 0x5F00 against kKeyCtrlF1 0x5E00 gives 1 + 1 = 2, so Ctrl+F2. 0x4700 against kKeyF1
  // gives 13 and is rejected. A code below first is rejected too, since its division truncates
  // toward zero.
  const int number = (code - first) / 0x100 + 1;
  if ((code & 0xFF) != 0 || code < first || number > 10) return 0;
  return number;
}

KeyCode FunctionKey(int number, KeyCode first) {
  return static_cast<KeyCode>(first + (number - 1) * 0x100);
}

KeyCode AltLetterKey(char letter) {
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 0x20) : letter;
  for (const LetterRow& row : kLetterRows) {
    const std::size_t at = row.letters.find(upper);
    if (upper != '\0' && at != std::string_view::npos)
      return static_cast<KeyCode>((row.firstScanCode + at) << 8);
  }
  return 0;
}

std::string KeyName(int code) {
  // Folding to 16 bits lets 0x8500 match the table's cast kScanF11 entry.
  code = static_cast<KeyCode>(code);
  for (const NamedKey& key : kNamedKeys) {
    if (key.code == code) return std::string(key.name);
  }
  for (const NamedKey& range : kFunctionKeyRanges) {
    if (const int number = FunctionKeyNumber(code, range.code); number != 0)
      return std::string(range.name) + std::to_string(number);
  }
  // Ctrl characters: 2 becomes '@' + 2, which is "Ctrl+B".
  if (code > 0 && code < 32) return std::string("Ctrl+") + static_cast<char>('@' + code);
  if (code > 32 && code < 256) return "'" + std::string(1, static_cast<char>(code)) + "'";
  for (const LetterRow& row : kLetterRows) {
    const int at = (code >> 8) - row.firstScanCode;
    if ((code & 0xFF) == 0 && at >= 0 && at < static_cast<int>(row.letters.size()))
      return std::string("Alt+") + row.letters[static_cast<std::size_t>(at)];
  }
  if ((code & 0xFF) != 0) return "?";
  // Masking to 16 bits keeps the high byte of a negative code, so 0x8700 prints as "scan code 87".
  return "scan code " + Hex(static_cast<unsigned>(code & 0xFFFF) >> 8, "%02X");
}

std::string KeyList(std::initializer_list<KeyCode> keys) {
  std::string list;
  for (const KeyCode key : keys) {
    if (!list.empty()) list += ',';
    // Unpadded lowercase hex: kKeyEnter, kKeyEsc and kKeyUp give "d,1b,4800".
    list += Hex(static_cast<unsigned>(key) & 0xFFFF, "%x");
  }
  return list;
}
