// Damages a record file on purpose, as another program, a crash or a disk
// might: runs SQL on the file's database directly, past the record manager.
#ifndef TESTS_SUPPORT_RECORD_DAMAGE_H_
#define TESTS_SUPPORT_RECORD_DAMAGE_H_

#include <string>

// Runs sql (one or more statements) on the record file at hostPath; returns
// SQLite's error message, empty on success.
std::string DamageRecordFile(const std::string& hostPath, const std::string& sql);

#endif  // TESTS_SUPPORT_RECORD_DAMAGE_H_
