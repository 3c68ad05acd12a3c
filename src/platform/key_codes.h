// The key codes of the PC keyboard and their names: the one table that the
// key decoder, the keyboard reader, help, the keycodes tool and the tests
// speak.
//
// A KeyCode is a signed 16-bit number: a character byte 1..255 of code page
// 850 (3 Ctrl+C, 8 Backspace, 9 Tab, 13 Enter, 27 Esc, ...), or a key's scan
// code * 256 for a key without a character (0x3B00 F1 ... 0x5300 Delete; Alt
// with a letter gives the letter key's scan code).  The console's key events
// carry these codes; the keyboard reader adds its own for Shift, Ctrl and Alt
// with F1..F10 and Ctrl with Home, Left and Right.  Codes from 0x8000 up read
// as negative and are kept for mouse clicks; no key the reader passes on has
// one.
//
// Key lists (the ending keys of a field edit) are texts of these codes in
// hexadecimal separated by commas; KeyList writes one.
//
// Everything here is constant; nothing is owned.
#ifndef PLATFORM_KEY_CODES_H_
#define PLATFORM_KEY_CODES_H_

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

using KeyCode = std::int16_t;

// Characters with a key of their own.
inline constexpr KeyCode kKeyCtrlB = 2;
inline constexpr KeyCode kKeyCtrlC = 3;
inline constexpr KeyCode kKeyBackspace = 8;
inline constexpr KeyCode kKeyTab = 9;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyCtrlV = 22;
inline constexpr KeyCode kKeyCtrlY = 25;
inline constexpr KeyCode kKeyEsc = 27;
inline constexpr KeyCode kKeySpace = 32;
inline constexpr KeyCode kKeyEuro = 213;  // also what Alt+E gives

// Keys without a character: scan code * 256.
inline constexpr KeyCode kKeyShiftTab = 0x0F00;
inline constexpr KeyCode kKeyAltE = 0x1200;
inline constexpr KeyCode kKeyAltF = 0x2100;
inline constexpr KeyCode kKeyAltX = 0x2D00;
inline constexpr KeyCode kKeyAltC = 0x2E00;
inline constexpr KeyCode kKeyF1 = 0x3B00;  // F1..F10: 0x3B00..0x4400
inline constexpr KeyCode kKeyF2 = 0x3C00;
inline constexpr KeyCode kKeyF3 = 0x3D00;
inline constexpr KeyCode kKeyF4 = 0x3E00;
inline constexpr KeyCode kKeyF5 = 0x3F00;
inline constexpr KeyCode kKeyF6 = 0x4000;
inline constexpr KeyCode kKeyF7 = 0x4100;
inline constexpr KeyCode kKeyF8 = 0x4200;
inline constexpr KeyCode kKeyF9 = 0x4300;
inline constexpr KeyCode kKeyF10 = 0x4400;
inline constexpr KeyCode kKeyHome = 0x4700;
inline constexpr KeyCode kKeyUp = 0x4800;
inline constexpr KeyCode kKeyPgUp = 0x4900;
inline constexpr KeyCode kKeyLeft = 0x4B00;
inline constexpr KeyCode kKeyPad5 = 0x4C00;
inline constexpr KeyCode kKeyRight = 0x4D00;
inline constexpr KeyCode kKeyEnd = 0x4F00;
inline constexpr KeyCode kKeyDown = 0x5000;
inline constexpr KeyCode kKeyPgDn = 0x5100;
inline constexpr KeyCode kKeyInsert = 0x5200;
inline constexpr KeyCode kKeyDelete = 0x5300;

// The keyboard reader's codes for modifiers with F1..F10 and the Ctrl moves.
inline constexpr KeyCode kKeyShiftF1 = 0x5400;  // Shift+F1..F10: 0x5400..0x5D00
inline constexpr KeyCode kKeyCtrlF1 = 0x5E00;   // Ctrl+F1..F10: 0x5E00..0x6700
inline constexpr KeyCode kKeyCtrlF4 = 0x6100;
inline constexpr KeyCode kKeyAltF1 = 0x6800;  // Alt+F1..F10: 0x6800..0x7100
inline constexpr KeyCode kKeyAltF4 = 0x6B00;
inline constexpr KeyCode kKeyCtrlLeft = 0x7300;
inline constexpr KeyCode kKeyCtrlRight = 0x7400;
inline constexpr KeyCode kKeyCtrlHome = 0x7700;

// F11 and F12 as the console reports them: scan codes 0x85 and 0x86, whose
// codes would read as clicks, so the keyboard reader passes them on as no
// key.
inline constexpr std::uint16_t kScanF11 = 0x8500;
inline constexpr std::uint16_t kScanF12 = 0x8600;

// The keys of the numeric keypad's digits 0..9 without Num Lock, which Alt +
// keypad digits types a character with.
inline constexpr std::array<KeyCode, 10> kKeypadDigitKeys = {
    kKeyInsert, kKeyEnd,   kKeyDown, kKeyPgDn, kKeyLeft,
    kKeyPad5,   kKeyRight, kKeyHome, kKeyUp,   kKeyPgUp};

// The F-key number 1..10 of a code in the range starting at first (kKeyF1,
// kKeyShiftF1, kKeyCtrlF1 or kKeyAltF1), or 0.
int FunctionKeyNumber(int code, KeyCode first);

// The key of F<number> (1..10) in the range starting at first.
KeyCode FunctionKey(int number, KeyCode first = kKeyF1);

// Alt with a letter A..Z (either case): the letter key's scan code * 256;
// 0 for anything else.
KeyCode AltLetterKey(char letter);

// The key's name as an operator reads it ("F1", "Ctrl+F4", "Alt+X", "Enter",
// "Ctrl+B", "'a'"); code page 850 text.  A scan code without a name is
// shown in hexadecimal ("scan code 85"); a code that is neither, as "?".
std::string KeyName(int code);

// The key list of the given keys, as SetEditKeys reads it: "d,1b,4800".
std::string KeyList(std::initializer_list<KeyCode> keys);

#endif  // PLATFORM_KEY_CODES_H_
