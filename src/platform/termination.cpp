/*
 * Turns termination signals into a flag that the program's safe points act on. The signal handler
 * records the first signal, writes a byte to a non-blocking self-pipe so that polls wake, and arms
 * an alarm. If the alarm fires before a safe point ends the program, OnGraceExpired runs the last
 * resort, unlinks the registered path and exits. Waits poll the pipe's read end beside their own
 * descriptor. Only ResetTermination reads the pipe, so once woken it stays readable.
 */
#include "platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace {

// Seconds the program has to reach a safe point after a termination signal
// before the last resort ends it from the signal handler.
constexpr unsigned kGraceSeconds = 3;

volatile sig_atomic_t pendingSignal = 0;
bool handlerRunning = false;
int wakePipe[2] = {-1, -1};
void (*lastResort)() = nullptr;
// Held as a C string that the signal handler may read at any moment.
std::atomic<char*> lastResortRemoval{nullptr};

std::function<void(int)>& Handler() {
  static std::function<void(int)> handler;
  return handler;
}

void MakeWakePipe() {
  // When pipe2 fails, both ends stay -1: Wake writes nothing and waits poll only their own
  // descriptor.
  if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
}

void Wake() {
  if (wakePipe[1] < 0) return;
  const char byte = 't';
  [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

void OnTerminationSignal(int signal) {
  // Only the first signal counts; a later one neither replaces it nor restarts the alarm.
  if (pendingSignal != 0) return;
  pendingSignal = signal;
  // The pipe write may change errno under the interrupted code.
  const int saved = errno;
  Wake();
  ::alarm(kGraceSeconds);
  errno = saved;
}

// Exit status example: SIGTERM (15) gives 143; an alarm without a pending signal gives 128 +
// SIGALRM.
void OnGraceExpired(int) {
  if (lastResort != nullptr) lastResort();
  if (const char* path = lastResortRemoval.load()) ::unlink(path);
  ::_exit(128 + (pendingSignal != 0 ? pendingSignal : SIGALRM));
}

}  // namespace

void InstallTerminationSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  MakeWakePipe();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnTerminationSignal;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  action.sa_handler = OnGraceExpired;
  ::sigaction(SIGALRM, &action, nullptr);
}

int TerminationSignal() { return pendingSignal; }

void RequestTermination(int signal) {
  MakeWakePipe();
  if (pendingSignal == 0) pendingSignal = signal;
  Wake();
}

int TerminationWakeDescriptor() {
  MakeWakePipe();
  return wakePipe[0];
}

void SetTerminationHandler(std::function<void(int)> handler) { Handler() = std::move(handler); }

void EndIfTerminated() {
  const int signal = pendingSignal;
  // A safe point reached inside the handler returns here instead of running it again.
  if (signal == 0 || handlerRunning) return;
  handlerRunning = true;
  if (Handler()) Handler()(signal);
  // Reached when the handler returns or none is set.
  std::exit(128 + signal);
}

void PauseOrEnd(int milliseconds) {
  SleepUnlessTerminated(milliseconds);
  EndIfTerminated();
}

void SleepUnlessTerminated(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (pendingSignal != 0) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{TerminationWakeDescriptor(), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left));
  }
}

bool WaitReadableOrTerminated(int fd, int milliseconds) {
  if (pendingSignal != 0) return false;
  pollfd fds[2] = {{fd, POLLIN, 0}, {TerminationWakeDescriptor(), POLLIN, 0}};
  const int nfds = fds[1].fd >= 0 ? 2 : 1;
  if (::poll(fds, static_cast<nfds_t>(nfds), milliseconds) <= 0) return false;
  // A wake from the pipe alone returns false.
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void SetLastResort(void (*restore)()) { lastResort = restore; }

void SetLastResortRemoval(const std::string& path) {
  // The copy outlives the caller's string.
  char* copy = path.empty() ? nullptr : ::strdup(path.c_str());
  // The old text goes only once the handler can no longer see it.
  std::free(lastResortRemoval.exchange(copy));
}

void ResetTermination() {
  ::alarm(0);  // the last resort's grace, when a real signal had started it
  pendingSignal = 0;
  handlerRunning = false;
  if (wakePipe[0] >= 0) {
    char bytes[64];
    // The pipe is non-blocking, so this ends once it is empty.
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
  }
}
