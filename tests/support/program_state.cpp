#include "support/program_state.h"

#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "forms/form_hooks.h"
#include "printing/date_text.h"
#include "printing/listing.h"
#include "printing/number_format.h"
#include "printing/print_file.h"
#include "printing/print_request.h"
#include "screen/screen.h"
#include "screen/text_utils.h"
#include "screen/window_stack.h"
#include "session/failure_report.h"
#include "session/form_definition.h"
#include "session/language_file.h"
#include "session/program.h"
#include "session/session.h"
#include "session/translation.h"
#include "storage/record_layer.h"

void ResetProgramState() {
  // Subsystem 1: the session and what start-up sets.
  session = Session{};
  formDefinition = FormDefinition{};
  programName.clear();
  dictionaryName.clear();
  languageFileWideCompares = true;
  SetEndHandler(nullptr);
  SetFailureReporter(nullptr);
  // Subsystem 2: the screen.
  ResetScreenState();
  ResetWindowStack();
  ResetValueStack();
  FoldAccents = 0;
  // Subsystem 3: field editing and the keyboard reader (its pop-up hooks
  // too).
  ResetFieldEditorState();
  ResetKeyboardState();
  // Subsystem 4: the record files.
  SetLockWaitDisplay(nullptr, nullptr);
  ClearRecordLayer();
  // Subsystem 5: the form's hooks.
  SetFormHooks(nullptr);
  // Subsystem 6: printing.
  ResetPrintState();
  SetSpoolDisplay({});
  numberSeparators = {};
  dateTextSettings = {};
  companyName.clear();
}
