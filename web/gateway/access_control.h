// Who is logged in, how many sessions each operator runs, and how failed
// logins are slowed.  The gateway's one thread owns these; nothing here
// blocks or touches the host beyond the random source for tokens.
//
// A login is an operator whose password PAM accepted, known by a random
// token that the browser keeps in an HttpOnly cookie; it is forgotten when
// the operator logs out or after it has gone unused for the configured time.
// Sessions (one program per browser tab) are counted per operator and in
// all; each gets the lowest number free among its operator's, which names
// its work directory.
//
// Failed logins are counted per client address and per user name; the
// answer to each failure waits the configured delay, doubled with every
// further failure of either (at most a minute), and a client address has
// at most four login attempts under way at a time (an office behind one
// address logs in together; a guesser does not multiply its tries).
// Success clears the counts; so does a quarter of an hour without failures.
#ifndef WEB_GATEWAY_ACCESS_CONTROL_H_
#define WEB_GATEWAY_ACCESS_CONTROL_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using GatewayClock = std::chrono::steady_clock;

// An operator's account, as the session's process takes it on.
struct Operator {
  std::string user;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
  std::vector<gid_t> groups;  // every group, the primary one included
};

// A random token of 64 hexadecimal digits (256 bits from the host's random
// source).
std::string NewToken();

class LoginRegistry {
 public:
  LoginRegistry(std::chrono::seconds lifetime, std::function<GatewayClock::time_point()> now)
      : lifetime_(lifetime), now_(std::move(now)) {}

  // Logs the operator in; returns the login's token.
  std::string Add(const Operator& op);
  // The operator of a live login (its time of use renewed), or nullptr.
  const Operator* Find(const std::string& token);
  // Logs out; returns the user name, or "" when the token is not a login.
  std::string Remove(const std::string& token);

  enum class Refusal { kNone, kOperatorLimit, kTotalLimit };
  // Counts one more session of the user within the limits; number gets its
  // number among the user's sessions (the lowest free, from 1).
  Refusal ClaimSession(const std::string& user, unsigned perOperator, unsigned total,
                       unsigned& number);
  // The session has ended (its program too).
  void ReleaseSession(const std::string& user, unsigned number);
  std::size_t Sessions() const { return sessionCount_; }

 private:
  struct Login {
    Operator op;
    GatewayClock::time_point used;
  };
  std::chrono::seconds lifetime_;
  std::function<GatewayClock::time_point()> now_;
  std::map<std::string, Login> logins_;
  std::map<std::string, std::set<unsigned>> sessions_;  // user -> numbers in use
  std::size_t sessionCount_ = 0;
};

class LoginThrottle {
 public:
  LoginThrottle(std::chrono::milliseconds firstDelay,
                std::function<GatewayClock::time_point()> now)
      : firstDelay_(firstDelay), now_(std::move(now)) {}

  // Starts an attempt from the address; false when as many from there as
  // may be are still under way (the new one is refused).
  bool Begin(const std::string& address);
  // The attempt failed: how long its answer waits.
  std::chrono::milliseconds Failed(const std::string& address, const std::string& user);
  // The attempt succeeded: the address's and the user's counts are cleared.
  void Succeeded(const std::string& address, const std::string& user);
  // The attempt's answer has been given: the address may try again.
  void End(const std::string& address);

 private:
  struct Failures {
    unsigned count = 0;
    GatewayClock::time_point last;
  };
  unsigned Count(std::map<std::string, Failures>& table, const std::string& key);
  std::chrono::milliseconds firstDelay_;
  std::function<GatewayClock::time_point()> now_;
  std::map<std::string, Failures> byAddress_;
  std::map<std::string, Failures> byUser_;
  std::map<std::string, unsigned> underWay_;
};

#endif  // WEB_GATEWAY_ACCESS_CONTROL_H_
