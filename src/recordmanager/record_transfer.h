// Records moved in and out of record files whole: what recutil's load and
// copy do to the files, without the command line and its messages.  A file
// gets every record given or, on any error, none (one transaction); a copy is
// read whole before the new file is made, so that a source that stops early
// leaves no copy.  Each call returns the record manager's status and, on
// failure, where it stopped.
#ifndef RECORDMANAGER_RECORD_TRANSFER_H_
#define RECORDMANAGER_RECORD_TRANSFER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"

// Where a transfer stopped: the step, and for kAdd and kRead the records
// done before it (the failing record is record + 1).
struct TransferStop {
  enum class Step { kNone, kStat, kRead, kCreate, kOpen, kBegin, kAdd, kCommit };
  Step step = Step::kNone;
  std::size_t record = 0;
};

// The creation specification of the open file.
int ReadSpecOf(RecordClient& file, RecordSpec& spec, TransferStop& stop);

// Every record of the open file, in key 0 order.
int ReadEveryRecord(RecordClient& file, std::vector<std::string>& records, TransferStop& stop);

// Adds the records (each of the file's record length) to the open file.
int AddRecords(RecordClient& file, const std::vector<std::string>& records, TransferStop& stop);

// Creates the file at path from creation (an existing one only with
// replace: 59 otherwise) and adds the records.
int CopyRecords(const std::vector<std::string>& records, const std::string& creation,
                const std::string& path, bool replace, TransferStop& stop);

#endif  // RECORDMANAGER_RECORD_TRANSFER_H_
