#include "storage/record_layer.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <iterator>
#include <vector>

#include "platform/host.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/work_file.h"
#include "recordmanager/record_storage.h"
#include "session/failure_report.h"
#include "session/session.h"
#include "storage/btrcall.h"

namespace {

constexpr int kSlotCount = 40;
constexpr int kOpenRetryMs = 3000;
constexpr int kLockPauseSpanMs = 10001;
// A field dictionary: the length of the file's creation specification, 16
// bits, then its bytes (record length, keys and their segments).
constexpr std::size_t kDictionaryHeaderLength = 2;

// How a file's reads lock, set by SetLockMode's letters D, A and B.
constexpr int kLockNone = 0;    // no lock requested
constexpr int kLockWait = 1;    // a record lock, and a conflict waited out
constexpr int kLockNoWait = 2;  // a record lock, and a conflict returned at once

// The longest wait for another workstation's lock, unless EXPCODES_LOCK_WAIT
// says otherwise (in seconds, within its bounds).
constexpr int kLockWaitLimitMs = 60000;
constexpr int kLockWaitMinSeconds = 1;
constexpr int kLockWaitMaxSeconds = 3600;

// The owner name sent with every Open, built at run time from its letters.
constexpr char kOwner1 = 'Z';
constexpr char kOwner2 = 'K';
constexpr char kOwner3 = 'R';
constexpr char kOwner4 = 'L';

struct RecordFile {
  std::int16_t fileNumber = 0;  // 0: the slot is free
  std::string hostName;         // the file opened, as a host path
  std::array<char, kPositionBlockLength> positionBlock{};
  std::string* recordArea = nullptr;
  std::int32_t recordLength = 0;
  int keyNumber = 0;
  std::string keyValue;
  int lockMode = kLockNone;
  // The file's statistics as first read (by the open): its record length, keys
  // and collating sequence stay what they are while it is open, so a key
  // look-up need not ask the record manager, which counts the records for
  // every Stat.  Empty until they have been read.
  std::string statistics;
};

// The table of open files, slots 1 to 40 (0 unused), and the lock-mode
// stack: 2-byte entries, slot number then saved lock mode.
std::array<RecordFile, kSlotCount + 1> slots;
std::string lockModeStack;

using DataBuffer = std::array<char, kDataBufferLength>;
using KeyBuffer = std::array<char, kKeyBufferLength>;

struct Messages {
  const char* language;
  const char* cannotOpen;
  const char* waiting;
  // The causes of an open failure: a missing file its dictionary did not
  // make, a file that cannot be read (or is damaged), the server, the status;
  // and why a missing file is not made in a directory others may write.
  const char* notCreated;
  const char* unreadable;
  const char* server;
  const char* status;
  const char* unsafeDirectory;
};

// Code page 850: 0xE3 is O grave, 0xD4 E grave, 0xB7 A grave, 0xB5 A acute,
// 0xA5 N tilde, 0xD6 I acute, 0x90 E acute.
constexpr Messages kMessages[] = {
    {"SPA", "NO SE PUEDE ACCEDER AL FICHERO ", "FICHERO BLOQUEADO. ESPERE UN MOMENTO.",
     "NO EXISTE Y NO SE HA PODIDO CREAR CON EL DICCIONARIO ",
     "NO SE PUEDE LEER O EST\xB5 DA\xA5" "ADO", "SERVIDOR ", "ESTADO ",
     "OTROS USUARIOS PUEDEN ESCRIBIR EN SU DIRECTORIO, QUE NO TIENE EL BIT STICKY (chmod +t)"},
    {"GLG", "NOM SE PODE ACEDER AO FICHEIRO ", "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO.",
     "NOM EXISTE E NOM SE PODE CRIAR CO DICIONARIO ", "NOM SE PODE LER OU EST\xB5 DANADO",
     "SERVIDOR ", "ESTADO ",
     "OUTROS USUARIOS PODEM ESCREVER NO SEU DIRECTORIO, QUE NOM TEM O BIT STICKY (chmod +t)"},
    {"OCI", "NON SE P\xE3T ACCEDIR ATH FICH\xD4R ", "FICH\xD4R BLOQUEJAT. ESPERATZ UN MOMENT.",
     "NON EXIST\xD6S E NON SE P\xE3T CREAR DAMB LO DICCIONARI ",
     "NON SE P\xE3T LEGIR O ES DAMATJAT", "SERVIDOR ", "ESTAT ",
     "D'AUTRES USUARIS P\xE3" "DON ESCRIURE DINS SON REPERT\xE3RI, QUE N'A PAS LO BIT STICKY "
     "(chmod +t)"},
    {"CAT", "NO ES POT ACCEDIR AL FITXER ", "FITXER BLOQUEJAT. ESPEREU UN MOMENT.",
     "NO EXISTEIX I NO S'HA POGUT CREAR AMB EL DICCIONARI ",
     "NO ES POT LLEGIR O EST\xB7 MALM\xD4S", "SERVIDOR ", "ESTAT ",
     "ALTRES USUARIS PODEN ESCRIURE AL SEU DIRECTORI, QUE NO T\x90 EL BIT STICKY (chmod +t)"},
};

const Messages& SessionMessages() {
  for (const Messages& messages : kMessages) {
    if (session.language == messages.language) return messages;
  }
  return kMessages[std::size(kMessages) - 1];
}

int Le16(const std::string& bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

int Call(int operation, RecordFile& file, DataBuffer& data, std::uint32_t& dataLength,
         KeyBuffer& key, std::size_t keyLength, int keyNumber) {
  return BTRCALL(static_cast<std::int16_t>(operation), file.positionBlock.data(), data.data(),
                 dataLength, key.data(), static_cast<std::uint8_t>(std::min<std::size_t>(keyLength, kMaxKeyLength)),
                 static_cast<std::int8_t>(keyNumber));
}

// Copies a record read into the caller's area, bounded by the record length,
// the length returned and the area itself.
void CopyToRecordArea(RecordFile& file, const DataBuffer& data, std::uint32_t returned) {
  if (file.recordArea == nullptr) return;
  std::size_t length = std::min<std::size_t>({static_cast<std::size_t>(std::max(file.recordLength, 0)),
                                              returned, file.recordArea->size(), data.size()});
  std::memcpy(file.recordArea->data(), data.data(), length);
}

// The key a call returned, up to its first NUL byte and no longer than the
// current key value, becomes the current key value.
void TakeReturnedKey(RecordFile& file, const KeyBuffer& key) {
  std::size_t length = std::min(strnlen(key.data(), key.size()), file.keyValue.size());
  file.keyValue.assign(key.data(), length);
}

// The file's statistics: the status of Stat, asked the first time only.
int ReadStatistics(RecordFile& file, std::string& statistics) {
  if (!file.statistics.empty()) {
    statistics = file.statistics;
    return 0;
  }
  DataBuffer data;
  data.fill(' ');
  std::uint32_t length = kDataBufferLength;
  KeyBuffer key;
  key.fill(' ');
  if (int status = Call(kOpStat, file, data, length, key, kMaxKeyLength, 0)) return status;
  statistics.assign(data.data(), std::min<std::size_t>(length, data.size()));
  file.statistics = statistics;
  return 0;
}

// The file's statistics; false when Stat fails.
bool Statistics(RecordFile& file, std::string& statistics) {
  return ReadStatistics(file, statistics) == 0;
}

struct Segment {
  int length;
  int flags;
};

// The segments of every key, in key order, from the statistics.
std::vector<std::vector<Segment>> KeySegments(const std::string& statistics) {
  std::vector<std::vector<Segment>> keys(static_cast<std::size_t>(Le16(statistics, 4)));
  std::size_t offset = kSpecHeaderLength;
  for (auto& segments : keys) {
    int flags = kSegmentContinues;
    while ((flags & kSegmentContinues) && offset + kSegmentSpecLength <= statistics.size()) {
      flags = Le16(statistics, offset + 4);
      segments.push_back({Le16(statistics, offset + 2), flags});
      offset += kSegmentSpecLength;
    }
  }
  return keys;
}

// The length of key keyNumber, the sum of its segments' lengths; 0 when the
// statistics define no such key.
int KeyLength(const std::string& statistics, int keyNumber) {
  std::vector<std::vector<Segment>> keys = KeySegments(statistics);
  if (keyNumber < 0 || keyNumber >= static_cast<int>(keys.size())) return 0;
  int length = 0;
  for (const Segment& segment : keys[keyNumber]) length += segment.length;
  return length;
}

void SplitName(const std::string& name, std::string& directory, std::string& base,
               std::string& extension) {
  std::size_t cut = name.find_last_of(":\\/");
  directory = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  std::string last = name.substr(directory.size());
  std::size_t dot = last.find('.');
  base = last.substr(0, dot);
  extension = dot == std::string::npos ? ".dat" : last.substr(dot);
}

std::string DictionaryPath(const std::string& base) {
  return HostPath(session.rootDir + "ddf\\" + base + ".xdf");
}

// Create from the dictionary <root>ddf\<base>.xdf, handed over unread: its
// first two bytes give the length of the creation specification that
// follows, and as much of it as the file holds goes to the record manager.
// A dictionary that cannot be read leaves the file missing (status 12), the
// reason in dictionaryError.
int CreateRecordFile(RecordFile& file, const std::string& base, const KeyBuffer& fileName,
                     int& dictionaryError) {
  std::string dictionary;
  dictionaryError = ReadWholeFile(DictionaryPath(base), dictionary).code;
  if (dictionaryError != 0) return kStatusFileNotFound;
  const std::size_t length = static_cast<std::size_t>(Le16(dictionary, 0));
  DataBuffer data;
  data.fill(' ');
  if (dictionary.size() > kDictionaryHeaderLength) {
    dictionary.copy(data.data(),
                    std::min({length, data.size(), dictionary.size() - kDictionaryHeaderLength}),
                    kDictionaryHeaderLength);
  }
  std::uint32_t dataLength = kDataBufferLength;
  KeyBuffer key = fileName;
  return Call(kOpCreate, file, data, dataLength, key, strnlen(key.data(), key.size()),
              kCreateNoReplace);
}

// What the storage said of the last call's failure, in the session's
// language where the program has the words: the server (and its own
// message), the system's reason, or what the record manager said.
std::string StorageCause(int status) {
  const Messages& messages = SessionMessages();
  const StorageFailure& failure = LastStorageFailure();
  if (status == kStatusUnsafeDirectory) return messages.unsafeDirectory;
  if (!failure.server.empty()) {
    return messages.server + Utf8ToCp850(failure.server) +
           (failure.text.empty() ? "" : ": " + Utf8ToCp850(failure.text));
  }
  if (failure.systemError != 0) return Reason(failure.systemError);
  std::string cause = status == kStatusIoError ? messages.unreadable : "";
  if (!failure.text.empty()) cause += (cause.empty() ? "" : ": ") + Utf8ToCp850(failure.text);
  return cause;
}

// Tells the operator, in the session's language, which file could not be
// opened (its host path), why, and the record manager's status:
// "NO ES POT ACCEDIR AL FITXER /srv/zek/DADES/TDespesa.dat (NO EXISTEIX I NO
// S'HA POGUT CREAR AMB EL DICCIONARI /srv/zek/ddf/TDespesa.xdf: NO EXISTEIX;
// ESTAT 12)".
void ReportOpenFailure(const std::string& hostName, int status, const std::string& base,
                       bool notCreated, int dictionaryError) {
  const Messages& messages = SessionMessages();
  std::string cause;
  if (notCreated) {
    cause = messages.notCreated + Utf8ToCp850(DictionaryPath(base));
    if (dictionaryError != 0) cause += ": " + Reason(dictionaryError);
  }
  const std::string storage = StorageCause(status);
  if (!storage.empty()) cause += std::string(cause.empty() ? "" : "; ") + storage;
  cause += std::string(cause.empty() ? "" : "; ") + messages.status + std::to_string(status);
  ReportFailure(messages.cannotOpen + Utf8ToCp850(hostName) + " (" + cause + ")");
}

// The operator's view of a wait for another workstation's lock.
std::function<void(const std::string&)> lockWaitShow;
std::function<void()> lockWaitHide;
std::function<bool(int)> lockWaitPause;
// Waits under way that show the message: the record layer's own and the
// record manager's, which may meet in one call; the message shows once.
int lockWaitsShown = 0;

void ShowLockWait() {
  if (lockWaitsShown++ == 0 && lockWaitShow) lockWaitShow(SessionMessages().waiting);
}

void EndLockWait() {
  if (lockWaitsShown > 0 && --lockWaitsShown == 0 && lockWaitHide) lockWaitHide();
}

// The pause between two attempts at a lock; false when the operator gave
// the wait up.  A termination signal ends the pause and the program.
bool PauseForLock(int milliseconds) {
  if (lockWaitPause) return !lockWaitPause(milliseconds);
  hostClock().Pause(milliseconds);
  return true;
}

// The operations that read a record, to which a locking read mode adds the
// lock request.
bool TakesLockRequest(int operation) {
  return (operation >= kOpGetEqual && operation <= kOpGetLast) ||
         operation == kOpBeginTransaction ||
         (operation >= kOpGetPosition && operation <= kOpStepNext) ||
         (operation >= kOpStepFirst && operation <= kOpStepPrevious);
}

// The key buffer beyond the key value: NUL bytes for Get Greater (or Equal),
// which then finds the first record after a shorter value, 0xFF bytes for
// Get Less (or Equal), spaces for the rest.  A lock request makes it spaces.
char KeyBufferFill(int operation) {
  if (operation == kOpGetGreater || operation == kOpGetGreaterOrEqual) return '\0';
  if (operation == kOpGetLess || operation == kOpGetLessOrEqual) return '\xFF';
  return ' ';
}

int LockingCall(RecordFile& file, int operation) {
  if (TakesLockRequest(operation) && file.lockMode != kLockNone) operation += kLockBias;
  int counter = 0;
  int waited = 0;
  int limit = -1;  // read when a wait begins: most calls never wait
  int status;
  for (;;) {
    if (counter == 1) ShowLockWait();
    // The buffers are filled only as far as the record manager reads them:
    // the data buffer not at all (a Get writes the record into it and reads
    // nothing from it; the data length offers room for one record), and the
    // key buffer not at all for Get Next and Get Previous, which go on from
    // the current record.  A listing makes one such call for every record it
    // prints.
    DataBuffer data;
    std::uint32_t dataLength =
        static_cast<std::uint32_t>(std::min<std::size_t>(std::max(file.recordLength, 0), data.size()));
    KeyBuffer key;
    std::size_t keyLength = std::min<std::size_t>(file.keyValue.size(), kMaxKeyLength);
    if (operation % kLockBias != kOpGetNext && operation % kLockBias != kOpGetPrevious) {
      key.fill(KeyBufferFill(operation));
      std::memcpy(key.data(), file.keyValue.data(), keyLength);
    }
    status = Call(operation, file, data, dataLength, key, keyLength, file.keyNumber);
    CopyToRecordArea(file, data, dataLength);
    // The key of the record read becomes the key value, which keeps its
    // length (copied over in place); a call that read none returns none.
    if (status == 0 || status == kStatusDataBufferTooShort) {
      file.keyValue.resize(keyLength);
      std::memcpy(file.keyValue.data(), key.data(), keyLength);
    }
    if ((status != kStatusRecordLocked && status != kStatusFileLocked) ||
        file.lockMode != kLockWait)
      break;
    // A wait that lasts too long, or that the operator gives up, returns
    // the lock's status.
    if (limit < 0) limit = LockWaitLimitMs();
    const int pause = 1 + static_cast<int>(hostClock().Random(kLockPauseSpanMs));
    const int step = std::min(pause, limit - waited);
    if (step <= 0 || !PauseForLock(step)) break;
    waited += step;
    counter = std::min(counter + 1, 2);
  }
  if (counter != 0) EndLockWait();
  return status;
}

}  // namespace

void SetLockWaitDisplay(std::function<void(const std::string&)> show, std::function<void()> hide,
                        std::function<bool(int)> pause) {
  lockWaitShow = std::move(show);
  lockWaitHide = std::move(hide);
  lockWaitPause = std::move(pause);
  lockWaitsShown = 0;
  // The record manager's waits for a server, or for another program that
  // holds an SQLite file, show the same message; a server's are given up
  // by the same key.
  StorageWaitHooks hooks;
  if (lockWaitShow || lockWaitPause) {
    hooks.begin = ShowLockWait;
    hooks.end = EndLockWait;
    hooks.abandon = [] { return lockWaitPause && lockWaitPause(0); };
  }
  SetStorageWaitHooks(std::move(hooks));
}

int LockWaitLimitMs() {
  const std::string text = host().environment ? host().environment->Get("EXPCODES_LOCK_WAIT") : "";
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 4) {
    return kLockWaitLimitMs;
  }
  const int seconds = std::stoi(text);
  return seconds < kLockWaitMinSeconds || seconds > kLockWaitMaxSeconds ? kLockWaitLimitMs
                                                                        : seconds * 1000;
}

