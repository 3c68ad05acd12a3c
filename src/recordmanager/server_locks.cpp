#include "recordmanager/server_locks.h"

#include <random>

#include "recordmanager/libpq_library.h"
#include "storage/btrcall.h"

namespace {

constexpr std::int64_t kFileLockPosition = 0;
// A release of every lock of this open.
constexpr std::int64_t kEveryLock = -1;
constexpr int kTokenTries = 8;

// The function bodies name the schema's objects in full and search nothing
// else but the catalog, so that no object another user makes can stand in
// for one of them.
constexpr const char* kFunctionPath = " SET search_path = pg_catalog, pg_temp AS $f$";

// Whether the session's user may write the file's table.  A table that is
// gone gives no right.
constexpr const char* kMayWrite =
    "coalesce(pg_catalog.has_table_privilege(session_user, p_file, 'INSERT, UPDATE, DELETE'), "
    "false)";

// Written to be inlined into the functions that ask it (no settings of its
// own), whose search path it then has.
std::string AliveSql(const std::string& schema) {
  return "CREATE OR REPLACE FUNCTION " + schema +
         ".record_lock_alive(p_holder integer, p_token bigint) RETURNS boolean"
         " LANGUAGE sql STABLE AS $f$"
         " SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_locks l"
         " WHERE l.locktype = 'advisory' AND l.granted AND l.pid = p_holder AND l.objsubid = 1"
         " AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d"
         " WHERE d.datname = pg_catalog.current_database())"
         " AND l.classid = ((p_token >> 32) & 4294967295)::oid"
         " AND l.objid = (p_token & 4294967295)::oid) $f$";
}

// Another's live lock of the file, at position (or any position when
// anyPosition), stands in the way.
std::string OthersLock(const std::string& schema, const std::string& position) {
  return "EXISTS (SELECT 1 FROM " + schema + ".record_locks r WHERE r.file = p_file AND " +
         position + " AND r.token <> p_token AND " + schema +
         ".record_lock_alive(r.holder, r.token))";
}

// In PL/pgSQL, whose plans a session keeps: it is asked before every write.
std::string StatusSql(const std::string& schema) {
  return "CREATE OR REPLACE FUNCTION " + schema +
         ".record_lock_status(p_file oid, p_position bigint, p_token bigint) RETURNS integer"
         " LANGUAGE plpgsql STABLE SECURITY DEFINER" + kFunctionPath + " BEGIN IF " +
         OthersLock(schema, "r.position = 0") + " THEN RETURN 85; END IF; IF p_position > 0 AND " +
         OthersLock(schema, "r.position = p_position") + " THEN RETURN 84; END IF; RETURN 0; END $f$";
}

std::string TakeSql(const std::string& schema) {
  return "CREATE OR REPLACE FUNCTION " + schema +
         ".record_lock_take(p_file oid, p_position bigint, p_token bigint) RETURNS integer"
         " LANGUAGE plpgsql SECURITY DEFINER" + kFunctionPath + " BEGIN IF NOT " + kMayWrite +
         " THEN RETURN 94; END IF;"
         " INSERT INTO " + schema + ".record_locks VALUES (p_file, -1, 0, 0) ON CONFLICT DO NOTHING;"
         " PERFORM 1 FROM " + schema + ".record_locks r WHERE r.file = p_file AND r.position = -1"
         " FOR UPDATE;"
         " IF " + OthersLock(schema, "r.position >= 0 AND (r.position = 0 OR p_position = 0)") +
         " THEN RETURN 85; END IF;"
         " IF " + OthersLock(schema, "r.position = p_position") + " THEN RETURN 84; END IF;"
         " INSERT INTO " + schema + ".record_locks VALUES (p_file, p_position, "
         "pg_catalog.pg_backend_pid(), p_token) ON CONFLICT (file, position) DO UPDATE"
         " SET holder = EXCLUDED.holder, token = EXCLUDED.token;"
         " RETURN 0; END $f$";
}

std::string ReleaseSql(const std::string& schema) {
  return "CREATE OR REPLACE FUNCTION " + schema +
         ".record_lock_release(p_file oid, p_position bigint, p_token bigint) RETURNS void"
         " LANGUAGE sql SECURITY DEFINER" + kFunctionPath + " DELETE FROM " + schema +
         ".record_locks r WHERE r.file = p_file AND r.token = p_token"
         " AND (p_position < 0 OR r.position = p_position) AND " + kMayWrite + " $f$";
}

std::int64_t RandomToken() {
  static std::random_device device;
  std::uniform_int_distribution<std::int64_t> draw(1, INT64_MAX);
  return draw(device);
}

// Whether the schema (quoted) has the lock functions.
int LockFunctionsPresent(ServerConnection& connection, const std::string& schema, bool& present) {
  return connection.Exec("SELECT 1 WHERE to_regprocedure($1) IS NOT NULL",
                         ServerParameters().Text(schema + ".record_lock_take(oid,bigint,bigint)"),
                         &present);
}

}  // namespace

