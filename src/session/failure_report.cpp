/*
 * Builds the operator's failure messages in the session's language and hands them to the single
 * reporter set at start-up; with no reporter set, a text is dropped. Reason turns an error number
 * into words, or into a label followed by the number, and both text builders use it.
 */
#include "session/failure_report.h"

#include <utility>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "session/translation.h"

namespace {

std::function<void(const std::string&)>& Reporter() {
  // A function-local static, so the reporter exists before its first use, whatever order static
  // objects are built in.
  static std::function<void(const std::string&)> reporter;
  return reporter;
}

}  // namespace

std::string Reason(int code) {
  const std::string reason = FileErrorReason(code);
  // An empty text means the code has no wording of its own, so the number is shown after a
  // translated label.
  if (!reason.empty()) return Translate(reason);
  return Translate("ERROR DEL SISTEMA ") + std::to_string(code);
}

void ReportFailure(const std::string& text) {
  if (Reporter()) Reporter()(text);
}

void SetFailureReporter(std::function<void(const std::string&)> reporter) {
  Reporter() = std::move(reporter);
}

std::string FailureText(const std::string& what, const FileError& error) {
  return Translate(what) + Utf8ToCp850(error.path) + " (" + Reason(error.code) + ")";
}

std::string ProgramFailureText(const std::string& program, const ProgramOutcome& outcome) {
  const std::string name = Utf8ToCp850(HostPath(program));
  // Only the first case that applies is told, checked in this order: start error, time limit,
  // signal, exit status.
  if (outcome.startError != 0)
    return Translate("NO ES POT EXECUTAR EL PROGRAMA ") + name + " (" + Reason(outcome.startError) +
           ")";
  if (outcome.timedOut) return Translate("EL PROGRAMA HA TRIGAT MASSA I S'HA ATURAT: ") + name;
  if (outcome.signal != 0)
    return Translate("EL PROGRAMA S'HA INTERROMPUT: ") + name + " (" + Translate("SENYAL ") +
           std::to_string(outcome.signal) + ")";
  return Translate("EL PROGRAMA HA ACABAT AMB ERROR: ") + name + " (" + Translate("ESTAT ") +
         std::to_string(outcome.exitStatus) + ")";
}
