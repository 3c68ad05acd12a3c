// Record and file locks of the record files on a server, which only the
// users who may write a file's table can take, so that nobody else can make
// its operators wait.
//
// A lock is a row of the schema's table record_locks: the table's oid, the
// record position (0 for the file lock), the holder's server process and a
// token, a random advisory lock that the holder keeps for as long as its
// connection lives.  A lock counts while its holder still holds its token:
// a holder that dies, or whose connection is lost, leaves none behind.
// Nobody reads or writes the table directly: the schema's functions
// record_lock_take, record_lock_release and record_lock_status do, with
// their owner's rights, and take and release refuse every user without
// INSERT, UPDATE or DELETE on the file's table.  The takes of one file are
// made one at a time (a row lock), so that a file lock and a record lock
// taken at once never both succeed.
//
// Locks are taken on a connection of their own, made with the first one,
// so that they are seen by others at once and stay whatever the open's
// transactions do.  Each open owns its ServerLocks; one thread uses it.
#ifndef RECORDMANAGER_SERVER_LOCKS_H_
#define RECORDMANAGER_SERVER_LOCKS_H_

#include <cstdint>
#include <string>

#include "recordmanager/server_connection.h"

class ServerLocks {
 public:
  ServerLocks() = default;
  ~ServerLocks() { Close(); }
  ServerLocks(const ServerLocks&) = delete;
  ServerLocks& operator=(const ServerLocks&) = delete;

  // Makes the lock table and its functions in schema (quoted) when they are
  // missing, in the transaction that makes a file; 0 or the status of the
  // statement that failed.  present tells whether they are there after.
  static int MakeWhenMissing(ServerConnection& connection, const std::string& schema,
                             bool& present);

  // Ties the locks to the open's connection and the file's table (its oid)
  // in schema (quoted).  A schema made before the locks were kept this way
  // gets them when this user may make them; otherwise no lock can be taken
  // in it, and none is seen.  0, or 2 when the server cannot be reached.
  int Open(ServerConnection& connection, const StorageSettings& settings, const std::string& schema,
           const std::string& tableOid);
  // Gives every lock of this open up.
  void Close();

  // 0, or 85 when another holds the file lock.
  int FileStatus();
  // 0, 84 when another holds the record's lock, 85 the file lock.
  int RecordStatus(std::int64_t position);
  // Takes the file lock: 0, or 85 when another holds it or any record lock.
  int LockFile();
  // Takes the lock of the record at position, giving up the one held
  // before: 0, 84 or 85 (and nothing held) when another stands in the way.
  int LockRecord(std::int64_t position);
  void UnlockRecord();
  // Every status may also be 2 when the server cannot be reached, and a
  // take by a user who may not write the table is 85.

 private:
  int Status(std::int64_t position);
  int CallLockFunction(ServerConnection& connection, const char* name, const char* function,
                       std::int64_t position);
  int Take(std::int64_t position);
  void Release(std::int64_t position);
  int StartHolding();

  ServerConnection* connection_ = nullptr;
  StorageSettings settings_;
  std::string schema_;
  std::string tableOid_;
  bool usable_ = false;           // the schema has the lock functions
  ServerConnection holder_;       // the connection that holds the token
  std::int64_t token_ = 0;        // 0 until the first take
  std::int64_t lockedPosition_ = 0;
};

#endif  // RECORDMANAGER_SERVER_LOCKS_H_
