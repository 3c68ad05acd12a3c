// Time of day, elapsed time, pauses and pseudo-random numbers.
#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class Clock {
 public:
  virtual ~Clock() = default;
  // Hundredths of a second since midnight, local time.
  virtual long HundredthsOfDay() = 0;
  // Today's date, local time, as eight digits YYYYMMDD.
  virtual std::string Today() = 0;
  // Milliseconds from some fixed moment, never going back (not the time of
  // day): what ages and waits are measured with.  Cheap: a walk through a
  // record file asks it for every record.
  virtual std::int64_t Milliseconds() = 0;
  virtual void Pause(int milliseconds) = 0;
  // A pause inside a call that must come back to its caller before the
  // program may end (a wait inside SQLite): a termination signal ends it at
  // once, as it ends Pause, but the program goes on until its next safe
  // point.
  virtual void PauseInCall(int milliseconds) = 0;
  virtual void Seed(std::uint32_t seed) = 0;
  // A pseudo-random number in [0, bound); 0 when bound <= 0.
  virtual long Random(long bound) = 0;
};

// The host's clock.  A pause is a safe point for termination signals: it
// ends at once when one arrives, and the program ends (platform/termination.h).
class HostClock : public Clock {
 public:
  long HundredthsOfDay() override;
  std::string Today() override;
  std::int64_t Milliseconds() override;
  void Pause(int milliseconds) override;
  void PauseInCall(int milliseconds) override;
  void Seed(std::uint32_t seed) override { engine_.seed(seed); }
  long Random(long bound) override;

 private:
  std::mt19937 engine_{std::random_device{}()};
};

// A clock for tests: time stands still unless advanced, pauses are recorded
// and advance it (the time of day and the elapsed milliseconds alike),
// random numbers come from a fixed generator.
class ManualClock : public Clock {
 public:
  long HundredthsOfDay() override { return now; }
  std::string Today() override { return today; }
  std::int64_t Milliseconds() override { return elapsed; }
  void Pause(int milliseconds) override {
    pauses.push_back(milliseconds);
    now += milliseconds / 10;
    elapsed += milliseconds;
    if (onPause) onPause(milliseconds);
  }
  void PauseInCall(int milliseconds) override { Pause(milliseconds); }
  void Seed(std::uint32_t seed) override { engine_.seed(seed); }
  long Random(long bound) override {
    if (bound <= 0) return 0;
    return static_cast<long>(engine_() % static_cast<std::uint64_t>(bound));
  }

  long now = 0;
  std::int64_t elapsed = 0;
  std::string today = "20240305";
  std::vector<int> pauses;
  std::function<void(int)> onPause;

 private:
  std::mt19937_64 engine_{12345};
};

// The host's clock as a process-wide object: what hostClock() names when
// nothing else was installed (the tools).
Clock& RealClock();

#endif  // PLATFORM_CLOCK_H_
