// A connection of the server storage to the installation's PostgreSQL
// server, and how its statements are run.  A statement is sent, then its
// answer is waited for in short steps, so that a statement the server holds
// back behind another session's lock shows the operator why nothing moves
// (the storage wait hooks, record_storage.h), and so that the operator's
// Esc or a termination signal gives it up within a second: the statement is
// then cancelled on the server.  The server itself ends every wait for a
// lock after kServerLockWait with the lock status.  A connection that is
// lost makes every later statement fail with status 2.
#ifndef RECORDMANAGER_SERVER_CONNECTION_H_
#define RECORDMANAGER_SERVER_CONNECTION_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "recordmanager/record_storage.h"

struct pg_conn;
struct pg_result;

// The server's bound on every wait for a lock, as PostgreSQL writes it.
constexpr const char* kServerLockWait = "5s";

// A statement's parameters: values with their type; bytea values go in
// binary form, the others as text.
struct ServerParameters {
  std::vector<std::string> values;
  std::vector<unsigned int> types;
  ServerParameters& Bytes(const std::string& value);
  ServerParameters& Int(std::int64_t value);
  ServerParameters& Text(const std::string& value);
};

// Called with a connection's socket before each statement is sent to the
// server (the preparing of one included): a test cuts the connection there,
// at each step of an operation in turn.  None in the program.
using ServerStepHook = std::function<void(int socket)>;
void SetServerStepHook(ServerStepHook hook);

class ServerConnection {
 public:
  ServerConnection() = default;
  ~ServerConnection() { Close(); }
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Connects to the installation's server: false when it cannot be reached
  // or the client library is not installed.  The connection's timeouts are
  // set first, so that the connection string may change them, and a
  // password in it is not used (passwords come from libpq's own means).
  bool Connect(const StorageSettings& settings);
  void Close();
  bool connected() const { return connection_ != nullptr; }
  // Whether the connection is there and not lost.
  bool Alive() const;

  // Runs a statement prepared once under name; result is set on success and
  // on failure (when the server answered), to be cleared by the caller;
  // the status of the run (ServerStatus).
  int Run(const std::string& name, const std::string& sql, const ServerParameters& parameters,
          pg_result*& result);
  // Runs sql once, the same way.
  int RunOnce(const std::string& sql, const ServerParameters& parameters, pg_result*& result);
  // Runs sql once; found, when given, tells whether it gave a row.
  int Exec(const std::string& sql, const ServerParameters& parameters = {}, bool* found = nullptr);
  // Runs sql once; values gets the first column of every row.
  int Values(const std::string& sql, const ServerParameters& parameters,
             std::vector<std::string>& values);

  // The record manager's status of a result of this connection: 0; 5 for a
  // duplicate in a unique key; 85 when another session held what the
  // statement needed past the lock wait, or the wait was given up; 2 for
  // anything else, a lost connection included.
  int Status(pg_result* result) const;

 private:
  pg_conn* connection_ = nullptr;
  std::string server_;  // the server, as it may be shown (no password)
  std::set<std::string> prepared_;

  // The step hook's call before a statement is sent.
  void BeforeStep() const;
};

// A column of a result row: its bytes; a bigint in binary form (0 when it is
// not 8 bytes); a boolean in binary form.
std::string ResultBytes(pg_result* result, int row, int column);
std::int64_t ResultInt8(pg_result* result, int row, int column);
bool ResultTrue(pg_result* result, int row, int column);

// An identifier quoted for SQL.
std::string QuotedIdentifier(const std::string& identifier);

#endif  // RECORDMANAGER_SERVER_CONNECTION_H_
