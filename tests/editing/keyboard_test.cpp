/*
 * Tests ReadKeyEvent and ReadKey on a scripted MemoryConsole. Keys pushed with modifiers come back
 * as reader codes, and characters in TypeAheadBuffer are read before the console queue. Left Alt
 * with keypad keys composes a single character, and mouse releases become numeric codes. Hot keys
 * run the calculator and calendar hooks and queue their results. Poll wraps ReadKeyEvent and keeps
 * only the key, which is 0 when nothing is queued.
 */
#include "editing/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/program_state.h"
#include "support/test_host.h"

namespace {

constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kLeftCtrl{.leftCtrl = true};
constexpr Modifiers kRightCtrl{.rightCtrl = true};
constexpr Modifiers kLeftAlt{.leftAlt = true};
constexpr Modifiers kRightAlt{.rightAlt = true};
constexpr Modifiers kAltCtrl{.leftAlt = true, .leftCtrl = true};

class KeyboardTest : public ::testing::Test {
 protected:
  int Poll() {
    int key, button, row, column;
    ReadKeyEvent(key, button, row, column);
    return key;
  }


  ScopedProgramState programState_;
  ScopedHost host_;
  MemoryConsole& console_ = host_.console;
};

TEST_F(KeyboardTest, KeysGetTheReaderCodesForTheirModifiers) {
  struct Case {
    std::uint16_t key;
    Modifiers mods;
    int expected;
  };
  // Function keys get separate codes for Shift, either Ctrl, either Alt and Alt+Ctrl. Ctrl with
  // Home, Left and Right is recoded, while Ctrl+Up and Shift+Home are not. Alt+E becomes 213.
  const Case cases[] = {
      {kKeyF1, {}, 0x3B00},
      {kKeyF1, kShift, 0x5400},
      {kKeyF2, kShift, 0x5500},
      {kKeyF10, kShift, 0x5D00},
      {kKeyF4, kLeftCtrl, 0x6100},
      {kKeyF10, kRightCtrl, 0x6700},
      {kKeyF4, kLeftAlt, 0x6B00},
      {kKeyF10, kRightAlt, 0x7100},
      {kKeyF1, kAltCtrl, 0x6800},
      {0x4500, kShift, 0x4500},  // no F11 codes
      {kKeyHome, kLeftCtrl, 0x7700},
      {kKeyLeft, kRightCtrl, 0x7300},
      {kKeyRight, kLeftCtrl, 0x7400},
      {kKeyUp, kLeftCtrl, kKeyUp},
      {kKeyHome, kShift, kKeyHome},
      {kKeyAltE, kLeftAlt, 213},
      {'a', {}, 'a'},
      {0xE9, {}, 0xE9},
      {0x8100, {}, 0},  // would read as a click code
  };
  for (const Case& c : cases) {
    console_.PushKey(c.key, c.mods);
    EXPECT_EQ(Poll(), c.expected) << std::hex << "key 0x" << c.key;
  }
}

TEST_F(KeyboardTest, QueuedCharactersComeBeforeTheConsole) {
  // The 0xD5 byte is read as the unsigned value 213.
  TypeAheadBuffer = "1.2\xD5";
  console_.PushKey('x');
  std::vector<int> keys;
  for (int i = 0; i < 5; ++i) keys.push_back(Poll());
  EXPECT_EQ(keys, (std::vector<int>{'1', '.', '2', 213, 'x'}));
  EXPECT_EQ(Poll(), 0);  // an empty poll returns at once
}

TEST_F(KeyboardTest, AltKeypadDigitsTypeTheCharacterOfTheirNumber) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> digitKeys;
    int expected;
  };
  // Navigation keys stand for digits here: End 1, PgDn 3, Insert 0, Right 6, Down 2, Home 7, Up 8,
  // PgUp 9, Left 4. The number is taken modulo 256, so 256 gives 0 and 7894 gives 214.
  const Case cases[] = {
      {"1 3 0", {kKeyEnd, kKeyPgDn, kKeyInsert}, 130},
      {"6 5", {kKeyRight, kKeyPad5}, 65},
      {"2 5 6 wraps to no key", {kKeyDown, kKeyPad5, kKeyRight}, 0},
      {"7 8 9 4", {kKeyHome, kKeyUp, kKeyPgUp, kKeyLeft}, 7894 % 256},
      {"thirty nines", std::vector<std::uint16_t>(30, kKeyPgUp), 255},
  };
  for (const Case& c : cases) {
    for (std::uint16_t k : c.digitKeys) console_.PushKey(k, kLeftAlt);
    console_.PushKey(kKeyEnter, kLeftAlt);  // the ending key is consumed
    console_.PushKey('z');
    EXPECT_EQ(Poll(), c.expected) << c.name;
    EXPECT_EQ(Poll(), 'z') << c.name;
  }
}

