/*
 * Starts the session's program on a new pseudo-terminal and manages that terminal afterwards.
 * StartProgram opens the terminal's master, builds a ChildPlan whose argv and envp point into
 * strings it owns, and forks. The new process then runs TakeTerminal, BecomeOperator and
 * PrepareWorkDir in that order before execve, and Fail ends it on any error. The parent keeps only
 * the pid and the master descriptor, which SignalProgram and SetTerminalSize use later.
 * ReadWorkTemplate gathers the seed files ahead of time.
 */
#include "program_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Exit statuses of the new process: 126 for a failure in setup, 127 when execve fails, the same
// split a shell uses.
constexpr int kSetupFailed = 126;
constexpr int kExecFailed = 127;

// What the new process needs, made before the fork.
struct ChildPlan {
  std::string terminalName;
  std::vector<std::string> workDirs;  // the work directory and its parents, shortest first
  // Full paths of launch.seedFiles in the same order, so one index names the same file in both.
  std::vector<std::string> seedPaths;
  // argv and envp point into strings StartProgram keeps alive across the fork; each ends with a
  // null pointer for execve.
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Writes a message to the terminal (the operator reads it) and ends the new
// process.  Async-signal-safe.
[[noreturn]] void Fail(const char* what, int error, int status) {
  // Only strerror, strlen and write are used, with no allocation; the leading \r\n puts the
  // message on a line of its own.
  const char* reason = error != 0 ? ::strerror(error) : "";
  const char* parts[] = {"\r\nexpcodes-web: ", what, error != 0 ? ": " : "", reason, "\r\n"};
  for (const char* part : parts) {
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, part, ::strlen(part));
  }
  ::_exit(status);
}

void TakeTerminal(const ChildPlan& plan) {
  // setsid comes first: only a session leader without a controlling terminal can take the slave as
  // its own with TIOCSCTTY.
  if (::setsid() < 0) Fail("setsid", errno, kSetupFailed);
  const int slave = ::open(plan.terminalName.c_str(), O_RDWR);
  // No message here, since standard output is not yet the terminal.
  if (slave < 0) ::_exit(kSetupFailed);
  ::ioctl(slave, TIOCSCTTY, 0);
  for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
  if (slave > 2) ::close(slave);
  ::close_range(3, ~0u, 0);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored signals stay ignored across execve, and the mask is inherited too, so both are put
  // back to the defaults.
  for (int signal : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM, SIGQUIT})
    ::signal(signal, SIG_DFL);
}

void BecomeOperator(const Operator& op) {
  // Supplementary groups and the group are set while the process is still root; after setuid it
  // could no longer change them.
  if (::setgroups(op.groups.size(), op.groups.data()) != 0) Fail("setgroups", errno, kSetupFailed);
  if (::setgid(op.gid) != 0) Fail("setgid", errno, kSetupFailed);
  if (::setuid(op.uid) != 0) Fail("setuid", errno, kSetupFailed);
  // A process that could take root back must never run the program.
  if (op.uid != 0 && ::setuid(0) == 0) Fail("privileges kept", 0, kSetupFailed);
}

void PrepareWorkDir(const ChildPlan& plan, const ProgramLaunch& launch) {
  ::umask(077);
  // Shortest first, so each parent exists before its child; a directory that exists already is
  // accepted as it is.
  for (const std::string& dir : plan.workDirs) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) Fail(dir.c_str(), errno, kSetupFailed);
  }
  for (std::size_t i = 0; i < plan.seedPaths.size(); ++i) {
    // O_EXCL makes an existing file or symbolic link count as present (EEXIST), so nothing already
    // there is overwritten or followed.
    const int fd = ::open(plan.seedPaths[i].c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // the operator's own copy stays
      Fail(plan.seedPaths[i].c_str(), errno, kSetupFailed);
    }
    const std::string& content = launch.seedFiles[i].second;
    std::size_t done = 0;
    // A write may be partial or interrupted; the loop goes on from where the last one ended.
    while (done < content.size()) {
      const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail(plan.seedPaths[i].c_str(), errno, kSetupFailed);
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  // A home that cannot be entered falls back to the root directory; only when both fail does the
  // process end.
  if (::chdir(launch.op.home.c_str()) != 0 && ::chdir("/") != 0) Fail("chdir", errno, kSetupFailed);
}

[[noreturn]] void RunChild(const ChildPlan& plan, const ProgramLaunch& launch) {
  TakeTerminal(plan);
  BecomeOperator(launch.op);
  PrepareWorkDir(plan, launch);
  ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  Fail(plan.argv[0], errno, kExecFailed);
}

std::vector<std::string> DirAndParents(const std::string& dir) {
  std::vector<std::string> dirs;
  // Each slash after the first character ends a prefix. Example: "/var/z/ann/" gives "/var",
  // "/var/z" and "/var/z/ann"; without the trailing slash the last entry comes from the line below
  // instead.
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1))
    dirs.push_back(dir.substr(0, slash));
  if (!dir.empty() && dir.back() != '/') dirs.push_back(dir);
  return dirs;
}

