// The form file: input is the bytes of FORMS\<program>.ZPN.  A form that
// loads is drawn block by block on the in-memory screen, as the form editor
// draws it: whatever a loaded form holds must be drawable.
#include <string_view>

#include "forms/field_display.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/form_definition.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScopedHost host;
  ResetProgramState();
  session.language = "CAT";  // labels stay as the file has them: no language file
  session.screenTitle = " TITOL ";
  KeepWindowStackInMemory(true);

  FormDefinition form;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (ParseFormDefinition(bytes, form) != FormLoadStatus::kLoaded) return 0;

  formDefinition = std::move(form);
  // Drawing every one of 32767 blocks would say nothing more than a few.
  const int blocks = std::min<int>(formDefinition.blockCount, 8);
  for (int b = 1; b <= blocks; ++b) DrawBlock(b);
  formDefinition = FormDefinition{};
  return 0;
}
