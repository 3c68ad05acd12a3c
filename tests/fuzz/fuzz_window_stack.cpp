// The screen save stack's file, WinPush.tmp: input is a script of window
// operations (ending at a NUL), then the bytes of the stack file as other
// programs of the session may have left it.  In the script, "o" and four
// bytes open a window at that rectangle (taken within the screen) and fill
// it; "c" closes the top window.  Whatever the file holds, a window of this
// run gives back exactly the screen it covered; a "c" with none of ours
// open closes a window of the file's.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/screen_grid.h"
#include "support/test_host.h"

namespace {

int Within(unsigned char byte, int limit) { return byte % limit + 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir work;
  ScopedHost host;
  ResetProgramState();
  session.workDir = work.suiteDir();
  host.console.Write("EXPCODES");

  FuzzInput input(data, size);
  const std::string ops = input.Part();
  WriteFileBytes(work.File("WinPush.tmp"), std::string(input.Rest()));

  std::vector<std::vector<Cell>> before;  // the screen under each window of ours
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i] == 'o' && i + 4 < ops.size()) {
      const auto at = [&ops, i](std::size_t k) { return static_cast<unsigned char>(ops[i + k]); };
      const int top = Within(at(1), Console::kRows), left = Within(at(2), Console::kColumns);
      const int bottom = Within(at(3), Console::kRows), right = Within(at(4), Console::kColumns);
      i += 4;
      const std::vector<Cell> screen = AllCells(host.console);
      if (!OpenWindow(top, left, bottom, right)) continue;
      before.push_back(screen);
      host.console.SetAttribute(static_cast<unsigned char>(before.size()));
      for (int row = top; row <= bottom; ++row) {
        host.console.MoveCursor(row, left);
        host.console.Write(std::string(right >= left ? right - left + 1 : 0, '#'));
      }
    } else if (ops[i] == 'c') {
      CloseWindow();
      if (before.empty()) continue;
      if (AllCells(host.console) != before.back()) {
        std::fprintf(stderr, "window %zu of this run did not give its screen back\n",
                     before.size());
        std::abort();
      }
      before.pop_back();
    }
  }
  DropOwnWindows();
  return 0;
}
