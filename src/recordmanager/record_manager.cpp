// The record manager: answers BTRCALL for the files this process opened.
// Each open file has a handle, named in its position block, with the file's
// storage (SQLite file or server table, as the installation chose; see
// record_storage.h) and the current position (key, record position and the
// record itself, so that Next and Previous go on from it even after it was
// deleted).
//
// Get Next and Get Previous read ahead a few records in one query and serve
// the following calls from them; the records read ahead are dropped at any
// other operation, at a write to the file from this process, and after a
// short while, so that what other processes write is seen promptly.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "recordmanager/record_storage.h"
#include "storage/btrcall.h"

namespace {

constexpr char kBlockMagic[4] = {'R', 'M', 'P', 'B'};
constexpr std::int64_t kReadAheadLifetimeMs = 50;
constexpr int kLockAttempts = 8;
constexpr int kFirstReadAhead = 16;

// The time that read-ahead records are kept against, on the host's clock.
std::int64_t Now() { return hostClock().Milliseconds(); }

struct CurrentRecord {
  bool valid = false;   // there is a current position
  bool exists = false;  // the record there has not been deleted
  int key = 0;
  StoredRecord record;
};

struct ReadAhead {
  std::vector<StoredRecord> rows;
  std::size_t next = 0;
  int key = -1;
  bool forward = true;
  std::uint64_t writes = 0;
  std::int64_t fetched = 0;  // milliseconds (Now)
  int size = 0;  // the rows asked for
};

struct OpenFile {
  std::unique_ptr<RecordStorage> store;
  CurrentRecord current;
  ReadAhead ahead;
  StoredRecord row;  // the record a Get finds, before it becomes the current one
  std::shared_ptr<std::uint64_t> writes;  // writes to the file from this process
};

// One call's arguments.
struct Call {
  int operation;
  char* positionBlock;
  char* data;
  std::uint32_t& dataLength;
  char* key;
  int keyLength;
  int keyNumber;
};

std::map<std::uint32_t, std::unique_ptr<OpenFile>>& OpenFiles() {
  static std::map<std::uint32_t, std::unique_ptr<OpenFile>> files;
  return files;
}

// The file the call before named: most calls name it again (a listing, one
// for every record), and it is found without a look in the table.  Forgotten
// whenever a file is closed.
std::uint32_t lastHandle = 0;
OpenFile* lastFile = nullptr;

void ForgetLastFile() {
  lastHandle = 0;
  lastFile = nullptr;
}

// The write counter shared by every handle of one file.
std::shared_ptr<std::uint64_t> WriteCounter(const std::string& identity) {
  static std::map<std::string, std::weak_ptr<std::uint64_t>> counters;
  std::weak_ptr<std::uint64_t>& slot = counters[identity];
  std::shared_ptr<std::uint64_t> counter = slot.lock();
  if (!counter) {
    counter = std::make_shared<std::uint64_t>(0);
    slot = counter;
  }
  return counter;
}

std::uint32_t HandleOf(const char* positionBlock) {
  if (std::memcmp(positionBlock, kBlockMagic, sizeof kBlockMagic) != 0) return 0;
  std::uint32_t handle;
  std::memcpy(&handle, positionBlock + 4, sizeof handle);
  return handle;
}

OpenFile* FileOf(const char* positionBlock) {
  const std::uint32_t handle = HandleOf(positionBlock);
  if (handle != 0 && handle == lastHandle) return lastFile;
  auto found = OpenFiles().find(handle);
  if (found == OpenFiles().end()) return nullptr;
  lastHandle = handle;
  lastFile = found->second.get();
  return lastFile;
}

std::string FileName(const Call& call) {
  return std::string(call.key, strnlen(call.key, kKeyBufferLength));
}

std::uint32_t ReadLe32(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

bool ValidKey(const OpenFile& file, int key) {
  return key >= 0 && key < static_cast<int>(file.store->spec().keys.size());
}

// The collation form of every key of a record, as a write stores them.
std::vector<std::string> CollatedKeys(const RecordSpec& spec, const std::string& record) {
  std::vector<std::string> keys;
  keys.reserve(spec.keys.size());
  for (const KeySpec& key : spec.keys) keys.push_back(CollateKey(spec, key, StoredKey(key, record)));
  return keys;
}

// A record read must have the file's record length and a stored key of each
// key's length (of the one key read, when it was found along that key);
// anything else is damage (another program, a crash, a disk) and is
// reported rather than returned or stepped from.
bool SoundRecord(const RecordSpec& spec, const StoredRecord& row) {
  if (row.data.size() != static_cast<std::size_t>(spec.recordLength)) return false;
  if (row.keys.size() != spec.keys.size()) return false;
  if (row.onlyKey >= 0 && static_cast<std::size_t>(row.onlyKey) < spec.keys.size()) {
    return row.keys[row.onlyKey].size() == static_cast<std::size_t>(spec.keys[row.onlyKey].length);
  }
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    if ((row.onlyKey < 0 || static_cast<std::size_t>(row.onlyKey) == k) &&
        row.keys[k].size() != static_cast<std::size_t>(spec.keys[k].length)) {
      return false;
    }
  }
  return true;
}

// A record found along one key holds that key's stored form only; before a
// step along another key the current record's other stored keys are read.
// When the record is gone or changed meanwhile (its position may even hold
// another record now) they are worked out from the bytes it had, as a write
// would have stored them.
int CompleteKeys(OpenFile& file, int key) {
  StoredRecord& current = file.current.record;
  if (current.onlyKey < 0 || current.onlyKey == key) return 0;
  const RecordSpec& spec = file.store->spec();
  StoredRecord stored;
  bool found = false;
  if (int status = file.store->Read(current.position, stored, found)) return status;
  found = found && stored.data == current.data;
  if (found && !SoundRecord(spec, stored)) return kStatusIoError;
  std::vector<std::string> keys = found ? std::move(stored.keys) : CollatedKeys(spec, current.data);
  keys[static_cast<std::size_t>(current.onlyKey)] = std::move(current.keys[current.onlyKey]);
  current.keys = std::move(keys);
  current.onlyKey = -1;
  return 0;
}

// Copies the record into the data buffer and its key into the key buffer.
int ReturnRecord(const OpenFile& file, Call& call, std::uint32_t offered, int key,
                 const std::string& record) {
  std::uint32_t length = std::min<std::uint32_t>(offered, record.size());
  std::memcpy(call.data, record.data(), length);
  call.dataLength = length;
  const KeySpec& spec = file.store->spec().keys[key];
  CopyStoredKey(spec, record, call.key);
  if (spec.length < kKeyBufferLength) call.key[spec.length] = '\0';
  return length < record.size() ? kStatusDataBufferTooShort : 0;
}

// The record becomes the current one; record is left with the buffers of
// the one before, for a later read to fill (buffers go round, none is
// allocated).  A record that did not come from the read-ahead drops it.
void SetCurrent(OpenFile& file, int key, StoredRecord& record, bool fromReadAhead) {
  file.current.valid = true;
  file.current.exists = true;
  file.current.key = key;
  file.current.record.swap(record);
  if (!fromReadAhead) file.ahead.rows.clear();
}

// The next record read ahead, when it serves a step along key in that
// direction; it stays in its place until it becomes the current record.
StoredRecord* TakeReadAhead(OpenFile& file, int key, bool forward) {
  ReadAhead& ahead = file.ahead;
  if (ahead.next >= ahead.rows.size() || ahead.key != key || ahead.forward != forward ||
      ahead.writes != *file.writes || Now() - ahead.fetched > kReadAheadLifetimeMs) {
    return nullptr;
  }
  return &ahead.rows[ahead.next++];
}

// How many rows the next read ahead asks for.  A walk's first asks for a
// few; one that follows a read ahead used up whole by the same walk asks for
// twice as many, up to the storage's measure.  A step between writes, or a
// walk the operator makes record by record, so reads little, and a listing
// reads in large pieces.
int ReadAheadSize(const OpenFile& file, int key, bool forward) {
  const ReadAhead& ahead = file.ahead;
  const bool usedUp = ahead.size > 0 && ahead.rows.size() == static_cast<std::size_t>(ahead.size) &&
                      ahead.next >= ahead.rows.size() && ahead.key == key &&
                      ahead.forward == forward && ahead.writes == *file.writes &&
                      Now() - ahead.fetched <= kReadAheadLifetimeMs;
  return std::min(usedUp ? 2 * ahead.size : kFirstReadAhead, file.store->readAheadRows());
}

// Next or Previous from the current record; row is the record reached, in
// the read-ahead, or nullptr at the end.
int Step(OpenFile& file, int key, bool forward, bool readAhead, StoredRecord*& row) {
  row = readAhead ? TakeReadAhead(file, key, forward) : nullptr;
  if (row != nullptr) return 0;
  if (int status = CompleteKeys(file, key)) return status;
  // The place in the key's order is the key stored with the current record
  // and its position, so each step moves strictly on and a walk ends,
  // whatever the record's bytes say.
  const StoredRecord& current = file.current.record;
  ReadAhead& ahead = file.ahead;
  const int size = readAhead ? ReadAheadSize(file, key, forward) : 1;
  int status = file.store->Find(forward ? Seek::kNext : Seek::kPrevious, key, current.keys[key],
                               current.position, size, ahead.rows);
  ahead.size = size;
  ahead.next = 0;
  ahead.key = key;
  ahead.forward = forward;
  ahead.writes = *file.writes;
  ahead.fetched = Now();
  if (status != 0) return status;
  row = TakeReadAhead(file, key, forward);
  return 0;
}

// The record a keyed Get finds along the call's key (from the key value in
// the key buffer, or at an end), into row; notFound when there is none.
int SeekRecord(OpenFile& file, const Call& call, Seek how, int notFound, StoredRecord& row) {
  const RecordSpec& spec = file.store->spec();
  const int key = call.keyNumber;
  std::string collated;
  if (how != Seek::kFirst && how != Seek::kLast) {
    collated = CollateKey(spec, spec.keys[key], std::string_view(call.key, spec.keys[key].length));
  }
  std::vector<StoredRecord> rows;
  int status = file.store->Find(how, key, collated, 0, 1, rows);
  if (status != 0) return status;
  if (rows.empty()) return notFound;
  row = std::move(rows.front());
  return 0;
}

// Finds the record a Get operation names, in the read-ahead (fromReadAhead)
// or in the file's own row; a status when there is none.
int Locate(OpenFile& file, const Call& call, std::uint32_t offered, bool locking,
           StoredRecord*& row, bool& fromReadAhead) {
  fromReadAhead = false;
  row = &file.row;
  auto seek = [&](Seek how, int notFound) { return SeekRecord(file, call, how, notFound, *row); };
  switch (call.operation) {
    case kOpGetEqual: return seek(Seek::kEqual, kStatusKeyNotFound);
    case kOpGetGreater: return seek(Seek::kGreater, kStatusEndOfFile);
    case kOpGetGreaterOrEqual: return seek(Seek::kGreaterOrEqual, kStatusEndOfFile);
    case kOpGetLess: return seek(Seek::kLess, kStatusEndOfFile);
    case kOpGetLessOrEqual: return seek(Seek::kLessOrEqual, kStatusEndOfFile);
    case kOpGetFirst: return seek(Seek::kFirst, kStatusEndOfFile);
    case kOpGetLast: return seek(Seek::kLast, kStatusEndOfFile);
    case kOpGetNext:
    case kOpGetPrevious: {
      if (!file.current.valid) return kStatusInvalidPositioning;
      int status = Step(file, call.keyNumber, call.operation == kOpGetNext, !locking, row);
      fromReadAhead = row != nullptr;
      return status != 0 ? status : row != nullptr ? 0 : kStatusEndOfFile;
    }
    case kOpGetDirect: {
      if (offered < 4) return kStatusDataBufferTooShort;
      std::int64_t position = static_cast<std::int32_t>(ReadLe32(call.data));
      bool found = false;
      int status = position > 0 ? file.store->Read(position, *row, found) : 0;
      return status != 0 ? status : found ? 0 : kStatusInvalidRecordAddress;
    }
  }
  return kStatusInvalidOperation;
}

// Locate, then take the record's lock and read it again under the lock.
int LocateAndLock(OpenFile& file, const Call& call, std::uint32_t offered, StoredRecord*& row) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (int status = file.store->FileLockStatus()) return status;
    bool fromReadAhead = false;
    if (int status = Locate(file, call, offered, true, row, fromReadAhead)) return status;
    if (int status = file.store->LockRecord(row->position)) return status;
    bool found = false;
    if (int status = file.store->Read(row->position, *row, found)) return status;
    if (found) return 0;
    file.store->UnlockRecord();  // deleted meanwhile: look again
  }
  return kStatusRecordLocked;
}