int FindSlot(int fileNumber) {
  auto number = static_cast<std::int16_t>(fileNumber);
  // Most calls name the file of the call before: it is found without a scan.
  static int lastFound = 0;
  if (number != 0 && slots[lastFound].fileNumber == number) return lastFound;
  int freeSlot = 0;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    if (slots[slot].fileNumber == number) return lastFound = slot;
    if (slots[slot].fileNumber == 0) freeSlot = slot;
  }
  return -freeSlot;
}

// The open's outcome beyond its status: the file was missing and its
// dictionary did not make it (and why, when the dictionary was unreadable).
struct CreateOutcome {
  bool notCreated = false;
  int dictionaryError = 0;
};

// Opens the file named in fileName, creating it from its dictionary when it
// is missing; waits while another holds the file lock, for a bounded time.
// Returns the status.
int OpenOrCreate(RecordFile& file, const KeyBuffer& fileName, std::size_t nameLength,
                 const std::string& base, CreateOutcome& outcome) {
  bool createdElsewhere = false;
  bool waited = false;
  int waitedMs = 0;
  int status = 0;
  for (;;) {
    DataBuffer data{};
    std::string owner{kOwner1, kOwner2, kOwner3, kOwner4};
    std::memcpy(data.data(), owner.c_str(), owner.size() + 1);
    std::uint32_t dataLength = static_cast<std::uint32_t>(owner.size() + 1);
    KeyBuffer key = fileName;
    status = Call(kOpOpen, file, data, dataLength, key, nameLength, kOpenNormal);
    if (status == kStatusFileLocked) {
      if (!waited) ShowLockWait();
      waited = true;
      // The open fails with the lock's status once it has waited too long,
      // or the operator gave it up.
      const int pause = std::min(kOpenRetryMs, LockWaitLimitMs() - waitedMs);
      if (pause <= 0 || !PauseForLock(pause)) break;
      waitedMs += pause;
      continue;
    }
    if (status != kStatusFileNotFound) break;
    status = CreateRecordFile(file, base, fileName, outcome.dictionaryError);
    outcome.notCreated = status != 0 && status != kStatusFileExists;
    // Another workstation may have created it in the meantime: open again,
    // once.  A name that exists yet cannot be opened (a dangling link)
    // would otherwise make this loop for ever.
    if (status == kStatusFileExists && !createdElsewhere) {
      createdElsewhere = true;
      continue;
    }
    if (status != 0) break;
  }
  if (waited) EndLockWait();
  return status;
}

