// Starting other programs.  RunProgram is the one way the program and its
// tools start a process: no shell is ever involved, the words reach the
// program as they are, and the caller waits until it has ended.  While it
// waits, a termination signal of ours is passed on to the program (to its
// whole process group when it has one of its own), which gets a second to
// end before it is killed; then the wait ends.  A program that outstays its
// time limit is ended the same way, with SIGTERM.
//
// The Processes service is the program's own use of it: a program of the
// suite (the spool, the help launcher) started in a process group of its
// own, either with the terminal handed over to it (the screen put away, the
// terminal's foreground given to its group, and all of it taken back
// afterwards however it ended) or beside the program's screen, with nothing
// of the terminal and its output kept for the program to tell.
#ifndef PLATFORM_PROCESSES_H_
#define PLATFORM_PROCESSES_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

// How a started program ended.
struct ProgramOutcome {
  int startError = 0;     // errno when it could not be started
  int exitStatus = 0;     // its exit status, when it ended by itself
  int signal = 0;         // the signal that ended it
  bool timedOut = false;  // it was ended for outstaying its time limit
  bool succeeded() const { return startError == 0 && signal == 0 && exitStatus == 0 && !timedOut; }
};

// A program to run.  Each standard stream is the caller's own (kInherit), a
// pipe to the caller (kPipe) or nothing (kDiscard: /dev/null).
struct ProgramRun {
  enum class Stream { kInherit, kPipe, kDiscard };
  // Host words in UTF-8: the program (looked up in PATH unless it holds a
  // "/"), then its arguments.
  std::vector<std::string> words;
  Stream input = Stream::kInherit;
  Stream output = Stream::kInherit;
  Stream errors = Stream::kInherit;
  std::string inputText;              // what a kPipe input receives
  std::string* outputText = nullptr;  // what a kPipe output gave, appended
  std::string* errorsText = nullptr;  // what a kPipe errors stream gave, appended
  // What a kPipe output or errors stream keeps at most; the rest is read and
  // dropped, so that a program that writes without end cannot fill memory.
  std::size_t keepAtMost = 1 << 20;
  int timeoutMs = 0;  // above 0: a program still running then is ended
  // A process group of its own, so that what it starts is ended with it.
  bool ownGroup = false;
  // With ownGroup: the terminal on standard input (when it is ours, in the
  // foreground) goes to the program's group while it runs, so that it reads
  // the keyboard and takes Ctrl+C, and comes back when it has ended.
  bool foreground = false;
  // Called once when the program is still running after waitingMs (above 0).
  int waitingMs = 0;
  std::function<void()> onWaiting;
  // The keyboard's interrupts (Ctrl+C, Ctrl+\) are the program's while it
  // runs (a pager's): we ignore them meanwhile.
  bool keyboardInterruptsToProgram = false;
  // Variables set for the program (over any of the same name).
  std::vector<std::pair<std::string, std::string>> environment;
};

ProgramOutcome RunProgram(const ProgramRun& run);

// A program of the suite that the program starts and waits for.
struct ProgramRequest {
  // The program (a suite path or a name found through PATH, code page 850)
  // and its arguments (code page 850).
  std::vector<std::string> words;
  // Hand the terminal over to it.  Otherwise it runs beside the program's
  // screen: its standard input is /dev/null, and what it writes is kept in
  // output and errors (dropped when they are not given).
  bool terminal = true;
  std::string* output = nullptr;  // its standard output (without the terminal)
  std::string* errors = nullptr;  // its standard error; with the terminal, given or the terminal's
  int timeoutMs = 0;              // above 0: its time limit
  // Without the terminal: called when it has run for kWaitingMessageMs, and
  // after it has ended when it was.  The program shows why the screen
  // stands still.
  std::function<void()> showWaiting;
  std::function<void()> hideWaiting;
};

// How long a program runs beside the screen before the operator is told
// that it is being waited for.
constexpr int kWaitingMessageMs = 1000;

class Processes {
 public:
  virtual ~Processes() = default;
  // Runs the program as the request says and waits for it.
  virtual ProgramOutcome Run(const ProgramRequest& request) = 0;
  // Runs the program with its arguments, the terminal handed to it.
  ProgramOutcome RunAndWait(const std::vector<std::string>& words) {
    ProgramRequest request;
    request.words = words;
    return Run(request);
  }
};

// Starts real processes in groups of their own.
class HostProcesses : public Processes {
 public:
  ProgramOutcome Run(const ProgramRequest& request) override;
};

// Records the programs it is asked to run and answers with outcome, writing
// output and errors where the request asks for them: the tests' processes.
class RecordingProcesses : public Processes {
 public:
  ProgramOutcome Run(const ProgramRequest& request) override {
    runs.push_back(request.words);
    requests.push_back(request);
    if (request.output != nullptr) *request.output += output;
    if (request.errors != nullptr) *request.errors += errors;
    return outcome;
  }
  std::vector<std::vector<std::string>> runs;
  std::vector<ProgramRequest> requests;
  ProgramOutcome outcome;
  std::string output;
  std::string errors;
};

#endif  // PLATFORM_PROCESSES_H_
