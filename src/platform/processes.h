// Starting other programs.  RunProgram is the one way the program and its
// tools start a process: no shell is ever involved, the words reach the
// program as they are, and the caller waits until it has ended.  While it
// waits, a termination signal of ours is passed on to the program, which
// gets a second to end before it is killed; then the wait ends.
//
// The Processes service is the program's own use of it: a program of the
// suite (the spool, the help launcher) started with the terminal handed over
// to it, the screen redrawn afterwards.
#ifndef PLATFORM_PROCESSES_H_
#define PLATFORM_PROCESSES_H_

#include <string>
#include <vector>

// How a started program ended.
struct ProgramOutcome {
  int startError = 0;  // errno when it could not be started
  int exitStatus = 0;  // its exit status, when it ended by itself
  int signal = 0;      // the signal that ended it
  bool timedOut = false;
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
  std::string inputText;         // what a kPipe input receives
  std::string* outputText = nullptr;  // what a kPipe output gave, appended
  int timeoutMs = 0;             // above 0: a program still running then is killed
};

ProgramOutcome RunProgram(const ProgramRun& run);

class Processes {
 public:
  virtual ~Processes() = default;
  // Runs the program (a suite path or a name found through PATH, code page
  // 850) with its arguments (code page 850), the terminal handed to it, and
  // waits for it.
  virtual ProgramOutcome RunAndWait(const std::vector<std::string>& words) = 0;
};

// Starts real processes, handing the terminal to them while they run.
class HostProcesses : public Processes {
 public:
  ProgramOutcome RunAndWait(const std::vector<std::string>& words) override;
};

// Records the programs it is asked to run and answers with outcome: the
// tests' processes.
class RecordingProcesses : public Processes {
 public:
  ProgramOutcome RunAndWait(const std::vector<std::string>& words) override {
    runs.push_back(words);
    return outcome;
  }
  std::vector<std::vector<std::string>> runs;
  ProgramOutcome outcome;
};

#endif  // PLATFORM_PROCESSES_H_
