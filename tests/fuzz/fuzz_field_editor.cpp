// The field editor's key scripts: input is the SetEditKeys options, its key
// list and the choice list (each ending at a NUL), the field's row, column,
// width and cursor (one byte each), its text (ending at a NUL, at most 300
// bytes), then the key script (key_script.h).  The edit must end once the
// script is done, by Esc, Enter or a click outside the field, and leave the
// text as long as it was.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/key_script.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScopedHost host;
  ResetProgramState();
  session.language = "CAT";
  KeepWindowStackInMemory(true);
  host.clipboard.Set("enganxat");

  FuzzInput input(data, size);
  const std::string options = input.Part();
  const std::string keyList = input.Part();
  SetEditKeys(options, keyList);
  SetChoiceList(input.Part());
  int row = input.Byte() % 30;
  int column = input.Byte() % 90;
  int width = input.Byte() % 100;
  int cursor = input.Byte() % 128;
  std::string text = input.Part().substr(0, 300);
  const std::size_t length = text.size();
  PushKeyScript(host.console, input.Rest());

  // Once the script is done: Esc, Enter, then clicks at two opposite
  // corners, of which a field of at most 300 characters misses one.
  int idle = 0;
  host.console.onIdle = [&idle, &host] {
    switch (++idle) {
      case 1: host.console.PushKey(kKeyEsc); break;
      case 2: host.console.PushKey(kKeyEnter); break;
      case 3: PushClick(host.console, 1, 1); break;
      case 4: PushClick(host.console, Console::kRows, Console::kColumns); break;
      default:
        std::fprintf(stderr, "the edit does not end\n");
        std::abort();
    }
  };
  int key = 0;
  EditField(row, column, width, text, cursor, key);
  if (text.size() != length) {
    std::fprintf(stderr, "the text changed length from %zu to %zu\n", length, text.size());
    std::abort();
  }
  return 0;
}