int OpenRecordFile(int fileNumber, const std::string& name, std::string& recordArea) {
  int slot = FindSlot(fileNumber);
  if (slot > 0) return kStatusFileAlreadyOpen;
  if (slot == 0) return kStatusNoFreeSlot;
  RecordFile& file = slots[-slot];
  file = RecordFile{};
  file.fileNumber = static_cast<std::int16_t>(fileNumber);
  file.recordArea = &recordArea;

  std::string directory, base, extension;
  SplitName(name, directory, base, extension);
  std::string hostName = HostPath(directory + base + extension);
  file.hostName = hostName;
  KeyBuffer fileName{};
  int status = kStatusInvalidFileName;
  CreateOutcome outcome;
  ClearStorageFailure();  // a name too long is sent nowhere: no earlier call's words
  if (hostName.size() < fileName.size()) {
    std::memcpy(fileName.data(), hostName.data(), hostName.size());
    status = OpenOrCreate(file, fileName, hostName.size(), base, outcome);
  }
  if (status != 0) {
    file = RecordFile{};
    ReportOpenFailure(hostName, status, base, outcome.notCreated, outcome.dictionaryError);
    return status;
  }
  int keyLength = 0;
  int recordLength = 0;
  KeyInfo(fileNumber, 0, keyLength, recordLength);
  file.keyValue.assign(static_cast<std::size_t>(keyLength), '\0');
  file.recordLength = recordLength;
  return 0;
}