int ServerLocks::MakeWhenMissing(ServerConnection& connection, const std::string& schema,
                                 bool& present) {
  int status = LockFunctionsPresent(connection, schema, present);
  if (status != 0 || present) return status;
  const std::string statements[] = {
      "CREATE TABLE IF NOT EXISTS " + schema +
          ".record_locks (file oid NOT NULL, position bigint NOT NULL, holder integer NOT NULL,"
          " token bigint NOT NULL, PRIMARY KEY (file, position))",
      "REVOKE ALL ON " + schema + ".record_locks FROM PUBLIC",
      AliveSql(schema),
      StatusSql(schema),
      TakeSql(schema),
      ReleaseSql(schema),
  };
  for (const std::string& statement : statements) {
    if (status == 0) status = connection.Exec(statement);
  }
  present = status == 0;
  return status;
}

int ServerLocks::Open(ServerConnection& connection, const StorageSettings& settings,
                      const std::string& schema, const std::string& tableOid) {
  Close();
  connection_ = &connection;
  settings_ = settings;
  schema_ = schema;
  tableOid_ = tableOid;
  // A schema made before the locks were kept this way gets them at the
  // first open of a user who may make them; until then no lock is taken in
  // it, nor seen.
  if (int status = LockFunctionsPresent(connection, schema, usable_)) return status;
  if (usable_ || connection.Exec("BEGIN") != 0) return connection.Alive() ? 0 : kStatusIoError;
  if (MakeWhenMissing(connection, schema, usable_) != 0) usable_ = false;
  connection.Exec(usable_ ? "COMMIT" : "ROLLBACK");
  return connection.Alive() ? 0 : kStatusIoError;
}

void ServerLocks::Close() {
  if (holder_.Alive()) Release(kEveryLock);
  holder_.Close();  // its token goes with it: no lock of this open counts
  token_ = 0;
  lockedPosition_ = 0;
}

int ServerLocks::Status(std::int64_t position) {
  if (!usable_) return 0;
  return CallLockFunction(*connection_, "lock_status", "record_lock_status", position);
}

// The status that the lock function answers for position of this file with
// this open's token, asked on connection as the prepared statement name.
int ServerLocks::CallLockFunction(ServerConnection& connection, const char* name,
                                  const char* function, std::int64_t position) {
  pg_result* result = nullptr;
  int status = connection.Run(
      name, "SELECT " + schema_ + "." + function + "($1::bigint::oid, $2, $3)::bigint",
      ServerParameters().Text(tableOid_).Int(position).Int(token_), result);
  if (status == 0) {
    status = Libpq().ntuples(result) == 1 ? static_cast<int>(ResultInt8(result, 0, 0))
                                          : kStatusIoError;
  }
  Libpq().clear(result);
  return status;
}

int ServerLocks::FileStatus() { return Status(kFileLockPosition); }

int ServerLocks::RecordStatus(std::int64_t position) { return Status(position); }

// The holder's connection and its token, made with the first take.
int ServerLocks::StartHolding() {
  if (token_ != 0) return holder_.Alive() ? 0 : kStatusIoError;
  if (!holder_.Connect(settings_)) return kStatusIoError;
  for (int attempt = 0; attempt < kTokenTries; ++attempt) {
    const std::int64_t token = RandomToken();
    pg_result* result = nullptr;
    const int status = holder_.RunOnce("SELECT pg_try_advisory_lock($1)",
                                       ServerParameters().Int(token), result);
    const bool held = status == 0 && Libpq().ntuples(result) == 1 && ResultTrue(result, 0, 0);
    Libpq().clear(result);
    if (status != 0) return status;
    if (held) {
      token_ = token;
      return 0;
    }
  }
  return kStatusIoError;
}

int ServerLocks::Take(std::int64_t position) {
  if (!usable_) return kStatusPermissionDenied;
  if (int status = StartHolding()) return status;
  return CallLockFunction(holder_, "lock_take", "record_lock_take", position);
}

void ServerLocks::Release(std::int64_t position) {
  if (token_ == 0) return;
  holder_.Exec("SELECT " + schema_ + ".record_lock_release($1::bigint::oid, $2, $3)",
               ServerParameters().Text(tableOid_).Int(position).Int(token_));
}

int ServerLocks::LockFile() {
  return Take(kFileLockPosition);
}

int ServerLocks::LockRecord(std::int64_t position) {
  if (position == lockedPosition_) return 0;
  UnlockRecord();
  const int status = Take(position);
  if (status == 0) lockedPosition_ = position;
  return status;
}

void ServerLocks::UnlockRecord() {
  if (lockedPosition_ == 0) return;
  Release(lockedPosition_);
  lockedPosition_ = 0;
}
