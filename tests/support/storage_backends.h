// The two record storages the record manager's tests run against: SQLite
// files and the PostgreSQL test server named by EXPCODES_TEST_SERVER (a
// libpq connection string; scripts/test.sh starts a throw-away server and
// sets it).  Without it the server's cases are skipped.
#ifndef TESTS_SUPPORT_STORAGE_BACKENDS_H_
#define TESTS_SUPPORT_STORAGE_BACKENDS_H_

#include <gtest/gtest.h>

#include <string>

#include "recordmanager/record_storage.h"

enum class Backend { kSqlite, kServer };

// For INSTANTIATE_TEST_SUITE_P: every backend, named "Sqlite" and "Server".
::testing::internal::ParamGenerator<Backend> AllBackends();
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

// Makes the backend the record manager's storage for the object's life, for
// record files under root (a host directory).  On the server the files go
// into a schema of their own, dropped with everything in it at the end.
class ScopedStorage {
 public:
  ScopedStorage(Backend backend, const std::string& root);
  ~ScopedStorage();
  ScopedStorage(const ScopedStorage&) = delete;
  ScopedStorage& operator=(const ScopedStorage&) = delete;

  // False when the backend cannot be had here (no test server).
  bool available() const { return available_; }
  const StorageSettings& settings() const { return settings_; }
  // The [Dades] section of an Orvo.ini that makes another process of the
  // installation (recutil) use the same storage; empty for SQLite files.
  std::string OrvoIni() const;
  // Runs sql on the test server's database; the error message, or empty.
  std::string RunOnServer(const std::string& sql) const;

 private:
  bool available_ = true;
  StorageSettings settings_;
};

#endif  // TESTS_SUPPORT_STORAGE_BACKENDS_H_
