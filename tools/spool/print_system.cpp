#include "spool/print_system.h"

#include <cerrno>
#include <sstream>
#include <vector>

#include "platform/codepage.h"
#include "platform/processes.h"
#include "platform/termination.h"
#include "platform/work_file.h"
#include "session/translation.h"

namespace {

// How long lpstat and lp may take: a print system that does not answer in
// that time is told as not answering.
constexpr int kPrintSystemTimeoutMs = 60000;
// Long lines are cut at the screen's edge (the arrows scroll sideways) rather
// than folded, so that the columns of a listing stay in place.
constexpr const char* kDefaultPager = "less -S";

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// What went wrong with a program run, for the operator: its own last words
// when it said any, else how it ended.
std::string Why(const ProgramOutcome& outcome, const std::string& said) {
  std::string text = Utf8ToCp850(said);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (outcome.startError != 0) {
    const std::string reason = FileErrorReason(outcome.startError);
    return reason.empty() ? Translate("ERROR DEL SISTEMA ") + std::to_string(outcome.startError)
                          : Translate(reason);
  }
  if (outcome.timedOut) return Translate("NO HA ACABAT A TEMPS");
  if (!text.empty()) return text;
  if (outcome.signal != 0) return Translate("SENYAL ") + std::to_string(outcome.signal);
  return Translate("ESTAT ") + std::to_string(outcome.exitStatus);
}

// Runs a CUPS client program with input; its output kept in output.  It
// speaks the C locale, whose answers are read.
ProgramOutcome RunClient(const std::vector<std::string>& words, const std::string& input,
                         std::string& output, std::string& errors) {
  ProgramRun run;
  run.environment = {{"LC_ALL", "C"}};
  run.words = words;
  run.input = ProgramRun::Stream::kPipe;
  run.inputText = input;
  run.output = run.errors = ProgramRun::Stream::kPipe;
  run.outputText = &output;
  run.errorsText = &errors;
  run.timeoutMs = kPrintSystemTimeoutMs;
  const ProgramOutcome outcome = RunProgram(run);
  EndIfTerminated();  // a termination signal ended it: the spool ends too
  return outcome;
}

}  // namespace

QueueState FindQueue(const std::string& queue, std::string& detail) {
  // Without a scheduler lpstat lists nothing and succeeds: it is asked first
  // whether the scheduler runs.
  std::string running, listing, errors;
  ProgramOutcome outcome = RunClient({"lpstat", "-r"}, "", running, errors);
  if (outcome.startError == ENOENT) return QueueState::kNoPrintSystem;
  const bool up = outcome.succeeded() && running.find("scheduler is running") != std::string::npos;
  if (up) outcome = RunClient({"lpstat", "-e"}, "", listing, errors);
  if (!up || !outcome.succeeded()) {
    detail = Why(outcome, errors.empty() ? running : errors);
    return QueueState::kNotAnswering;
  }
  std::istringstream lines(listing);
  for (std::string name; std::getline(lines, name);) {
    const std::vector<std::string> words = Words(name);
    if (words.size() == 1 && Lower(words[0]) == Lower(queue)) return QueueState::kListed;
  }
  return QueueState::kNotListed;
}

bool SendToQueue(const std::string& queue, const std::string& title, const std::string& data,
                 std::string& detail) {
  // The queue and the title are one argument each, whatever they hold.
  std::string output, errors;
  const ProgramOutcome outcome = RunClient({"lp", "-d", queue, "-t", title}, data, output, errors);
  if (!outcome.succeeded()) {
    detail = Why(outcome, errors);
    return false;
  }
  // "request id is QUEUE-12 (1 file(s))"
  const std::vector<std::string> words = Words(output);
  detail = words.size() >= 4 && words[0] == "request" ? Utf8ToCp850(words[3]) : "";
  return true;
}

bool ShowInPager(const std::string& pagerWords, const std::string& text, std::string& detail) {
  ProgramRun run;
  run.words = Words(pagerWords);
  if (run.words.empty()) run.words = Words(kDefaultPager);
  run.input = ProgramRun::Stream::kPipe;
  run.inputText = text;
  run.keyboardInterruptsToProgram = true;
  // The pages are UTF-8 whatever the terminal's locale says.
  run.environment = {{"LESSCHARSET", "utf-8"}};
  const ProgramOutcome outcome = RunProgram(run);
  EndIfTerminated();
  if (outcome.succeeded()) return true;
  detail = Why(outcome, "");
  return false;
}
