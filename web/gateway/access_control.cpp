/*
 * Keeps the gateway's logins, session numbers and failed-login counts in memory, each class
 * reading time through the clock function it was given. LoginRegistry maps tokens to logins,
 * purging unused ones whenever a token is looked up. It also maps each user to the set of session
 * numbers in use, with a running total. LoginThrottle is driven once per attempt: Begin, then
 * Failed or Succeeded, then End once the answer is given, which frees the address's slot.
 */
#include "access_control.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Failures older than this are forgotten.
constexpr std::chrono::minutes kFailureMemory{15};
// The cap on a failure's delay is one minute.
constexpr std::chrono::milliseconds kLongestDelay{60000};
constexpr unsigned kAttemptsPerAddress = 4;

}  // namespace

std::string NewToken() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so it is called
  // until all 32 bytes are filled.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no random source: a guessable token is never made
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  // Each byte becomes two digits, high half first: 167 gives "a7", so 32 bytes give 64 digits.
  for (unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

std::string LoginRegistry::Add(const Operator& op) {
  std::string token = NewToken();
  logins_[token] = Login{op, now_()};
  return token;
}

const Operator* LoginRegistry::Find(const std::string& token) {
  const auto now = now_();
  // Expiry happens only here: every login unused for longer than lifetime_ is dropped before the
  // lookup, so a stale token is not found.
  std::erase_if(logins_, [&](const auto& entry) { return now - entry.second.used > lifetime_; });
  const auto found = logins_.find(token);
  if (found == logins_.end()) return nullptr;
  found->second.used = now;
  return &found->second.op;
}

std::string LoginRegistry::Remove(const std::string& token) {
  const auto found = logins_.find(token);
  if (found == logins_.end()) return "";
  std::string user = found->second.op.user;
  logins_.erase(found);
  return user;
}

LoginRegistry::Refusal LoginRegistry::ClaimSession(const std::string& user, unsigned perOperator,
                                                   unsigned total, unsigned& number) {
  // The total is checked first, so it is the refusal given when both limits are reached.
  if (sessionCount_ >= total) return Refusal::kTotalLimit;
  std::set<unsigned>& numbers = sessions_[user];
  if (numbers.size() >= perOperator) return Refusal::kOperatorLimit;
  // Picks the lowest number not in use: with 1, 2 and 4 taken, it is 3.
  number = 1;
  while (numbers.count(number) != 0) ++number;
  numbers.insert(number);
  ++sessionCount_;
  return Refusal::kNone;
}

void LoginRegistry::ReleaseSession(const std::string& user, unsigned number) {
  const auto found = sessions_.find(user);
  // An unknown user or number changes nothing, so a second release does not lower the count twice.
  if (found == sessions_.end() || found->second.erase(number) == 0) return;
  --sessionCount_;
  if (found->second.empty()) sessions_.erase(found);
}

bool LoginThrottle::Begin(const std::string& address) {
  unsigned& attempts = underWay_[address];
  if (attempts >= kAttemptsPerAddress) return false;
  ++attempts;
  return true;
}

void LoginThrottle::End(const std::string& address) {
  const auto found = underWay_.find(address);
  // The entry is removed at zero, so the map holds only addresses with attempts under way.
  if (found != underWay_.end() && --found->second == 0) underWay_.erase(found);
}

// Purges the whole table's stale entries first, then adds this failure to the key's count,
// refreshes its time and returns the new count.
unsigned LoginThrottle::Count(std::map<std::string, Failures>& table, const std::string& key) {
  const auto now = now_();
  // Names and addresses tried long ago are dropped, so that guessing many
  // names fills no memory.
  std::erase_if(table, [&](const auto& entry) { return now - entry.second.last > kFailureMemory; });
  Failures& failures = table[key];
  failures.last = now;
  return ++failures.count;
}

std::chrono::milliseconds LoginThrottle::Failed(const std::string& address,
                                                const std::string& user) {
  // The delay follows whichever count is higher, the address's or the user's.
  const unsigned count = std::max(Count(byAddress_, address), Count(byUser_, user));
  std::chrono::milliseconds delay = firstDelay_;
  // Each failure past the first doubles the delay until it reaches the cap. With a first delay of
  // 1000 ms, the third failure waits 4000 ms and the seventh reaches 64000 ms, which is cut to
  // 60000 ms.
  for (unsigned i = 1; i < count && delay < kLongestDelay; ++i) delay *= 2;
  // A first delay above a minute is kept as it is rather than cut.
  return std::min(delay, std::max(kLongestDelay, firstDelay_));
}

void LoginThrottle::Succeeded(const std::string& address, const std::string& user) {
  byAddress_.erase(address);
  byUser_.erase(user);
}
