// The calculator file, ZEKCALC.TMP: input is a key script (key_script.h,
// ending at a NUL), then the bytes of the file as an earlier run, another
// program or a damaged disk left it.  The calculator opens on it, takes the
// keys and is left with Esc once the script is done.  Whatever state a file
// gives, and whatever state the same keys leave it in, the file written for
// that state reads back as the same state, so the next opening goes on
// where this one stopped.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editing/calculator.h"
#include "editing/calculator_file.h"
#include "editing/calculator_state.h"
#include "editing/keyboard.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/key_script.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

void ExpectReadsBack(const CalculatorState& state, const char* whose) {
  const std::string written = CalculatorFileText(state);
  const CalculatorState read = ParseCalculatorFile(written);
  // Texts are written in double quotes as they are: a double quote typed as
  // the last key cannot be told from the text's end and reads back as no
  // key.  Nothing is worked out from the last key of an earlier opening.
  CalculatorState expected = state;
  if (expected.lastKey.find('"') != std::string::npos) expected.lastKey = read.lastKey;
  // A division by zero leaves an infinite or undefined number, kept in the
  // file as 0.
  auto finite = [](double& value) {
    if (!std::isfinite(value)) value = 0;
  };
  finite(expected.entry);
  finite(expected.total);
  for (TapeLine& line : expected.tape) finite(line.value);
  if (!(read == expected)) {
    std::fprintf(stderr,
                 "the calculator file written for the %s state reads back otherwise:\n"
                 "%s\nreads back as\n%s\n",
                 whose, written.c_str(), CalculatorFileText(read).c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir terminal;
  ScopedHost host;
  ResetProgramState();
  session.language = "CAT";
  session.terminalDir = terminal.suiteDir();
  KeepWindowStackInMemory(true);

  FuzzInput input(data, size);
  const std::string script = input.Part();
  const std::string file(input.Rest());
  ExpectReadsBack(ParseCalculatorFile(file), "file's");

  WriteFileBytes(terminal.File("ZEKCALC.TMP"), file);
  PushKeyScript(host.console, script);
  host.console.onIdle = [&host] { host.console.PushKey(kKeyEsc); };
  ShowCalculator();

  CalculatorState state = ParseCalculatorFile(file);
  for (const unsigned char byte : script) {
    const int key = byte < 32 ? kScriptKeys[byte].code : byte;
    if (PressCalculatorKey(state, key) != CalculatorOutcome::kGoOn) break;
  }
  ExpectReadsBack(state, "keys'");
  return 0;
}