ChildPlan MakePlan(const ProgramLaunch& launch, std::vector<std::string>& environment,
                   std::string& program) {
  ChildPlan plan;
  plan.workDirs = DirAndParents(launch.workDir);
  // The name is appended to workDir as it stands, with no separator added.
  for (const auto& [name, content] : launch.seedFiles) plan.seedPaths.push_back(launch.workDir + name);
  // program and environment are taken by reference and must not change until the exec, because
  // argv and envp hold pointers into their buffers.
  plan.argv = {program.data(), nullptr};
  for (std::string& entry : environment) plan.envp.push_back(entry.data());
  plan.envp.push_back(nullptr);
  return plan;
}

int OpenTerminal(std::string& name, std::string& error) {
  // O_NOCTTY keeps the gateway from gaining this terminal as its controlling terminal; O_CLOEXEC
  // keeps the master out of the program.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) ::close(master);
    return -1;
  }
  char buffer[128];
  if (::ptsname_r(master, buffer, sizeof buffer) != 0) {
    error = std::string("no pseudo-terminal name: ") + std::strerror(errno);
    ::close(master);
    return -1;
  }
  name = buffer;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return master;
}

}  // namespace

StartedProgram StartProgram(const ProgramLaunch& launch) {
  StartedProgram started;
  std::string terminalName;
  const int master = OpenTerminal(terminalName, started.error);
  if (master < 0) return started;
  // The size is set before the fork, so the program sees it from its start.
  SetTerminalSize(master, launch.columns, launch.rows);
  // Local copies whose buffers the plan points into; they outlive the fork, and the new process
  // execs before this frame ends.
  std::vector<std::string> environment = launch.environment;
  std::string program = launch.program;
  ChildPlan plan = MakePlan(launch, environment, program);
  plan.terminalName = terminalName;
  const pid_t pid = ::fork();
  if (pid < 0) {
    started.error = std::string("fork: ") + std::strerror(errno);
    ::close(master);
    return started;
  }
  // In the new process RunChild never returns: it either execs the program or exits.
  if (pid == 0) RunChild(plan, launch);
  started.pid = pid;
  started.terminal = master;
  return started;
}

void SignalProgram(pid_t pid, int signal) {
  if (pid <= 0) return;
  // The new process leads its own session, so its group id equals its pid. If the group does not
  // exist yet because setsid has not run, the signal goes to the pid alone.
  if (::kill(-pid, signal) != 0) ::kill(pid, signal);
}

void SetTerminalSize(int terminal, unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  ::ioctl(terminal, TIOCSWINSZ, &size);
}

std::vector<std::pair<std::string, std::string>> ReadWorkTemplate(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  if (dir.empty()) return files;
  // A trailing slash is added only when it is missing.
  const std::string base = dir.back() == '/' ? dir : dir + "/";
  for (const char* name : {"Sessio.ini", "OrvoTerm.ini"}) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link is not a regular file and is skipped.
    if (::lstat((base + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::ifstream file(base + name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    // A file whose read failed is left out rather than seeded in part.
    if (file) files.emplace_back(name, content.str());
  }
  return files;
}