TEST_F(KeyboardTest, AltKeypadEntryWaitsForItsEndAndOnlyLeftAltStartsIt) {
  console_.PushKey(kKeyEnd, kLeftAlt);
  console_.PushKey(kKeyDown, kLeftAlt);
  int idle = 0;
  console_.onIdle = [&] {
    ++idle;
    console_.PushKey(kKeyEnter);
  };
  // End then Down give 12. The entry does not end on an empty queue: it waits through one idle
  // call for the ending key.
  EXPECT_EQ(Poll(), 12);
  EXPECT_EQ(idle, 1);
  // The key came after Alt was let go: it is not lost.
  EXPECT_EQ(Poll(), kKeyEnter);
  console_.onIdle = nullptr;

  // Right Alt does not start keypad entry, and a letter with Left Alt is an ordinary key.
  console_.PushKey(kKeyEnd, kRightAlt);
  EXPECT_EQ(Poll(), kKeyEnd);
  console_.PushKey('q', kLeftAlt);
  EXPECT_EQ(Poll(), 'q');
}

TEST_F(KeyboardTest, ReadKeyCodesReleasedButtonsAndSkipsOtherMouseEvents) {
  console_.Push(InputEvent::Mouse(MouseAction::kMove, 0, 5, 10));
  console_.Push(InputEvent::Mouse(MouseAction::kPress, 1, 5, 10));
  console_.Push(InputEvent::Mouse(MouseAction::kRelease, 1, 5, 10));
  console_.Push(InputEvent::Mouse(MouseAction::kRelease, 2, 5, 10));
  console_.Push(InputEvent::Mouse(MouseAction::kRelease, 3, 7, 7));  // middle: not reported
  console_.Push(InputEvent::Mouse(MouseAction::kRelease, 1, 25, 80));
  console_.PushKey('k');
  // Moves and presses are skipped. A release becomes column * 256 + row, plus 64 for button 1 or
  // 128 for button 2: 2629 = 10 * 256 + 64 + 5 and 2693 = 10 * 256 + 128 + 5.
  EXPECT_EQ(ReadKey(), 2629);
  EXPECT_EQ(ReadKey(), 2693);
  EXPECT_EQ(ReadKey(), 80 * 256 + 64 + 25);
  EXPECT_EQ(ReadKey(), 'k');
}

TEST_F(KeyboardTest, MouseIsSwitchedOnOnceAtTheFirstReadAndNeverWhenAbsent) {
  EXPECT_FALSE(console_.mouseReporting());
  EXPECT_EQ(Poll(), 0);
  EXPECT_TRUE(console_.mouseReporting());
  for (char typed : std::string("abc")) {
    console_.PushKey(static_cast<unsigned char>(typed));
    EXPECT_EQ(Poll(), typed);
  }
  EXPECT_TRUE(console_.mouseReporting());
  // Reporting is switched on only once, however many reads follow.
  EXPECT_EQ(console_.mouseSwitches(), 1);

  ResetKeyboardState();
  console_.SetMouseReporting(false);
  console_.mousePresent = false;
  console_.Push(InputEvent::Mouse(MouseAction::kRelease, 1, 5, 10));
  console_.PushKey('b');
  // With no mouse present, the queued release is skipped and reporting stays off.
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_FALSE(console_.mouseReporting());
}

TEST_F(KeyboardTest, HotKeysOpenTheirPopUpAndQueueItsResult) {
  int calculatorRuns = 0;
  SetCalculatorHook([&] {
    ++calculatorRuns;
    // Inside the calculator, its own hot key is returned as an ordinary key. Alt+C opens the
    // calendar inside it, and the calculator reads only the '0' of the calendar's "05".
    EXPECT_TRUE(CalculatorOpen());
    // Inside the calculator: its own hot key is an ordinary key, and the
    // calendar's date is typed into it.
    EXPECT_EQ(ReadKey(), kKeyAltX);
    EXPECT_EQ(ReadKey(), kKeyAltC);
    EXPECT_EQ(ReadKey(), '0');
    return std::string("12,5");
  });
  SetCalendarHook([&] {
    EXPECT_TRUE(CalendarOpen());
    EXPECT_TRUE(CalculatorOpen());
    return std::string("05");  // the calculator reads only the first
  });
  console_.PushKey(kKeyAltX);
  console_.PushKey(kKeyAltX);
  console_.PushKey(kKeyAltC);
  console_.PushKey('!');

  // After the pop-up closes, the hot key itself is returned first, then the queued "12,5", then
  // the console's '!'.
  EXPECT_EQ(Poll(), kKeyAltX);
  EXPECT_EQ(calculatorRuns, 1);
  EXPECT_FALSE(CalculatorOpen());
  EXPECT_FALSE(CalendarOpen());
  std::vector<int> keys;
  for (int i = 0; i < 5; ++i) keys.push_back(Poll());
  EXPECT_EQ(keys, (std::vector<int>{'1', '2', ',', '5', '!'}));  // the calendar's "5" is gone
}

TEST_F(KeyboardTest, HotKeyWithoutAPopUpIsAnOrdinaryKey) {
  // No calendar hook is set here, so Alt+C comes back as an ordinary key.
  TypeAheadBuffer.clear();
  console_.PushKey(kKeyAltC);
  console_.PushKey('a');
  EXPECT_EQ(Poll(), kKeyAltC);
  EXPECT_EQ(Poll(), 'a');
}

}  // namespace
