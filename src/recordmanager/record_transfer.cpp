/*
 * Moves whole sets of records through a RecordClient. ReadSpecOf and ReadEveryRecord read a
 * source, and CopyRecords creates, opens and fills a target through AddRecords. Each step's
 * failure goes through Stopped, which records in TransferStop where it happened.
 */
#include "recordmanager/record_transfer.h"

namespace {

// Writes stop only for a nonzero status and returns the status unchanged, so a call can end with
// "return Stopped(...)" on every path.
int Stopped(TransferStop& stop, TransferStop::Step step, int status, std::size_t record = 0) {
  if (status != 0) stop = TransferStop{step, record};
  return status;
}

}  // namespace

int ReadSpecOf(RecordClient& file, RecordSpec& spec, TransferStop& stop) {
  std::string statistics;
  int status = file.Stat(statistics);
  if (status == 0) status = ParseRecordSpec(statistics, spec);
  return Stopped(stop, TransferStop::Step::kStat, status);
}

int ReadEveryRecord(RecordClient& file, std::vector<std::string>& records, TransferStop& stop) {
  records.clear();
  std::string record;
  int status = file.Get(kOpGetFirst, 0, record);
  // Reads records one after another in key 0 order until a status ends the walk. End of file is
  // the normal end and is not a failure.
  for (; status == 0; status = file.Get(kOpGetNext, 0, record)) records.push_back(record);
  if (status == kStatusEndOfFile) return 0;
  return Stopped(stop, TransferStop::Step::kRead, status, records.size());
}

int AddRecords(RecordClient& file, const std::vector<std::string>& records, TransferStop& stop) {
  if (int status = file.Transaction(kOpBeginTransaction))
    return Stopped(stop, TransferStop::Step::kBegin, status);
  for (std::size_t r = 0; r < records.size(); ++r) {
    // On a failed insert, r is the count already added, so the failing record is number r + 1.
    if (int status = file.Insert(records[r])) {
      // Nothing of the transaction stays (a transaction the server or SQLite
      // has already ended comes to nothing either way).
      file.Transaction(kOpAbortTransaction);
      return Stopped(stop, TransferStop::Step::kAdd, status, r);
    }
  }
  // A failed commit is reported as kCommit, with no record count.
  return Stopped(stop, TransferStop::Step::kCommit, file.Transaction(kOpEndTransaction));
}

int CopyRecords(const std::vector<std::string>& records, const std::string& creation,
                const std::string& path, bool replace, TransferStop& stop) {
  // The file is created first; if creation fails, nothing is opened or written.
  if (int status = RecordClient::Create(path, creation, replace))
    return Stopped(stop, TransferStop::Step::kCreate, status);
  RecordClient to;
  if (int status = to.Open(path)) return Stopped(stop, TransferStop::Step::kOpen, status);
  return AddRecords(to, records, stop);
}
