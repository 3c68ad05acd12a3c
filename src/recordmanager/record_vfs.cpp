#include "recordmanager/record_vfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host.h"
#include "platform/termination.h"

namespace {

constexpr const char* kVfsName = "expcodes-records";

// Flags of every file SQLite opens: no link followed, no wait for a FIFO's
// other end, no controlling terminal, nothing kept by a started program.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Where SQLite puts a descriptor it must keep off 0, 1 and 2.
constexpr const char* kNullDevice = "/dev/null";

// The test's hook; empty in the program.
RecordIoFaults faultHook;

// ---- the unix VFS's opens and closes, through the host's files ------------

int SafeOpen(const char* path, int flags, int mode) {
  Files& files = hostFiles();
  if (std::strcmp(path, kNullDevice) == 0 && (flags & O_ACCMODE) == O_RDONLY) {
    int fd = -1;
    const int error = files.Open(path, O_RDONLY | O_CLOEXEC, 0, fd);
    errno = error;
    return error == 0 ? fd : -1;
  }
  int fd = -1;
  int error = files.Open(path, flags | kOpenFlags, mode, fd);
  struct stat st {};
  if (error == 0) {
    error = files.Status(fd, st);
    if (error == 0 && !S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    if (error != 0) files.Close(fd);
  }
  errno = error;
  return error == 0 ? fd : -1;
}

int SafeClose(int fd) {
  const int error = hostFiles().Close(fd);
  errno = error;
  return error == 0 ? 0 : -1;
}

// The directory of a file, opened to sync it once a file was made there.
int OpenDirectory(const char* file, int* fd) {
  std::string directory = file;
  const std::size_t slash = directory.rfind('/');
  if (slash == std::string::npos) directory = ".";
  else directory.resize(slash == 0 ? 1 : slash);
  *fd = -1;
  const int error = hostFiles().Open(directory, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC, 0, *fd);
  return error == 0 ? SQLITE_OK : SQLITE_CANTOPEN;
}

// ---- files opened through the wrapper -------------------------------------

// One file SQLite opened: the wrapper's part, then the unix VFS's own file.
struct WrappedFile {
  sqlite3_file base;
  const char* path;  // valid until the file is closed; "" for a nameless one
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

WrappedFile* Wrapped(sqlite3_file* file) { return reinterpret_cast<WrappedFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Wrapped(file)->real(); }

sqlite3_vfs* UnixVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// The errno value the test's hook fails this call with, or 0.  Every read
// of a page asks, so the program's answer (no hook) is found inline.
int AskFaultHook(const char* call, const char* path) {
  const int error = faultHook(call, path);
  if (error != 0) errno = error;
  return error;
}

inline int Injected(const char* call, const char* path) {
  return faultHook ? AskFaultHook(call, path) : 0;
}

bool LockedElsewhere(int error) {
  return error == EAGAIN || error == EACCES || error == EBUSY || error == EINTR;
}

bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

int Read(sqlite3_file* file, void* bytes, int amount, sqlite3_int64 offset) {
  if (Injected("read", Wrapped(file)->path)) return SQLITE_IOERR_READ;
  return Real(file)->pMethods->xRead(Real(file), bytes, amount, offset);
}

int Write(sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset) {
  if (const int error = Injected("write", Wrapped(file)->path))
    return DiskFull(error) ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  return Real(file)->pMethods->xWrite(Real(file), bytes, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (Injected("truncate", Wrapped(file)->path)) return SQLITE_IOERR_TRUNCATE;
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (Injected("sync", Wrapped(file)->path)) return SQLITE_IOERR_FSYNC;
  return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (Injected("stat", Wrapped(file)->path)) return SQLITE_IOERR_FSTAT;
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
  if (const int error = Injected("lock", Wrapped(file)->path))
    return LockedElsewhere(error) ? SQLITE_BUSY : SQLITE_IOERR_LOCK;
  return Real(file)->pMethods->xLock(Real(file), level);
}

// Giving a lock up is not failed: the host never refuses it.
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }

int CheckReservedLock(sqlite3_file* file, int* reserved) {
  if (Injected("lock", Wrapped(file)->path)) return SQLITE_IOERR_CHECKRESERVEDLOCK;
  return Real(file)->pMethods->xCheckReservedLock(Real(file), reserved);
}

int FileControl(sqlite3_file* file, int op, void* argument) {
  return Real(file)->pMethods->xFileControl(Real(file), op, argument);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  if (const int error = Injected("map", Wrapped(file)->path))
    return DiskFull(error) ? SQLITE_IOERR_SHMSIZE : SQLITE_IOERR_SHMMAP;
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, memory);
}

int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
  if ((flags & SQLITE_SHM_LOCK) != 0) {
    if (const int error = Injected("lock", Wrapped(file)->path))
      return LockedElsewhere(error) ? SQLITE_BUSY : SQLITE_IOERR_SHMLOCK;
  }
  return Real(file)->pMethods->xShmLock(Real(file), offset, count, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, page);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

constexpr sqlite3_io_methods kWrappedMethods = {
    3,        Close,    Read,     Write,       Truncate,   Sync,
    FileSize, Lock,     Unlock,   CheckReservedLock,     FileControl,
    SectorSize,         DeviceCharacteristics, ShmMap,    ShmLock,
    ShmBarrier,         ShmUnmap, Fetch,       Unfetch,
};

// ---- the VFS ---------------------------------------------------------------

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  WrappedFile* wrapped = Wrapped(file);
  wrapped->base.pMethods = nullptr;
  wrapped->path = name != nullptr ? name : "";
  sqlite3_file* real = wrapped->real();
  const int result = UnixVfs(vfs)->xOpen(UnixVfs(vfs), name, real, flags, outFlags);
  // A file the unix VFS could not open has no methods, and nothing to close.
  if (real->pMethods != nullptr) wrapped->base.pMethods = &kWrappedMethods;
  return result;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDirectory) {
  if (const int error = Injected("remove", name))
    return error == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
  return UnixVfs(vfs)->xDelete(UnixVfs(vfs), name, syncDirectory);
}

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  if (Injected("stat", name)) return SQLITE_IOERR_ACCESS;
  return UnixVfs(vfs)->xAccess(UnixVfs(vfs), name, flags, result);
}

