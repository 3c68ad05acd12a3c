// The record file the record manager's tests use.  Records of 8 bytes: a
// 2-byte binary number, a 4-character name ordered without regard to case,
// a 2-character tag.
//   key 0: the number (binary), unique
//   key 1: the name (alternate collating sequence), duplicates
//   key 2: tag then number, duplicates
#ifndef TESTS_RECORDMANAGER_TEST_RECORDS_H_
#define TESTS_RECORDMANAGER_TEST_RECORDS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"
#include "recordmanager/record_transfer.h"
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

// Every record of the file at path in key 0 order, read by an open of its
// own (the next open after a fault must work).
inline std::vector<std::string> RecordsOf(const std::string& path) {
  RecordClient file;
  EXPECT_EQ(file.Open(path), 0) << "the next open";
  std::vector<std::string> records;
  std::string record;
  int status = file.Get(kOpGetFirst, 0, record);
  for (; status == 0; status = file.Get(kOpGetNext, 0, record)) records.push_back(record);
  EXPECT_EQ(status, kStatusEndOfFile);
  return records;
}

// Walks the open file in key 1 order into seen: 0 at its end, or the status
// that stopped it.
inline int WalkByName(RecordClient& file, std::vector<std::string>& seen) {
  std::string record;
  int status = file.Get(kOpGetFirst, 1, record);
  for (; status == 0; status = file.Get(kOpGetNext, 1, record)) seen.push_back(record);
  return status == kStatusEndOfFile ? 0 : status;
}

// A walk that ended early has met only records before where it stopped;
// one that ended has met them all.
inline void ExpectWalked(int status, const std::vector<std::string>& seen,
                         const std::vector<std::string>& all) {
  if (status == 0) {
    EXPECT_EQ(seen, all);
  }
  EXPECT_LE(seen.size(), all.size());
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), all.begin()));
}

// What recutil load does once it has read its input: opens the file at path
// as client and adds the records in one go.
inline int LoadAsRecutil(RecordClient& client, const std::string& path,
                         const std::vector<std::string>& added) {
  TransferStop stop;
  RecordSpec spec;
  int status = client.Open(path);
  if (status == 0) status = ReadSpecOf(client, spec, stop);
  if (status == 0) status = AddRecords(client, added, stop);
  return status;
}

// What recutil copy does: reads the file at path whole, then makes copy
// with every record.
inline int CopyAsRecutil(const std::string& path, const std::string& copy) {
  RecordClient from;
  TransferStop stop;
  RecordSpec spec;
  std::vector<std::string> records;
  int status = from.Open(path);
  if (status == 0) status = ReadSpecOf(from, spec, stop);
  if (status == 0) status = ReadEveryRecord(from, records, stop);
  if (status == 0) status = CopyRecords(records, spec.creation, copy, false, stop);
  return status;
}

#endif  // TESTS_RECORDMANAGER_TEST_RECORDS_H_