int Get(OpenFile& file, Call& call, bool locking) {
  std::uint32_t offered = call.dataLength;
  call.dataLength = 0;
  if (!ValidKey(file, call.keyNumber)) return kStatusInvalidKeyNumber;
  // A single record lock is given up when its holder moves on.
  file.store->UnlockRecord();
  StoredRecord* row = nullptr;
  bool fromReadAhead = false;
  int status = locking ? LocateAndLock(file, call, offered, row)
                       : Locate(file, call, offered, false, row, fromReadAhead);
  if (status == 0 && !SoundRecord(file.store->spec(), *row)) {
    // The position stays where it was, so every further step meets the
    // damaged record again rather than passing over it.
    status = kStatusIoError;
    file.ahead.rows.clear();
  }
  if (status != 0) {
    if (locking) file.store->UnlockRecord();
    return status;
  }
  status = ReturnRecord(file, call, offered, call.keyNumber, row->data);
  SetCurrent(file, call.keyNumber, *row, fromReadAhead);
  return status;
}

int GetPosition(OpenFile& file, Call& call) {
  std::uint32_t offered = call.dataLength;
  call.dataLength = 0;
  if (!file.current.valid || !file.current.exists) return kStatusInvalidPositioning;
  if (offered < 4) return kStatusDataBufferTooShort;
  auto position = static_cast<std::uint32_t>(file.current.record.position);
  for (int i = 0; i < 4; ++i) call.data[i] = static_cast<char>((position >> (8 * i)) & 0xFF);
  call.dataLength = 4;
  return 0;
}