int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return UnixVfs(vfs)->xFullPathname(UnixVfs(vfs), name, size, out);
}

// SQLite's pauses between tries while another connection holds what it
// needs: on the host's clock, and none once the program is to end.
int Sleep(sqlite3_vfs*, int microseconds) {
  if (TerminationSignal() != 0) return 0;
  hostClock().PauseInCall((microseconds + 999) / 1000);
  return microseconds;
}

void UseSafeCalls(sqlite3_vfs* unix) {
  using Call = sqlite3_syscall_ptr;
  unix->xSetSystemCall(unix, "open", reinterpret_cast<Call>(SafeOpen));
  unix->xSetSystemCall(unix, "close", reinterpret_cast<Call>(SafeClose));
  unix->xSetSystemCall(unix, "openDirectory", reinterpret_cast<Call>(OpenDirectory));
}

sqlite3_vfs* Register() {
  sqlite3_initialize();
  sqlite3_vfs* unix = sqlite3_vfs_find(nullptr);
  if (unix == nullptr) return nullptr;
  UseSafeCalls(unix);
  static sqlite3_vfs vfs = *unix;
  vfs.szOsFile = static_cast<int>(sizeof(WrappedFile)) + unix->szOsFile;
  vfs.pNext = nullptr;
  vfs.zName = kVfsName;
  vfs.pAppData = unix;
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xSleep = Sleep;
  if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return nullptr;
  return &vfs;
}

}  // namespace

const char* RecordVfsName() {
  static sqlite3_vfs* vfs = Register();
  return vfs != nullptr ? vfs->zName : nullptr;
}

void SetRecordIoFaults(RecordIoFaults faults) { faultHook = std::move(faults); }