std::string RecordFileName(int fileNumber) {
  const int slot = FindSlot(fileNumber);
  return slot > 0 ? slots[slot].hostName : std::string();
}

int ResetRecordManager() {
  RecordFile none;
  DataBuffer data{};
  std::uint32_t dataLength = 0;
  KeyBuffer key{};
  int status = Call(kOpReset, none, data, dataLength, key, 0, 0);
  if (status == 0) slots.fill(RecordFile{});
  return status;
}

int SetLockMode(int fileNumber, const std::string& letters) {
  int slot = FindSlot(fileNumber);
  if (slot <= 0) return kStatusFileNotOpen;
  RecordFile& file = slots[slot];
  for (char letter : letters) {
    switch (letter) {
      case 'D': case 'd': file.lockMode = kLockNone; break;
      case 'A': case 'a': file.lockMode = kLockWait; break;
      case 'B': case 'b': file.lockMode = kLockNoWait; break;
      case '+':
        lockModeStack += static_cast<char>(slot);
        lockModeStack += static_cast<char>(file.lockMode);
        break;
      case '-':
        for (std::size_t at = lockModeStack.size(); at >= 2; at -= 2) {
          if (lockModeStack[at - 2] == static_cast<char>(slot)) {
            file.lockMode = lockModeStack[at - 1];
            lockModeStack.erase(at - 2, 2);
            break;
          }
        }
        break;
      default: break;
    }
  }
  return 0;
}