int Stat(OpenFile& file, Call& call) {
  std::uint32_t offered = call.dataLength;
  call.dataLength = 0;
  std::int64_t count = 0;
  if (int status = file.store->Count(count)) return status;
  std::string statistics = file.store->spec().creation;
  WriteLe32(statistics, 6, static_cast<std::uint32_t>(count));
  std::uint32_t length = std::min<std::uint32_t>(offered, statistics.size());
  std::memcpy(call.data, statistics.data(), length);
  call.dataLength = length;
  return length < statistics.size() ? kStatusDataBufferTooShort : 0;
}

// Insert, Update and Delete.
int Write(OpenFile& file, Call& call) {
  const RecordSpec& spec = file.store->spec();
  if (call.operation != kOpDelete && call.dataLength < static_cast<std::uint32_t>(spec.recordLength)) {
    return kStatusDataBufferTooShort;
  }
  std::string record(call.data, call.operation == kOpDelete ? 0 : spec.recordLength);
  std::vector<std::string> keys;
  if (call.operation != kOpDelete) keys = CollatedKeys(spec, record);
  CurrentRecord& current = file.current;
  if (call.operation == kOpInsert) {
    if (!ValidKey(file, call.keyNumber)) return kStatusInvalidKeyNumber;
    if (int status = file.store->FileLockStatus()) return status;
    std::int64_t position = 0;
    if (int status = file.store->Insert(record, keys, position)) return status;
    ++*file.writes;
    StoredRecord inserted{position, record, std::move(keys)};
    SetCurrent(file, call.keyNumber, inserted, false);
    ReturnRecord(file, call, call.dataLength, call.keyNumber, record);
    return 0;
  }
  if (!current.valid || !current.exists) return kStatusInvalidPositioning;
  if (int status = file.store->RecordLockStatus(current.record.position)) return status;
  bool found = false;
  int status = call.operation == kOpUpdate
                   ? file.store->Update(current.record.position, record, keys, found)
                   : file.store->Delete(current.record.position, found);
  if (status != 0) return status;
  ++*file.writes;
  file.ahead.rows.clear();
  if (!found || call.operation == kOpDelete) {
    current.exists = false;
    file.store->UnlockRecord();
    return found ? 0 : kStatusInvalidPositioning;
  }
  current.record.data = record;
  current.record.keys = std::move(keys);
  current.record.onlyKey = -1;
  return ReturnRecord(file, call, call.dataLength, current.key, record);
}

