#include "startup/program_hooks.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "editing/calculator.h"
#include "editing/calendar.h"
#include "editing/keyboard.h"
#include "platform/diagnostics.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/terminal_console.h"
#include "platform/termination.h"
#include "platform/work_file.h"
#include "printing/print_request.h"
#include "screen/message_box.h"
#include "screen/window_stack.h"
#include "session/failure_report.h"
#include "session/program.h"
#include "session/session.h"
#include "startup/program_run.h"
#include "startup/terminal_notice.h"
#include "storage/record_layer.h"

namespace {

// How often a wait for another workstation's lock looks for the operator's
// Esc.
constexpr int kLockWaitStepMs = 100;

// Waits up to milliseconds for the operator's Esc, which gives a wait for
// another workstation's lock up: true when it came.  Other keys typed
// meanwhile are dropped: the waiting message asks the operator to wait.
// A termination signal ends the wait and the program.
bool EscDuringLockWait(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    InputEvent event;
    while (console().PollEvent(event)) {
      if (event.type == InputEvent::Type::kKey && event.key == kKeyEsc) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    console().WaitForInput(static_cast<int>(std::min<long long>(left, kLockWaitStepMs)));
  }
}

}  // namespace

void InstallProgramHooks(TerminalConsole& terminal) {
  // The orderly end, however the program ends: the record files are closed
  // by resetting the record manager, this run's windows come off the screen
  // save stack, no half-made copy of a file stays, and the terminal is given
  // back.
  SetEndHandler([&terminal](int) {
    ResetRecordManager();
    DropOwnWindows();
    RemoveTemporaries();
    ReleaseWorkDirectory();
    terminal.Restore();
    // The message box is gone with the screen: whoever started the program
    // still reads why it failed.
    if (!LastFailureTold().empty()) WriteDiagnostic("expcodes", LastFailureTold());
  });
  // A termination signal ends the program in order, with 128 + its number.
  SetTerminationHandler([](int signal) { EndProgram(128 + signal); });

  // Failures are told in a message box, one key taking it away.
  SetFailureReporter(TellOperator);
  // A wait for another workstation's lock, or for the spool, shows why the
  // screen stands still; Esc gives a lock wait up.
  const auto showWaiting = [](const std::string& text) {
    std::string shown = text;
    MessageBox(24, shown);
    console().Flush();
  };
  const auto hideWaiting = [] { CloseWindow(); };
  SetLockWaitDisplay(showWaiting, hideWaiting, EscDuringLockWait);
  SetSpoolDisplay({showWaiting, hideWaiting, ShowNotice});
  terminal.SetTooSmallNotice(
      [](int columns, int rows) { return TooSmallNotice(session.language, columns, rows); });

  // The pop-ups that Alt+X and Alt+C open from any key wait, once the session
  // has a work directory: without one the program tells so and ends, and the
  // calculator's tape would have nowhere to go.
  SetCalculatorHook([] { return session.workDir.empty() ? std::string() : ShowCalculator(); });
  SetCalendarHook([] { return session.workDir.empty() ? std::string() : ShowCalendar(); });
}
