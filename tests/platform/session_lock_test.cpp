// The claim of a work directory: one live session at a time, and nothing a
// dead one leaves in the way.
#include "platform/session_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/termination.h"
#include "support/test_host.h"

namespace {

class SessionLockTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("EXPCODES.LCK"); }
  ScopedHost host_;
  TempDir dir_;
};

TEST_F(SessionLockTest, OneSessionAtATime) {
  SessionLock first, second;
  bool other = false;
  ASSERT_FALSE(first.Take(Path(), other));
  EXPECT_FALSE(other);
  EXPECT_EQ(second.Take(Path(), other).code, EWOULDBLOCK);
  EXPECT_TRUE(other);
  EXPECT_FALSE(second.held());

  // Another process: the same.
  const pid_t child = ::fork();
  if (child == 0) {
    SessionLock lock;
    bool held = false;
    lock.Take(Path(), held);
    ::_exit(held ? 0 : 1);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  first.Release();
  EXPECT_FALSE(FileExists(Path()));
  ASSERT_FALSE(second.Take(Path(), other));
  EXPECT_FALSE(other);
}

TEST_F(SessionLockTest, WhatADeadSessionLeftNeverBlocks) {
  // A lock file left behind by a session killed outright, made by another
  // user with a narrow umask.
  WriteFileBytes(Path(), "");
  ::chmod(Path().c_str(), 0600);
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown(Path().c_str(), 65534, 65534), 0);
  }
  SessionLock lock;
  bool other = false;
  EXPECT_FALSE(lock.Take(Path(), other));
  EXPECT_FALSE(other);
}

TEST_F(SessionLockTest, NothingPlantedInItsPlaceIsUsed) {
  const std::string victim = dir_.File("victim");
  WriteFileBytes(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), Path().c_str()), 0);
  SessionLock lock;
  bool other = false;
  EXPECT_EQ(lock.Take(Path(), other).code, kRefusedSymbolicLink);
  EXPECT_FALSE(other);
  ::unlink(Path().c_str());
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  EXPECT_EQ(lock.Take(Path(), other).code, kRefusedNotRegular);
  EXPECT_EQ(ReadFileBytes(victim), "precious");
}

TEST_F(SessionLockTest, ASessionEndedFromItsSignalHandlerLeavesNoClaim) {
  // A session that reaches no safe point after a termination signal is
  // ended by the last resort, which takes the claim away too.
  const pid_t child = ::fork();
  if (child == 0) {
    InstallTerminationSignals();
    ResetTermination();
    SessionLock lock;
    bool held = false;
    if (lock.Take(Path(), held)) ::_exit(1);
    ::raise(SIGTERM);
    for (;;) ::pause();
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_FALSE(FileExists(Path()));
}

}  // namespace
