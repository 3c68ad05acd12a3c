// Damages a record file on purpose, as another program, a crash or a disk
// might: runs SQL on the file's database directly, past the record manager.
#ifndef TESTS_SUPPORT_RECORD_DAMAGE_H_
#define TESTS_SUPPORT_RECORD_DAMAGE_H_

#include <string>

struct sqlite3;

// Runs sql (one or more statements) on the record file at hostPath; returns
// SQLite's error message, empty on success.
std::string DamageRecordFile(const std::string& hostPath, const std::string& sql);

// Another program's connection to an SQLite record file, holding it for its
// lifetime: exclusively, as a program keeping the file to itself does
// (kHoldExclusively), or in the middle of a write (kHoldWriting).
constexpr const char* kHoldExclusively = "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM records";
constexpr const char* kHoldWriting = "BEGIN IMMEDIATE";

class SqliteHolder {
 public:
  // error() is empty once it holds the file.
  SqliteHolder(const std::string& hostPath, const char* sql);
  ~SqliteHolder() { Release(); }
  SqliteHolder(const SqliteHolder&) = delete;
  SqliteHolder& operator=(const SqliteHolder&) = delete;

  void Release();
  const std::string& error() const { return error_; }

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

#endif  // TESTS_SUPPORT_RECORD_DAMAGE_H_
