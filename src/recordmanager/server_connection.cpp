#include "recordmanager/server_connection.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/termination.h"
#include "recordmanager/libpq_library.h"
#include "storage/btrcall.h"

namespace {

using Clock = std::chrono::steady_clock;

// Type oids of the parameters sent.
constexpr Oid kTypeBytea = 17;
constexpr Oid kTypeInt8 = 20;
constexpr Oid kTypeText = 25;

// How long a statement runs before the operator is shown that it waits, the
// step in which the keyboard and the signals are looked at meanwhile, and
// how long a cancelled statement's answer is waited for.
constexpr auto kQuietWait = std::chrono::seconds(1);
constexpr int kWaitStepMs = 100;
constexpr auto kCancelWait = std::chrono::seconds(1);

// The server's message without its line ends: one line to show or log.
std::string OneLine(const std::string& message) {
  std::string line;
  for (char ch : message) {
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    if (ch != ' ' || (!line.empty() && line.back() != ' ')) line += ch;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The parameters as libpq takes them.
struct Marshalled {
  explicit Marshalled(const ServerParameters& parameters) {
    for (std::size_t i = 0; i < parameters.values.size(); ++i) {
      pointers.push_back(parameters.values[i].data());
      lengths.push_back(static_cast<int>(parameters.values[i].size()));
      formats.push_back(parameters.types[i] == kTypeBytea ? 1 : 0);
    }
  }
  int count() const { return static_cast<int>(pointers.size()); }
  std::vector<const char*> pointers;
  std::vector<int> lengths;
  std::vector<int> formats;
};

// Asks the server to give the running statement up; it answers the
// statement with an error.
void Cancel(pg_conn* connection) {
  PGcancel* cancel = Libpq().getCancel(connection);
  if (cancel == nullptr) return;
  char error[256];
  Libpq().cancel(cancel, error, sizeof error);
  Libpq().freeCancel(cancel);
}

// Waits until the answer has arrived whole: false when the connection was
// lost, or when a wait given up was not answered within kCancelWait.
bool WaitForAnswer(pg_conn* connection) {
  const StorageWaitHooks& hooks = StorageWaits();
  const Clock::time_point start = Clock::now();
  Clock::time_point cancelled{};
  bool waiting = false;
  bool answered = true;
  for (;;) {
    if (Libpq().consumeInput(connection) == 0) {
      answered = false;
      break;
    }
    if (Libpq().isBusy(connection) == 0) break;
    WaitReadableOrTerminated(Libpq().socket(connection), kWaitStepMs);
    const Clock::time_point now = Clock::now();
    if (cancelled != Clock::time_point{}) {
      if (now - cancelled < kCancelWait) continue;
      answered = false;
      break;
    }
    if (!waiting && now - start >= kQuietWait) {
      waiting = true;
      if (hooks.begin) hooks.begin();
    }
    if (TerminationSignal() != 0 || (waiting && hooks.abandon && hooks.abandon())) {
      Cancel(connection);
      cancelled = now;
    }
  }
  if (waiting && hooks.end) hooks.end();
  return answered;
}

// The answer to the statement sent (sent true), to be cleared by the
// caller; nullptr when nothing was sent, the connection was lost, or the
// wait was given up and the server did not answer the cancel.
pg_result* AwaitResult(pg_conn* connection, bool sent) {
  if (!sent || !WaitForAnswer(connection)) return nullptr;
  // The last result is the statement's; any before it are dropped.
  pg_result* last = nullptr;
  while (pg_result* result = Libpq().getResult(connection)) {
    if (last != nullptr) Libpq().clear(last);
    last = result;
  }
  return last;
}

}  // namespace

ServerParameters& ServerParameters::Bytes(const std::string& value) {
  values.push_back(value);
  types.push_back(kTypeBytea);
  return *this;
}

ServerParameters& ServerParameters::Int(std::int64_t value) {
  values.push_back(std::to_string(value));
  types.push_back(kTypeInt8);
  return *this;
}

ServerParameters& ServerParameters::Text(const std::string& value) {
  values.push_back(value);
  types.push_back(kTypeText);
  return *this;
}

bool ServerConnection::Connect(const StorageSettings& settings) {
  Close();
  server_ = ServerDescription(settings.server);
  if (LoadLibpq() == nullptr) {
    SetStorageFailure(
        {server_, "the PostgreSQL client library libpq.so.5 (libpq5) is not installed", 0});
    return false;
  }
  char* error = nullptr;
  PQconninfoOption* options = Libpq().conninfoParse(settings.server.c_str(), &error);
  if (options == nullptr) {
    SetStorageFailure({server_, OneLine(error ? error : "the connection string is not understood"), 0});
    if (error != nullptr) std::free(error);
    return false;
  }
  const std::string application = "expcodes " + std::to_string(::getpid());
  std::vector<const char*> keys = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                                   "keepalives_count", "tcp_user_timeout", "application_name"};
  std::vector<const char*> values = {"10", "30", "10", "3", "60000", application.c_str()};
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr || std::strcmp(option->keyword, "password") == 0) continue;
    keys.push_back(option->keyword);
    values.push_back(option->val);
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  connection_ = Libpq().connectdbParams(keys.data(), values.data(), 0);
  Libpq().conninfoFree(options);
  if (Libpq().status(connection_) != CONNECTION_OK) {
    SetStorageFailure({server_, OneLine(Libpq().errorMessage(connection_)), 0});
    Close();
    return false;
  }
  // Notices would be written over the operator's screen.
  Libpq().setNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
  // No wait for another session's lock is without end.
  Exec(std::string("SET lock_timeout = '") + kServerLockWait + "'");
  return true;
}

