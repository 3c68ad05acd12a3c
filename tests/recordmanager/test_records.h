// The record file the record manager's tests use.  Records of 8 bytes: a
// 2-byte binary number, a 4-character name ordered without regard to case,
// a 2-character tag.
//   key 0: the number (binary), unique
//   key 1: the name (alternate collating sequence), duplicates
//   key 2: tag then number, duplicates
#ifndef TESTS_RECORDMANAGER_TEST_RECORDS_H_
#define TESTS_RECORDMANAGER_TEST_RECORDS_H_

#include <string>

#include "recordmanager/record_spec.h"
#include "storage/btrcall.h"

inline std::string UpperTable() {
  std::string table(256, '\0');
  for (int c = 0; c < 256; ++c) table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return table;
}

inline std::string TestSpec() {
  KeySpec number{{{1, 2, kSegmentBinary}}, 2, false};
  KeySpec name{{{3, 4, kSegmentAlternate}}, 4, true};
  KeySpec tagNumber{{{7, 2, 0}, {1, 2, kSegmentBinary}}, 4, true};
  return MakeCreationSpec(8, {number, name, tagNumber}, "UPPER", UpperTable());
}

inline std::string Record(int number, const std::string& name, const std::string& tag) {
  std::string record;
  record += static_cast<char>(number & 0xFF);
  record += static_cast<char>((number >> 8) & 0xFF);
  return record + name + tag;
}

#endif  // TESTS_RECORDMANAGER_TEST_RECORDS_H_
