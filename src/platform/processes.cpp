#include "platform/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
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

// How long a program told to end (our termination signal, its time limit)
// has before it is killed.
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

// The pipes between us and the program.
struct Pipes {
  Pipe input, output, errors, report;
};

// The terminal on standard input when its foreground is our process group
// (it can be handed over and taken back); -1 otherwise.
int OurForegroundTerminal() {
  if (!::isatty(STDIN_FILENO)) return -1;
  return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() ? STDIN_FILENO : -1;
}

// Makes group the terminal's foreground.  SIGTTOU, which a caller in the
// background would get, is held meanwhile.
void GiveForeground(int terminal, pid_t group) {
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  ::tcsetpgrp(terminal, group);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// In the new process: its own group (with the terminal) when asked, the
// streams as asked, the signal state of a fresh program, then the program
// itself.  A failed exec is reported through the report pipe.
[[noreturn]] void StartInChild(const ProgramRun& run, int terminal, const std::vector<char*>& argv,
                               Pipes& pipes) {
  if (run.ownGroup) {
    ::setpgid(0, 0);
    if (terminal >= 0) GiveForeground(terminal, ::getpid());
  }
  const int null = ::open("/dev/null", O_RDWR);
  if (run.input == Stream::kPipe) ::dup2(pipes.input.read, STDIN_FILENO);
  if (run.input == Stream::kDiscard) ::dup2(null, STDIN_FILENO);
  if (run.output == Stream::kPipe) ::dup2(pipes.output.write, STDOUT_FILENO);
  if (run.output == Stream::kDiscard) ::dup2(null, STDOUT_FILENO);
  if (run.errors == Stream::kPipe) ::dup2(pipes.errors.write, STDERR_FILENO);
  if (run.errors == Stream::kDiscard) ::dup2(null, STDERR_FILENO);
  for (const auto& [name, value] : run.environment) ::setenv(name.c_str(), value.c_str(), 1);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTTOU, SIGTTIN, SIGTSTP})
    ::signal(signal, SIG_DFL);
  ::execvp(argv[0], argv.data());
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(pipes.report.write, &error, sizeof error);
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

// Whether the program has ended.  It is not reaped: while it is a zombie
// its process group cannot be taken by another process.
bool Ended(pid_t child) {
  siginfo_t info{};
  int done;
  do {
    done = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (done < 0 && errno == EINTR);
  return done < 0 || info.si_pid == child;
}

// Waits for the program's end and records how it ended.
void Reap(pid_t child, ProgramOutcome& outcome) {
  int waitStatus = 0;
  pid_t done;
  do {
    done = ::waitpid(child, &waitStatus, 0);
  } while (done < 0 && errno == EINTR);
  if (done != child) return;
  if (WIFEXITED(waitStatus)) outcome.exitStatus = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) outcome.signal = WTERMSIG(waitStatus);
}

// Ends the program (with its group when it has one): the signal first,
// SIGKILL when it does not end within the grace time; what is left of its
// group is killed once it has ended.
void Stop(pid_t child, bool group, int signal, ProgramOutcome& outcome) {
  const pid_t target = group ? -child : child;
  ::kill(target, signal);
  const SteadyClock::time_point until = SteadyClock::now() + std::chrono::milliseconds(kEndGraceMs);
  while (!Ended(child) && SteadyClock::now() < until) ::usleep(kLookMs * 1000);
  ::kill(target, SIGKILL);
  Reap(child, outcome);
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

// Takes what the program wrote into a pipe, keeping at most keep bytes of
// it; closes the pipe at its end.  Returns whether anything was read.
bool Collect(Pipe& pipe, std::string* text, std::size_t keep) {
  char bytes[4096];
  const ssize_t n = ::read(pipe.read, bytes, sizeof bytes);
  if (n > 0 && text != nullptr && text->size() < keep)
    text->append(bytes, std::min(static_cast<std::size_t>(n), keep - text->size()));
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) pipe.CloseRead();
  return n > 0;
}