int ReadByKey(int fileNumber, int keyNumber, std::string keyValue, int direction) {
  int slot = FindSlot(fileNumber);
  if (slot <= 0) return kStatusFileNotOpen;
  // A file whose statistics cannot be read (a lost connection, a locked
  // table) says why, rather than that it has no such key.
  std::string statistics;
  if (int status = ReadStatistics(slots[slot], statistics)) return status;
  const int keyLength = KeyLength(statistics, keyNumber);
  if (keyLength == 0) return kStatusKeyNotDefined;
  RecordFile& file = slots[slot];
  file.keyNumber = keyNumber;
  keyValue.resize(static_cast<std::size_t>(keyLength), '\0');
  file.keyValue = keyValue;
  int operation = direction == 0 ? kOpGetEqual : direction > 0 ? kOpGetGreaterOrEqual : kOpGetLessOrEqual;
  int status = LockingCall(file, operation);
  return status == kStatusDataBufferTooShort ? 0 : status;
}

int StepRecords(int fileNumber, int count) {
  int slot = FindSlot(fileNumber);
  if (slot <= 0) return kStatusFileNotOpen;
  RecordFile& file = slots[slot];
  int operation = count >= 0 ? kOpGetNext : kOpGetPrevious;
  int status = 0;
  long n = std::abs(static_cast<long>(count));
  KeyBuffer key;
  if (n > 1) key[0] = '\0';  // the skips start with an empty key
  while (n > 1 && status == 0) {
    // Records skipped over are not copied to the record area.
    DataBuffer data{};
    std::uint32_t dataLength = kDataBufferLength;
    status = Call(operation, file, data, dataLength, key, strnlen(key.data(), key.size()),
                  file.keyNumber);
    if (status == kStatusDataBufferTooShort) status = 0;
    if (status == 0) TakeReturnedKey(file, key);
    --n;
  }
  if (n == 0 || status != 0) return status;
  status = LockingCall(file, operation);
  return status == kStatusDataBufferTooShort ? 0 : status;
}

