/*
 * Tests the gateway's login registry and login throttle against a clock the test moves by hand.
 * The registry hands out a token per operator, forgets tokens left unused past their lifetime, and
 * numbers sessions within a limit per operator and an overall limit. The throttle lengthens the
 * wait after failed logins and bounds concurrent attempts per address. Both take a function that
 * reads the time, so a test advances FakeClock::now instead of sleeping.
 */
#include "access_control.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Reader captures this, so the clock must outlive the object holding the reader; each test keeps
// both in one scope.
struct FakeClock {
  GatewayClock::time_point now{};
  std::function<GatewayClock::time_point()> Reader() {
    return [this] { return now; };
  }
};

TEST(LoginRegistryTest, TokensAreLongRandomAndEachNamesItsOwnOperator) {
  FakeClock clock;
  LoginRegistry logins(std::chrono::seconds(60), clock.Reader());
  const std::string anna = logins.Add(Operator{"anna", 1001, 1001, "/home/anna", {}});
  const std::string bert = logins.Add(Operator{"bert", 1002, 1002, "/home/bert", {}});
  // Each token is 64 characters long.
  EXPECT_EQ(anna.size(), 64u);
  EXPECT_NE(anna, bert);
  ASSERT_NE(logins.Find(anna), nullptr);
  EXPECT_EQ(logins.Find(anna)->user, "anna");
  EXPECT_EQ(logins.Find(bert)->user, "bert");
  EXPECT_EQ(logins.Find(""), nullptr);
  std::string altered = anna;
  // The last character is swapped for a different one, so the token differs in exactly one place.
  altered.back() = altered.back() == '0' ? '1' : '0';
  EXPECT_EQ(logins.Find(altered), nullptr) << "one character off is no login";
  // Remove returns the operator's user name, and an empty string once the token is unknown.
  EXPECT_EQ(logins.Remove(anna), "anna");
  EXPECT_EQ(logins.Find(anna), nullptr) << "a logged-out token stays dead";
  EXPECT_EQ(logins.Remove(anna), "");
}

TEST(LoginRegistryTest, ALoginUnusedForItsLifetimeIsForgottenAndUseKeepsItAlive) {
  FakeClock clock;
  LoginRegistry logins(std::chrono::seconds(60), clock.Reader());
  const std::string used = logins.Add(Operator{"anna", 1001, 1001, "", {}});
  const std::string unused = logins.Add(Operator{"bert", 1002, 1002, "", {}});
  // At 50 s the used login is looked up, which restarts its lifetime. At 100 s it was last used 50
  // s ago and lives, while the other, idle for 100 s against 60, is gone.
  clock.now += std::chrono::seconds(50);
  ASSERT_NE(logins.Find(used), nullptr);
  clock.now += std::chrono::seconds(50);
  EXPECT_NE(logins.Find(used), nullptr);
  EXPECT_EQ(logins.Find(unused), nullptr);
}

TEST(LoginRegistryTest, SessionsAreBoundedPerOperatorAndInAllAndNumberedFromTheLowestFree) {
  FakeClock clock;
  LoginRegistry logins(std::chrono::seconds(60), clock.Reader());
  unsigned number = 0;
  // The arguments are the user, the per-operator limit 2, the overall limit 3 and the number out.
  // anna takes 1 and 2, then hits her own limit. bert's session makes 3 in all, so carl is refused
  // by the overall limit.
  ASSERT_EQ(logins.ClaimSession("anna", 2, 3, number), LoginRegistry::Refusal::kNone);
  EXPECT_EQ(number, 1u);
  ASSERT_EQ(logins.ClaimSession("anna", 2, 3, number), LoginRegistry::Refusal::kNone);
  EXPECT_EQ(number, 2u);
  EXPECT_EQ(logins.ClaimSession("anna", 2, 3, number), LoginRegistry::Refusal::kOperatorLimit);
  ASSERT_EQ(logins.ClaimSession("bert", 2, 3, number), LoginRegistry::Refusal::kNone);
  EXPECT_EQ(number, 1u) << "numbers are counted per operator";
  EXPECT_EQ(logins.ClaimSession("carl", 2, 3, number), LoginRegistry::Refusal::kTotalLimit);
  logins.ReleaseSession("anna", 1);
  logins.ReleaseSession("anna", 1);  // twice: counted once
  EXPECT_EQ(logins.Sessions(), 2u);
  ASSERT_EQ(logins.ClaimSession("anna", 2, 3, number), LoginRegistry::Refusal::kNone);
  EXPECT_EQ(number, 1u) << "the freed number is taken again, and with it its work directory";
}

TEST(LoginThrottleTest, FailuresDoubleTheWaitPerAddressAndPerUserUpToAMinute) {
  FakeClock clock;
  LoginThrottle throttle(std::chrono::milliseconds(1000), clock.Reader());
  EXPECT_EQ(throttle.Failed("10.0.0.1", "anna").count(), 1000);
  EXPECT_EQ(throttle.Failed("10.0.0.1", "bert").count(), 2000) << "same address";
  EXPECT_EQ(throttle.Failed("10.0.0.2", "anna").count(), 2000) << "same user from elsewhere";
  for (int i = 0; i < 10; ++i) throttle.Failed("10.0.0.1", "anna");
  // anna now has 13 failures; 1000 ms doubled 12 times would be far above the 60000 ms cap.
  EXPECT_EQ(throttle.Failed("10.0.0.1", "anna").count(), 60000);
  // Success clears the counts of both the address and the user, so the next failure starts again
  // at 1000 ms.
  throttle.Succeeded("10.0.0.1", "anna");
  EXPECT_EQ(throttle.Failed("10.0.0.1", "anna").count(), 1000);
  clock.now += std::chrono::minutes(16);
  EXPECT_EQ(throttle.Failed("10.0.0.2", "bert").count(), 1000) << "old failures are forgotten";
}

TEST(LoginThrottleTest, FourAttemptsAtATimePerAddress) {
  FakeClock clock;
  LoginThrottle throttle(std::chrono::milliseconds(1000), clock.Reader());
  // Four Begin calls for one address are allowed at once; a fifth is refused until End frees a
  // slot. Other addresses are counted on their own.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(throttle.Begin("10.0.0.1")) << i;
  EXPECT_FALSE(throttle.Begin("10.0.0.1"));
  EXPECT_TRUE(throttle.Begin("10.0.0.2"));
  throttle.End("10.0.0.1");
  EXPECT_TRUE(throttle.Begin("10.0.0.1"));
  EXPECT_FALSE(throttle.Begin("10.0.0.1"));
}

}  // namespace