// Gives the program the next part of its input.
void Feed(const ProgramRun& run, Pipe& input, std::size_t& written) {
  const ssize_t n =
      ::write(input.write, run.inputText.data() + written, run.inputText.size() - written);
  if (n > 0) written += static_cast<std::size_t>(n);
  if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == run.inputText.size())
    input.CloseWrite();
}

// Milliseconds from now until the time point (0 when it has passed).
int MillisecondsUntil(SteadyClock::time_point when) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(when - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// The longest the next poll may sleep: until the program's end is told by
// the end descriptor, the next look otherwise, the time limit, the waiting
// message.
int NextWakeMs(const ProgramRun& run, int ended, SteadyClock::time_point started,
               bool waitingShown) {
  int waitMs = ended >= 0 ? -1 : kLookMs;
  auto sooner = [&waitMs](int ms) { waitMs = waitMs < 0 ? ms : std::min(waitMs, ms); };
  if (run.timeoutMs > 0)
    sooner(MillisecondsUntil(started + std::chrono::milliseconds(run.timeoutMs)));
  if (run.waitingMs > 0 && !waitingShown)
    sooner(MillisecondsUntil(started + std::chrono::milliseconds(run.waitingMs)));
  return waitMs;
}

// Feeds the program's input and collects its output until it has ended,
// the time is up or a termination signal of ours has arrived; the program
// is reaped.
void Wait(const ProgramRun& run, pid_t child, Pipes& pipes, ProgramOutcome& outcome) {
  const int ended = EndDescriptor(child);
  const SteadyClock::time_point started = SteadyClock::now();
  bool waitingShown = false;
  std::size_t written = 0;
  if (pipes.input.write >= 0 && run.inputText.empty()) pipes.input.CloseWrite();
  for (;;) {
    if (Ended(child)) {
      Reap(child, outcome);
      break;
    }
    if (const int signal = TerminationSignal()) {
      Stop(child, run.ownGroup, signal, outcome);
      break;
    }
    const SteadyClock::time_point now = SteadyClock::now();
    if (run.timeoutMs > 0 && now >= started + std::chrono::milliseconds(run.timeoutMs)) {
      outcome.timedOut = true;
      Stop(child, run.ownGroup, SIGTERM, outcome);
      break;
    }
    if (run.waitingMs > 0 && !waitingShown &&
        now >= started + std::chrono::milliseconds(run.waitingMs)) {
      waitingShown = true;
      if (run.onWaiting) run.onWaiting();
    }
    pollfd fds[5] = {{TerminationWakeDescriptor(), POLLIN, 0},
                     {ended, POLLIN, 0},
                     {pipes.input.write, POLLOUT, 0},
                     {pipes.output.read, POLLIN, 0},
                     {pipes.errors.read, POLLIN, 0}};
    if (::poll(fds, 5, NextWakeMs(run, ended, started, waitingShown)) <= 0) continue;
    if (pipes.input.write >= 0 && fds[2].revents != 0) Feed(run, pipes.input, written);
    if (pipes.output.read >= 0 && fds[3].revents != 0)
      Collect(pipes.output, run.outputText, run.keepAtMost);
    if (pipes.errors.read >= 0 && fds[4].revents != 0)
      Collect(pipes.errors, run.errorsText, run.keepAtMost);
  }
  // What the program wrote before it ended is still in the pipes.  (A
  // helper it left running may hold a pipe open: only what is there is
  // taken.)
  while (pipes.output.read >= 0 && Collect(pipes.output, run.outputText, run.keepAtMost)) {
  }
  while (pipes.errors.read >= 0 && Collect(pipes.errors, run.errorsText, run.keepAtMost)) {
  }
  if (ended >= 0) ::close(ended);
}

// Opens the pipes the run asks for; false when the host has no more.
bool OpenPipes(const ProgramRun& run, Pipes& pipes) {
  bool opened = pipes.report.Open();
  if (run.input == Stream::kPipe) opened = opened && pipes.input.Open();
  if (run.output == Stream::kPipe) opened = opened && pipes.output.Open();
  if (run.errors == Stream::kPipe) opened = opened && pipes.errors.Open();
  return opened;
}

// Our ends of the pipes read and written without waiting, so that the wait
// notices the program's end.
void UnblockPipes(Pipes& pipes) {
  for (int fd : {pipes.output.read, pipes.errors.read, pipes.input.write})
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
}

// The started program's run, from its start to its end; the terminal, when
// it was given, is ours again afterwards.
void Attend(const ProgramRun& run, pid_t child, int terminal, Pipes& pipes,
            ProgramOutcome& outcome) {
  if (run.ownGroup) {
    ::setpgid(child, child);  // as the child does: whichever comes first
    if (terminal >= 0) GiveForeground(terminal, child);
  }
  outcome.startError = StartError(pipes.report);
  UnblockPipes(pipes);
  // A program that ends before taking all its input is no failure of ours;
  // a pager takes the keyboard's interrupts for its own.
  std::vector<int> ignored{SIGPIPE};
  if (run.keyboardInterruptsToProgram) ignored.insert(ignored.end(), {SIGINT, SIGQUIT});
  std::vector<struct sigaction> previous(ignored.size());
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (std::size_t i = 0; i < ignored.size(); ++i) ::sigaction(ignored[i], &ignore, &previous[i]);
  Wait(run, child, pipes, outcome);
  for (std::size_t i = 0; i < ignored.size(); ++i) ::sigaction(ignored[i], &previous[i], nullptr);
  if (terminal >= 0) GiveForeground(terminal, ::getpgrp());
  if (outcome.startError != 0) outcome.exitStatus = 0;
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

  const int terminal = run.ownGroup && run.foreground ? OurForegroundTerminal() : -1;
  Pipes pipes;
  const bool opened = OpenPipes(run, pipes);
  const pid_t child = opened ? ::fork() : -1;
  if (child == 0) StartInChild(run, terminal, argv, pipes);
  const int forkError = errno;
  pipes.input.CloseRead();
  pipes.output.CloseWrite();
  pipes.errors.CloseWrite();
  pipes.report.CloseWrite();
  if (child < 0) {
    outcome.startError = opened ? forkError : EMFILE;
  } else {
    Attend(run, child, terminal, pipes, outcome);
  }
  for (Pipe* pipe : {&pipes.input, &pipes.output, &pipes.errors, &pipes.report}) pipe->Close();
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

ProgramOutcome HostProcesses::Run(const ProgramRequest& request) {
  ProgramRun run;
  for (std::size_t i = 0; i < request.words.size(); ++i)
    run.words.push_back(HostWord(request.words[i], i == 0));
  run.ownGroup = true;
  run.timeoutMs = request.timeoutMs;
  run.errorsText = request.errors;
  bool waited = false;
  if (request.terminal) {
    run.foreground = true;
    run.errors = request.errors != nullptr ? Stream::kPipe : Stream::kInherit;
  } else {
    run.input = Stream::kDiscard;
    run.output = request.output != nullptr ? Stream::kPipe : Stream::kDiscard;
    run.outputText = request.output;
    run.errors = request.errors != nullptr ? Stream::kPipe : Stream::kDiscard;
    run.waitingMs = kWaitingMessageMs;
    run.onWaiting = [&waited, &request] {
      waited = true;
      if (request.showWaiting) request.showWaiting();
    };
  }
  Console* console = request.terminal ? host().console : nullptr;
  if (console != nullptr) console->Suspend();
  const ProgramOutcome outcome = RunProgram(run);
  if (console != nullptr) console->Resume();
  if (waited && request.hideWaiting) request.hideWaiting();
  EndIfTerminated();
  return outcome;
}