int Open(Call& call) {
  std::string name = FileName(call);
  if (name.empty()) return kStatusInvalidFileName;
  if (FileOf(call.positionBlock) != nullptr) return kStatusInvalidOperation;
  auto file = std::make_unique<OpenFile>();
  if (int status = OpenRecordStorage(name, file->store)) return status;
  if (int status = file->store->FileLockStatus()) return status;
  if (call.keyNumber == kOpenExclusive) {
    if (int status = file->store->LockFile()) return status;
  }
  file->writes = WriteCounter(file->store->identity());
  static std::uint32_t handlesGiven = 0;
  std::uint32_t handle = ++handlesGiven;
  OpenFiles()[handle] = std::move(file);
  std::memset(call.positionBlock, 0, kPositionBlockLength);
  std::memcpy(call.positionBlock, kBlockMagic, sizeof kBlockMagic);
  std::memcpy(call.positionBlock + 4, &handle, sizeof handle);
  return 0;
}

int Create(Call& call) {
  std::string name = FileName(call);
  if (name.empty()) return kStatusInvalidFileName;
  RecordSpec spec;
  std::uint32_t length = std::min<std::uint32_t>(call.dataLength, kDataBufferLength);
  if (int status = ParseRecordSpec(std::string_view(call.data, length), spec)) return status;
  return CreateRecordStorage(name, spec, call.keyNumber != kCreateNoReplace);
}

