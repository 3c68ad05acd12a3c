// Help files: input is a key script (key_script.h, ending at a NUL), then
// the bytes of the help file, which is both the topic shown and the suite's
// menu help that F1 opens on top.  The viewer is left with Esc once the
// script is done.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/key_script.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir root;
  static const bool made = std::filesystem::create_directory(root.File("AJUDA"));
  (void)made;
  ScopedHost host;
  ResetProgramState();
  session.language = "CAT";
  session.runMode = "DOS";
  KeepWindowStackInMemory(true);

  FuzzInput input(data, size);
  const std::string script = input.Part();
  const std::string file(input.Rest());
  WriteFileBytes(root.File("AJUDA/FUZZ.HLP"), file);
  WriteFileBytes(root.File("AJUDA/MAINMENU.HLP"), file);

  PushKeyScript(host.console, script);
  host.console.onIdle = [&host] { host.console.PushKey(kKeyEsc); };
  // Help files are found under the current directory, the suite's root;
  // libFuzzer's own paths are relative to the one it was started in.
  const std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(root.path());
  ShowHelp("FUZZ");
  std::filesystem::current_path(started);
  return 0;
}
