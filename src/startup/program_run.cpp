#include "startup/program_run.h"

#include <cerrno>
#include <string>

#include "editing/keyboard.h"
#include "forms/block_editor.h"
#include "platform/codepage.h"
#include "platform/diagnostics.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/session_lock.h"
#include "printing/listing.h"
#include "printing/print_request.h"
#include "screen/message_box.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/failure_report.h"
#include "session/form_definition.h"
#include "session/program.h"
#include "session/session.h"
#include "session/translation.h"
#include "storage/installation_storage.h"
#include "storage/record_layer.h"

namespace {

// The program's record area for the expense concepts file: the concept code
// (2 characters) and its description (25).
constexpr std::size_t kConceptsRecordLength = 27;

// Asking for the listing: the first field of the first block holds exactly
// this when the operator leaves the form.
constexpr const char* kPrintTrigger = "S";

// This session's claim of its work directory.
SessionLock workDirectoryLock;

// A form file that is missing or unusable leaves nothing to show: the
// operator is told which file, and why, and the program ends.
[[noreturn]] void FormFileFailed(FormLoadStatus status, const FileError& readError) {
  std::string text;
  switch (status) {
    case FormLoadStatus::kMissing:
      text = FailureText("NO ES POT LLEGIR EL FORMULARI ", readError);
      break;
    case FormLoadStatus::kEmpty:
      text = Translate("EL FORMULARI ES BUIT: ") + FormDefinitionFile();
      break;
    default:
      text = Translate("EL FORMULARI NO ES CORRECTE: ") + FormDefinitionFile();
      break;
  }
  SetColor("n");
  console().Clear();
  TellOperator(text);
  EndProgram(1);
}

}  // namespace

void ClaimWorkDirectory() {
  bool heldByOther = false;
  const FileError error =
      workDirectoryLock.Take(HostPath(session.workDir + programName + ".LCK"), heldByOther);
  if (!error) return;
  // Without the claim the stack file is left alone: it may be another
  // session's.
  KeepWindowStackInMemory(true);
  if (heldByOther) {
    SetColor("n");
    console().Clear();
    TellOperator(Translate("UNA ALTRA SESSI\xE0 DEL PROGRAMA USA EL DIRECTORI DE TREBALL ") +
                 Utf8ToCp850(DirectoryOf(error.path)));
    EndProgram(1);
  }
  // A work directory this user cannot write: no work file of this session
  // can reach it, so none can mix with another session's; each write that
  // fails is told when it comes.
  if (error.code == EACCES || error.code == EPERM || error.code == EROFS) return;
  SetColor("n");
  console().Clear();
  TellOperator(FailureText("NO ES POT ESCRIURE EL FITXER ", error));
  EndProgram(1);
}

void ReleaseWorkDirectory() { workDirectoryLock.Release(); }

void RequireWorkDirectory() {
  if (!session.workDir.empty()) return;
  KeepWindowStackInMemory(true);  // no work file goes anywhere
  SetColor("n");
  console().Clear();
  TellOperator(Translate("NO HI HA DIRECTORI DE TREBALL: DEFINIU ZEKTMP AMB EL DIRECTORI DE "
                         "TREBALL D'AQUEST OPERADOR, ACABAT EN /"));
  EndProgram(1);
}

std::string& ConceptsRecordArea() {
  static std::string area(kConceptsRecordLength, ' ');
  return area;
}

namespace {

std::string& LastFailure() {
  static std::string text;
  return text;
}

// Shows the text in a message box at row 12, waits for one key (typed
// after the box appeared) and takes the box away.
void ShowUntilKey(const std::string& text, bool beep) {
  std::string shown = text;
  MessageBox(12, shown);
  if (beep) console().Beep();
  console().DiscardTypeAhead();
  ReadKey();
  CloseWindow();
}

}  // namespace

const std::string& LastFailureTold() { return LastFailure(); }

void TellOperator(const std::string& text) {
  LastFailure() = text;
  LogToSystem("expcodes", text);
  ShowUntilKey(text, true);
}

void ShowNotice(const std::string& text) { ShowUntilKey(text, false); }

int RunSequence() {
  // The form's texts come through the language file.  One that is missing
  // is made empty and leaves them in Catalan, as the suite does; one that is
  // there but cannot be read (a directory, another user's, a disk error) is
  // an installation fault: told, and the end.
  if (const FileError error = LoadLanguageFile()) {
    SetColor("n");
    console().Clear();
    TellOperator(FailureText("NO ES POT LLEGIR EL FITXER ", error));
    return 1;
  }
  FileError readError;
  const FormLoadStatus loaded = LoadFormDefinition(&readError);
  if (loaded != FormLoadStatus::kLoaded) FormFileFailed(loaded, readError);
  // The record files live where Orvo.ini says: beside the installation or on
  // its database server.
  UseInstallationStorage(session.rootDir);
  // Without the concepts file there is nothing to show or print: the record
  // layer has told the operator which file and why.
  if (OpenRecordFile(kConceptsFile, session.rootDir + kConceptsFileName, ConceptsRecordArea()) != 0)
    return 1;

  SetColor("n");
  console().Clear();
  FormField* printRequest = formDefinition.FindField(1, 1);
  if (printRequest != nullptr) printRequest->value.assign(printRequest->value.size(), ' ');
  int key = 0;
  EditBlock(1, key);

  if (printRequest != nullptr && printRequest->value == kPrintTrigger) {
    // The operator has been told of anything not done; the suite hears of
    // it through the exit status.
    if (!PrintConceptsTable(ConceptsRecordArea())) return 1;
  }
  return 0;
}
