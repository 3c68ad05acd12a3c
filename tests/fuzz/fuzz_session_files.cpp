// The session's INI files read for what they mean: input is Sessio.ini and
// OrvoTerm.ini (each ending at a NUL), then Orvo.ini.  The session is
// established from them, and what they set is used as the program uses it:
// the colour styles drawn, the working date written in every style with the
// installation's date settings, a number formatted with its separators.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "printing/date_text.h"
#include "printing/number_format.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir root;
  static TempDir work;
  ScopedHost host;
  host.environment.values = {{"ZEKROOT", root.suiteDir()}, {"ZEKTMP", work.suiteDir()}};
  FuzzInput input(data, size);
  WriteFileBytes(work.File("Sessio.ini"), input.Part());
  WriteFileBytes(work.File("OrvoTerm.ini"), input.Part());
  WriteFileBytes(root.File("Orvo.ini"), std::string(input.Rest()));

  ResetProgramState();
  EstablishSession();
  KeepWindowStackInMemory(true);
  for (const char* style : {"n", "h", "r", "+rh", "-", "-"}) SetColor(style);
  if (OpenWindow(5, 10, 15, 70)) {
    DrawFrame(1);
    CloseWindow();
  }

  for (int style = -1; style <= 2; ++style) DateText(session.workingDate, style, "DMA");
  FormatNumber("ZZZ,ZZ9.99-", -1234.5);
  return 0;
}