std::int32_t DirectAccess(int fileNumber, std::int32_t position) {
  int slot = FindSlot(fileNumber);
  if (slot <= 0) return 0;
  RecordFile& file = slots[slot];
  DataBuffer data;
  data.fill(' ');
  auto value = static_cast<std::uint32_t>(position);
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  std::uint32_t dataLength = kDataBufferLength;
  KeyBuffer key{};
  if (position == 0) {
    if (Call(kOpGetPosition, file, data, dataLength, key, 0, 0) != 0) return 0;
    std::uint32_t current = 0;
    for (int i = 3; i >= 0; --i) current = (current << 8) | static_cast<unsigned char>(data[i]);
    return static_cast<std::int32_t>(current);
  }
  int status = Call(kOpGetDirect, file, data, dataLength, key, 0, file.keyNumber);
  if (status == 0 || status == kStatusDataBufferTooShort) {
    TakeReturnedKey(file, key);
    CopyToRecordArea(file, data, dataLength);
  }
  return status == kStatusDataBufferTooShort ? 0 : status;
}

std::string CurrentKeyValue(int fileNumber) {
  int slot = FindSlot(fileNumber);
  if (slot <= 0) return {};
  return CollationForm(slots[slot].keyValue, fileNumber);
}

std::string CollationForm(const std::string& keyValue, int fileNumber) {
  int slot = FindSlot(fileNumber);
  std::string statistics;
  if (slot <= 0 || !Statistics(slots[slot], statistics)) return keyValue;
  std::vector<std::vector<Segment>> keys = KeySegments(statistics);
  std::size_t segmentCount = 0;
  for (const auto& segments : keys) segmentCount += segments.size();
  std::size_t table = kSpecHeaderLength + kSegmentSpecLength * segmentCount + 9;
  int current = slots[slot].keyNumber;
  if (current < 0 || current >= static_cast<int>(keys.size())) return keyValue;
  std::string value = keyValue;
  std::size_t p = 0;
  for (const Segment& segment : keys[current]) {
    std::size_t end = p + static_cast<std::size_t>(segment.length);
    if (segment.flags & kSegmentBinary) {
      if (value.size() < end) value.resize(end, '\0');
      std::reverse(value.begin() + static_cast<std::ptrdiff_t>(p), value.begin() + static_cast<std::ptrdiff_t>(end));
    } else if (segment.flags & kSegmentAlternate) {
      for (std::size_t i = p; i < std::min(end, value.size()); ++i) {
        std::size_t entry = table + static_cast<unsigned char>(value[i]);
        if (entry < statistics.size()) value[i] = statistics[entry];
      }
    }
    p = end;
  }
  return value;
}

void KeyInfo(int fileNumber, int keyNumber, int& keyLength, int& recordLength) {
  keyLength = 0;
  recordLength = 0;
  int slot = FindSlot(fileNumber);
  std::string statistics;
  if (slot <= 0 || !Statistics(slots[slot], statistics)) return;
  recordLength = Le16(statistics, 0);
  keyLength = KeyLength(statistics, keyNumber);
}

void ClearRecordLayer() {
  ResetRecordManager();
  slots.fill(RecordFile{});
  lockModeStack.clear();
}
