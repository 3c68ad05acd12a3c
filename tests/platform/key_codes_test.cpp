/*
 * Checks the key-code helpers: the readable name KeyName gives each kind of key code, the codes
 * AltLetterKey gives letters, and the text KeyList makes of a list of codes.
 */
#include "platform/key_codes.h"

#include <gtest/gtest.h>

namespace {

// Codes with no name of their own still get one: a lone high byte reads as "scan code", anything
// else as "?". Alt+F10 is built as Alt+F1 plus nine steps of 0x100.
TEST(KeyCodes, NamesEveryKindOfKey) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {kKeyEnter, "Enter"},
      {kKeyEsc, "Esc"},
      {kKeySpace, "Space"},
      {kKeyCtrlB, "Ctrl+B"},
      {kKeyCtrlY, "Ctrl+Y"},
      {'a', "'a'"},
      {0x82, "'\x82'"},
      {kKeyEuro, "\xD5 (also Alt+E)"},
      {kKeyF1, "F1"},
      {kKeyF10, "F10"},
      {kKeyShiftF1, "Shift+F1"},
      {kKeyCtrlF4, "Ctrl+F4"},
      {kKeyAltF4, "Alt+F4"},
      {kKeyAltF1 + 9 * 0x100, "Alt+F10"},
      {kKeyAltX, "Alt+X"},
      {kKeyAltC, "Alt+C"},
      {AltLetterKey('q'), "Alt+Q"},
      {AltLetterKey('M'), "Alt+M"},
      {kKeyPad5, "keypad 5"},
      {kKeyCtrlHome, "Ctrl+Home"},
      {kKeyShiftTab, "Shift+Tab"},
      {0x7F00, "scan code 7F"},
      {0x1234, "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.code), c.name) << std::hex << c.code;
}

// Upper and lower case give the same code; a digit or the NUL character gives 0.
TEST(KeyCodes, AltLetterKeyIsTheLetterKeysScanCode) {
  EXPECT_EQ(AltLetterKey('x'), kKeyAltX);
  EXPECT_EQ(AltLetterKey('E'), kKeyAltE);
  EXPECT_EQ(AltLetterKey('a'), 0x1E00);
  EXPECT_EQ(AltLetterKey('1'), 0);
  EXPECT_EQ(AltLetterKey('\0'), 0);
}

TEST(KeyCodes, KeyListIsWhatTheEditKeysRead) {
  // Each code is written in lower-case hex with no prefix, joined by commas with no trailing one.
  EXPECT_EQ(KeyList({kKeyEnter, kKeyEsc, kKeyUp, kKeyF1}), "d,1b,4800,3b00");
  EXPECT_EQ(KeyList({}), "");
}

}  // namespace
