/*
 * HostClock answers Clock from the host: local time of day and date through localtime_r, elapsed
 * time from the coarse monotonic clock, pauses through the termination helpers so a signal can end
 * them, and numbers from a Mersenne Twister seeded once from random_device. RealClock hands out
 * one shared instance.
 */
#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <ctime>

#include "platform/termination.h"

long HostClock::HundredthsOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  const long hundredths = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000 / 10);
  // At 12:34:56.789 this gives ((12*60+34)*60+56)*100 + 78 = 4529678, the hundredths taken from
  // the millisecond part of the epoch count.
  return ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 100L + hundredths;
}

std::string HostClock::Today() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char digits[16];
  std::strftime(digits, sizeof digits, "%Y%m%d", &local);
  return digits;
}

// The coarse clock: a few instructions where the precise one costs many, and
// its few milliseconds of resolution are nothing beside what is measured.
std::int64_t HostClock::Milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void HostClock::Pause(int milliseconds) { PauseOrEnd(milliseconds); }

void HostClock::PauseInCall(int milliseconds) { SleepUnlessTerminated(milliseconds); }

long HostClock::Random(long bound) {
  if (bound <= 0) return 0;
  // The distribution's bounds are inclusive, hence bound - 1: bound 6 gives 0 to 5.
  return std::uniform_int_distribution<long>(0, bound - 1)(engine_);
}

Clock& RealClock() {
  static HostClock clock;
  return clock;
}