namespace {

ServerStepHook& StepHook() {
  static ServerStepHook hook;
  return hook;
}

}  // namespace

void SetServerStepHook(ServerStepHook hook) { StepHook() = std::move(hook); }

void ServerConnection::BeforeStep() const {
  if (StepHook()) StepHook()(Libpq().socket(connection_));
}

void ServerConnection::Close() {
  if (connection_ != nullptr) Libpq().finish(connection_);
  connection_ = nullptr;
  prepared_.clear();
}

bool ServerConnection::Alive() const {
  return connection_ != nullptr && Libpq().status(connection_) == CONNECTION_OK;
}

int ServerConnection::Status(pg_result* result) const {
  if (result != nullptr) {
    const ExecStatusType type = Libpq().resultStatus(result);
    if (type == PGRES_TUPLES_OK || type == PGRES_COMMAND_OK) return 0;
  }
  // What the server said, for the operator and the tools.
  const char* message = result != nullptr ? Libpq().resultErrorMessage(result) : "";
  if ((message == nullptr || *message == '\0') && connection_ != nullptr) {
    message = Libpq().errorMessage(connection_);
  }
  SetStorageFailure({server_, OneLine(message ? message : ""), 0});
  if (result == nullptr || !Alive()) return kStatusIoError;
  const char* state = Libpq().resultErrorField(result, PG_DIAG_SQLSTATE);
  const std::string code = state ? state : "";
  if (code == "23505") return kStatusDuplicateKey;
  // Another session held what this one needed too long, or the operator
  // gave the wait up (query_canceled).
  if (code == "55P03" || code == "40P01" || code == "40001" || code == "57014") {
    return kStatusFileLocked;
  }
  return kStatusIoError;
}

int ServerConnection::RunOnce(const std::string& sql, const ServerParameters& parameters,
                              pg_result*& result) {
  result = nullptr;
  if (connection_ == nullptr) return kStatusIoError;
  Marshalled in(parameters);
  BeforeStep();
  const bool sent =
      Libpq().sendQueryParams(connection_, sql.c_str(), in.count(), parameters.types.data(),
                              in.pointers.data(), in.lengths.data(), in.formats.data(), 1) != 0;
  result = AwaitResult(connection_, sent);
  return Status(result);
}

int ServerConnection::Run(const std::string& name, const std::string& sql,
                          const ServerParameters& parameters, pg_result*& result) {
  result = nullptr;
  if (connection_ == nullptr) return kStatusIoError;
  if (!prepared_.contains(name)) {
    BeforeStep();
    const bool sent = Libpq().sendPrepare(connection_, name.c_str(), sql.c_str(),
                                          static_cast<int>(parameters.types.size()),
                                          parameters.types.data()) != 0;
    pg_result* prepared = AwaitResult(connection_, sent);
    const int status = Status(prepared);
    if (prepared != nullptr) Libpq().clear(prepared);
    if (status != 0) return status;
    prepared_.insert(name);
  }
  Marshalled in(parameters);
  BeforeStep();
  const bool sent =
      Libpq().sendQueryPrepared(connection_, name.c_str(), in.count(), in.pointers.data(),
                                in.lengths.data(), in.formats.data(), 1) != 0;
  result = AwaitResult(connection_, sent);
  return Status(result);
}

int ServerConnection::Exec(const std::string& sql, const ServerParameters& parameters,
                           bool* found) {
  pg_result* result = nullptr;
  const int status = RunOnce(sql, parameters, result);
  if (found != nullptr) *found = status == 0 && Libpq().ntuples(result) > 0;
  if (result != nullptr) Libpq().clear(result);
  return status;
}

int ServerConnection::Values(const std::string& sql, const ServerParameters& parameters,
                             std::vector<std::string>& values) {
  pg_result* result = nullptr;
  const int status = RunOnce(sql, parameters, result);
  for (int row = 0; status == 0 && row < Libpq().ntuples(result); ++row) {
    values.push_back(ResultBytes(result, row, 0));
  }
  if (result != nullptr) Libpq().clear(result);
  return status;
}

std::string ResultBytes(pg_result* result, int row, int column) {
  return std::string(Libpq().getvalue(result, row, column),
                     static_cast<std::size_t>(Libpq().getlength(result, row, column)));
}

std::int64_t ResultInt8(pg_result* result, int row, int column) {
  if (Libpq().getlength(result, row, column) != 8) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(Libpq().getvalue(result, row, column));
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return static_cast<std::int64_t>(value);
}

bool ResultTrue(pg_result* result, int row, int column) {
  return Libpq().getlength(result, row, column) == 1 && Libpq().getvalue(result, row, column)[0] == 1;
}

std::string QuotedIdentifier(const std::string& identifier) {
  std::string quoted = "\"";
  for (char ch : identifier) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}
