// Key scripts for the fuzz targets that read keys: bytes of the input turned
// into the console's input events.  A byte from 32 up (but 127) is typed as
// that character; a byte below 32 is one of the editing keys of kScriptKeys;
// 127 and the two bytes after it are a click (button 1, pressed and
// released) at that row and column, taken within the screen.
#ifndef FUZZ_KEY_SCRIPT_H_
#define FUZZ_KEY_SCRIPT_H_

#include <array>
#include <string_view>

#include "platform/key_codes.h"
#include "platform/memory_console.h"

struct ScriptKey {
  KeyCode code;
  Modifiers modifiers;
};

inline constexpr Modifiers kCtrl{.leftCtrl = true};
inline constexpr Modifiers kAlt{.leftAlt = true};
inline constexpr Modifiers kShift{.shift = true};

inline constexpr std::array<ScriptKey, 32> kScriptKeys = {{
    {kKeyLeft, {}},     {kKeyRight, {}},      {kKeyUp, {}},        {kKeyDown, {}},
    {kKeyHome, {}},     {kKeyEnd, {}},        {kKeyPgUp, {}},      {kKeyPgDn, {}},
    {kKeyBackspace, {}}, {kKeyTab, {}},       {kKeyInsert, {}},    {kKeyDelete, {}},
    {kKeyF1, {}},       {kKeyEnter, {}},      {kKeyF2, {}},        {kKeyF4, {}},
    {kKeyLeft, kCtrl},  {kKeyRight, kCtrl},   {kKeyHome, kCtrl},   {kKeyTab, kShift},
    {kKeyCtrlB, {}},    {kKeyCtrlC, {}},      {kKeyCtrlV, {}},     {kKeyCtrlY, {}},
    {kKeyAltE, kAlt},   {kKeyPad5, {}},       {kKeyF4, kCtrl},     {kKeyEsc, {}},
    {kKeyF10, {}},      {kKeyF1, kShift},     {kKeyF4, kAlt},      {kKeySpace, {}},
}};

inline void PushClick(MemoryConsole& console, int row, int column) {
  console.Push(InputEvent::Mouse(MouseAction::kPress, 1, row, column));
  console.Push(InputEvent::Mouse(MouseAction::kRelease, 1, row, column));
}

inline void PushKeyScript(MemoryConsole& console, std::string_view script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const auto byte = static_cast<unsigned char>(script[i]);
    if (byte < 32) {
      console.PushKey(static_cast<std::uint16_t>(kScriptKeys[byte].code),
                      kScriptKeys[byte].modifiers);
    } else if (byte != 127) {
      console.PushKey(byte);
    } else if (i + 2 < script.size()) {
      const auto row = static_cast<unsigned char>(script[i + 1]);
      const auto column = static_cast<unsigned char>(script[i + 2]);
      PushClick(console, row % Console::kRows + 1, column % Console::kColumns + 1);
      i += 2;
    }
  }
}

#endif  // FUZZ_KEY_SCRIPT_H_
