#include "platform/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/memory_console.h"
#include "platform/termination.h"
#include "support/test_host.h"

namespace {

// Records the hand-over of the terminal.
class HandOverConsole : public MemoryConsole {
 public:
  void Suspend() override { log += "S"; }
  void Resume() override { log += "R"; }
  std::string log;
};

class HostProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override { host().console = &console_; }

  // Writes an executable script.
  void Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.File(name);
    WriteFileBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }

  ScopedHost scoped_;
  HandOverConsole console_;
  TempDir dir_;
  HostProcesses processes_;
};

TEST_F(HostProcessesTest, RunsASuitePathFoundWithoutRegardToCaseAndGivesItsStatus) {
  Script("VUZOVARA", "exit 7\n");
  const ProgramOutcome outcome = processes_.RunAndWait({dir_.suiteDir() + "vuzovara"});
  EXPECT_EQ(outcome.startError, 0);
  EXPECT_EQ(outcome.exitStatus, 7);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_EQ(console_.log, "SR");
}

TEST_F(HostProcessesTest, WordsReachTheProgramAsTheyAreWithNoShellInBetween) {
  // A program directory with a blank and a double quote in its name is one
  // word all the same.
  ASSERT_EQ(::mkdir(dir_.File("a \"b").c_str(), 0755), 0);
  Script("a \"b/show",
         "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/out\"\n");
  // Code page 850 "ç" (135) reaches the program in UTF-8.
  const ProgramOutcome outcome = processes_.RunAndWait(
      {dir_.suiteDir() + "a \"b\\show", "a b", "x;rm", "$HOME", "`id`", "\"", "\x87"});
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(ReadFileBytes(dir_.File("a \"b/out")), "[a b][x;rm][$HOME][`id`][\"][\xC3\xA7]");
}

TEST_F(HostProcessesTest, ThePlainProgramWordIsSearchedForInThePath) {
  EXPECT_TRUE(processes_.RunAndWait({"true"}).succeeded());
  EXPECT_EQ(processes_.RunAndWait({"false"}).exitStatus, 1);
}

TEST_F(HostProcessesTest, WhyAProgramDidNotRunIsToldAndTheTerminalComesBack) {
  WriteFileBytes(dir_.File("plain"), "not a program\n");
  Script("killed", "kill -KILL $$\n");
  const struct {
    std::vector<std::string> words;
    int startError, signal;
  } cases[] = {
      {{dir_.suiteDir() + "MISSING"}, ENOENT, 0},
      {{"no-such-program-anywhere"}, ENOENT, 0},
      {{""}, ENOENT, 0},
      {{}, ENOENT, 0},
      {{dir_.suiteDir() + "plain"}, EACCES, 0},
      {{dir_.suiteDir() + "killed"}, 0, SIGKILL},
  };
  for (const auto& c : cases) {
    console_.log.clear();
    const ProgramOutcome outcome = processes_.RunAndWait(c.words);
    const std::string name = c.words.empty() ? "no words" : c.words[0];
    EXPECT_EQ(outcome.startError, c.startError) << name;
    EXPECT_EQ(outcome.signal, c.signal) << name;
    EXPECT_FALSE(outcome.succeeded()) << name;
    EXPECT_EQ(console_.log, "SR") << name;
  }
}

TEST(RunProgram, InputGoesInAndOutputComesBack) {
  std::string output;
  ProgramRun run;
  run.words = {"tr", "a-z", "A-Z"};
  run.input = run.output = ProgramRun::Stream::kPipe;
  run.inputText = std::string(200000, 'x') + "end";  // more than a pipe holds
  run.outputText = &output;
  EXPECT_TRUE(RunProgram(run).succeeded());
  EXPECT_EQ(output, std::string(200000, 'X') + "END");
}

// Whether the process whose number the file holds still runs a moment
// later (a kill takes effect when the process is next scheduled; a zombie
// that nobody reaps runs no more).
bool Running(const std::string& pidFile) {
  const std::string pid = ReadFileBytes(pidFile);
  const std::string statFile = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
  for (int look = 0; look < 100; ++look) {
    const std::string stat = ReadFileBytes(statFile);
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A program that outstays its time limit is told to end, then killed; in a
// group of its own, what it started goes with it.
TEST_F(HostProcessesTest, AProgramThatOutstaysItsTimeIsEndedWithItsGroup) {
  Script("stubborn", "trap '' TERM\nsleep 30 &\necho $! > \"$(dirname \"$0\")/helper\"\nwait\n");
  ProgramRun run;
  run.words = {dir_.File("stubborn")};
  run.ownGroup = true;
  run.timeoutMs = 200;
  const auto start = std::chrono::steady_clock::now();
  const ProgramOutcome outcome = RunProgram(run);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_EQ(outcome.signal, SIGKILL);  // it ignored SIGTERM
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(Running(dir_.File("helper")));

  run.words = {"sleep", "10"};  // one that ends when told
  EXPECT_EQ(RunProgram(run).signal, SIGTERM);
}

// Beside the screen: no terminal for the program, what it writes kept for
// the operator (up to a limit), and the waiting message shown once it has
// run for a second and taken away after.
TEST_F(HostProcessesTest, AProgramBesideTheScreenIsWaitedForWithAMessage) {
  Script("slow", "cat\necho said; echo why >&2\nsleep 1.5\n");
  std::string output, errors, shown;
  ProgramRequest request;
  request.words = {dir_.suiteDir() + "slow"};
  request.terminal = false;
  request.output = &output;
  request.errors = &errors;
  request.showWaiting = [&shown] { shown += "show "; };
  request.hideWaiting = [&shown] { shown += "hide"; };
  EXPECT_TRUE(processes_.Run(request).succeeded());
  EXPECT_EQ(output, "said\n");
  EXPECT_EQ(errors, "why\n");
  EXPECT_EQ(shown, "show hide");
  EXPECT_EQ(console_.log, "");  // the screen stayed the program's

  Script("quick", "echo done\n");
  request.words = {dir_.suiteDir() + "quick"};
  shown.clear();
  EXPECT_TRUE(processes_.Run(request).succeeded());
  EXPECT_EQ(shown, "");

  ProgramRun run;
  run.words = {"head", "-c", "3000000", "/dev/zero"};
  run.output = ProgramRun::Stream::kPipe;
  run.outputText = &output;
  run.keepAtMost = 1000;
  output.clear();
  EXPECT_TRUE(RunProgram(run).succeeded());
  EXPECT_EQ(output.size(), 1000u);
}

// Our termination signal arriving while we wait is passed on to the
// program, and the wait ends; the program's runner then ends in order.
TEST_F(HostProcessesTest, ATerminationSignalEndsTheWaitAndThenTheProgram) {
  InstallTerminationSignals();
  int endedWith = 0;
  SetTerminationHandler([&endedWith](int signal) {
    endedWith = signal;
    throw std::runtime_error("ended");
  });
  // What the program started goes with it.
  Script("stay", "sleep 30 &\necho $! > \"$(dirname \"$0\")/helper\"\nkill -TERM $PPID\nwait\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(processes_.RunAndWait({dir_.suiteDir() + "stay"}), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(endedWith, SIGTERM);
  EXPECT_FALSE(Running(dir_.File("helper")));
  EXPECT_EQ(console_.log, "SR");  // the terminal came back before the end
  SetTerminationHandler(nullptr);
  ResetTermination();
}

}  // namespace