bool IsGet(int operation) {
  return (operation >= kOpGetEqual && operation <= kOpGetLast) || operation == kOpGetDirect;
}

}  // namespace

std::int16_t BTRCALL(std::int16_t operation, char* positionBlock, char* dataBuffer,
                     std::uint32_t& dataLength, char* keyBuffer, std::uint8_t keyLength,
                     std::int8_t keyNumber) {
  Call call{operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber};
  // A failure's words belong to the call that failed.
  ClearStorageFailure();
  bool locking = false;
  if (call.operation >= kLockBias && IsGet(call.operation - kLockBias)) {
    call.operation -= kLockBias;
    locking = true;
  }
  switch (call.operation) {
    case kOpOpen: return static_cast<std::int16_t>(Open(call));
    case kOpCreate: return static_cast<std::int16_t>(Create(call));
    case kOpReset:
      ForgetLastFile();
      OpenFiles().clear();
      return 0;
  }
  OpenFile* file = FileOf(positionBlock);
  if (file == nullptr) return kStatusFileNotOpen;
  int status = kStatusInvalidOperation;
  switch (call.operation) {
    case kOpClose:
      ForgetLastFile();
      OpenFiles().erase(HandleOf(positionBlock));
      std::memset(positionBlock, 0, kPositionBlockLength);
      status = 0;
      break;
    case kOpInsert:
    case kOpUpdate:
    case kOpDelete: status = Write(*file, call); break;
    case kOpStat: status = Stat(*file, call); break;
    case kOpGetPosition: status = GetPosition(*file, call); break;
    case kOpUnlock: file->store->UnlockRecord(); status = 0; break;
    case kOpBeginTransaction: status = file->store->Transaction(TransactionStep::kBegin); break;
    case kOpEndTransaction: status = file->store->Transaction(TransactionStep::kCommit); break;
    case kOpAbortTransaction:
      status = file->store->Transaction(TransactionStep::kRollback);
      ++*file->writes;
      break;
    default:
      if (IsGet(call.operation)) status = Get(*file, call, locking);
  }
  return static_cast<std::int16_t>(status);
}
