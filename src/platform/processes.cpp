#include "platform/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/codepage.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/termination.h"

namespace {

using Stream = ProgramRun::Stream;
using SteadyClock = std::chrono::steady_clock;

// How long a program told to end by our termination signal has before it is
// killed.
constexpr int kEndGraceMs = 1000;
// How often the wait looks at the program where the host cannot tell us.
constexpr int kLookMs = 20;

struct Pipe {
  int read = -1, write = -1;
  bool Open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read = ends[0];
    write = ends[1];
    return true;
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  void Close() {
    CloseRead();
    CloseWrite();
  }
};

// In the new process: the streams as asked, the signal state of a fresh
// program, then the program itself.  A failed exec is reported through the
// report pipe.
[[noreturn]] void StartInChild(const ProgramRun& run, const std::vector<char*>& argv, Pipe& input,
                               Pipe& output, Pipe& report) {
  const int null = ::open("/dev/null", O_RDWR);
  if (run.input == Stream::kPipe) ::dup2(input.read, STDIN_FILENO);
  if (run.input == Stream::kDiscard) ::dup2(null, STDIN_FILENO);
  if (run.output == Stream::kPipe) ::dup2(output.write, STDOUT_FILENO);
  if (run.output == Stream::kDiscard) ::dup2(null, STDOUT_FILENO);
  if (run.errors == Stream::kDiscard) ::dup2(null, STDERR_FILENO);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::execvp(argv[0], argv.data());
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(report.write, &error, sizeof error);
  ::_exit(127);
}

// The errno of a failed exec, or 0 once the program runs (the pipe closes
// unwritten on exec).
int StartError(Pipe& report) {
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report.read, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n == sizeof error ? error : 0;
}

void Record(int waitStatus, ProgramOutcome& outcome) {
  if (WIFEXITED(waitStatus)) outcome.exitStatus = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) outcome.signal = WTERMSIG(waitStatus);
}

// Whether the program has ended; its outcome is recorded then.
bool Reaped(pid_t child, ProgramOutcome& outcome) {
  int waitStatus = 0;
  pid_t done;
  do {
    done = ::waitpid(child, &waitStatus, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  if (done == child) Record(waitStatus, outcome);
  return true;
}

// Ends the program: the signal first, SIGKILL when it does not end in time.
void Stop(pid_t child, int signal, int graceMs, ProgramOutcome& outcome) {
  ::kill(child, signal);
  const SteadyClock::time_point until = SteadyClock::now() + std::chrono::milliseconds(graceMs);
  while (!Reaped(child, outcome)) {
    if (SteadyClock::now() >= until) {
      ::kill(child, SIGKILL);
      int waitStatus = 0;
      while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      Record(waitStatus, outcome);
      return;
    }
    ::usleep(kLookMs * 1000);
  }
}

// A descriptor that becomes readable when the program ends; -1 where the
// host has none.
int EndDescriptor(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

// Feeds the program's input and collects its output until it has ended,
// the time is up or a termination signal of ours has arrived.
void Wait(const ProgramRun& run, pid_t child, Pipe& input, Pipe& output,
          ProgramOutcome& outcome) {
  const int ended = EndDescriptor(child);
  const bool limited = run.timeoutMs > 0;
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(run.timeoutMs);
  std::size_t written = 0;
  if (input.write >= 0 && run.inputText.empty()) input.CloseWrite();
  for (;;) {
    if (Reaped(child, outcome)) break;
    if (const int signal = TerminationSignal()) {
      Stop(child, signal, kEndGraceMs, outcome);
      break;
    }
    int waitMs = ended >= 0 ? -1 : kLookMs;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - SteadyClock::now())
                            .count();
      if (left <= 0) {
        outcome.timedOut = true;
        Stop(child, SIGKILL, 0, outcome);
        break;
      }
      waitMs = waitMs < 0 ? static_cast<int>(left) : std::min<int>(waitMs, static_cast<int>(left));
    }
    pollfd fds[4] = {{TerminationWakeDescriptor(), POLLIN, 0},
                     {ended, POLLIN, 0},
                     {input.write, POLLOUT, 0},
                     {output.read, POLLIN, 0}};
    if (::poll(fds, 4, waitMs) <= 0) continue;
    if (input.write >= 0 && fds[2].revents != 0) {
      const ssize_t n =
          ::write(input.write, run.inputText.data() + written, run.inputText.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == run.inputText.size())
        input.CloseWrite();
    }
    if (output.read >= 0 && fds[3].revents != 0) {
      char bytes[4096];
      const ssize_t n = ::read(output.read, bytes, sizeof bytes);
      if (n > 0 && run.outputText != nullptr) run.outputText->append(bytes, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) output.CloseRead();
    }
  }
  // What the program wrote before it ended is still in the pipe.  (A helper
  // it left running may hold the pipe open: only what is there is taken.)
  char bytes[4096];
  ssize_t n;
  while (output.read >= 0 && (n = ::read(output.read, bytes, sizeof bytes)) > 0) {
    if (run.outputText != nullptr) run.outputText->append(bytes, static_cast<std::size_t>(n));
  }
  if (ended >= 0) ::close(ended);
}

}  // namespace

ProgramOutcome RunProgram(const ProgramRun& run) {
  ProgramOutcome outcome;
  if (run.words.empty() || run.words[0].empty()) {
    outcome.startError = ENOENT;
    return outcome;
  }
  std::vector<std::string> words = run.words;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Pipe input, output, report;
  bool piped = report.Open();
  if (run.input == Stream::kPipe) piped = piped && input.Open();
  if (run.output == Stream::kPipe) piped = piped && output.Open();
  const pid_t child = piped ? ::fork() : -1;
  if (child == 0) StartInChild(run, argv, input, output, report);
  const int forkError = errno;
  input.CloseRead();
  output.CloseWrite();
  report.CloseWrite();
  if (child < 0) {
    outcome.startError = piped ? forkError : EMFILE;
  } else {
    outcome.startError = StartError(report);
    // Output is read without waiting, so that the wait notices its end.
    if (output.read >= 0) ::fcntl(output.read, F_SETFL, O_NONBLOCK);
    if (input.write >= 0) ::fcntl(input.write, F_SETFL, O_NONBLOCK);
    // A program that ends before taking all its input is no failure of ours.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    Wait(run, child, input, output, outcome);
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (outcome.startError != 0) outcome.exitStatus = 0;
  }
  input.Close();
  output.Close();
  report.Close();
  return outcome;
}

namespace {

// The host form of one word: the program word, when it is a suite path,
// goes through HostPath; every word becomes UTF-8.
std::string HostWord(const std::string& word, bool isProgram) {
  if (isProgram && word.find_first_of("\\/") != std::string::npos) return HostPath(word);
  return Cp850ToUtf8(word);
}

}  // namespace

ProgramOutcome HostProcesses::RunAndWait(const std::vector<std::string>& words) {
  ProgramRun run;
  for (std::size_t i = 0; i < words.size(); ++i) run.words.push_back(HostWord(words[i], i == 0));
  Console* console = host().console;
  if (console != nullptr) console->Suspend();
  const ProgramOutcome outcome = RunProgram(run);
  if (console != nullptr) console->Resume();
  EndIfTerminated();
  return outcome;
}
