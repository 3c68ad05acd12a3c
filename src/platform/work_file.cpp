#include "platform/work_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/work_directory.h"

namespace {

// No file the program reads whole is anywhere near this; a larger one is not
// one of the suite's files.
constexpr std::int64_t kMaxWholeFile = 64 * 1024 * 1024;
// Temporary names tried before the directory counts as unusable.
constexpr int kTemporaryNameTries = 100;
constexpr std::size_t kReadPiece = 64 * 1024;

// Flags of every open: no descriptor survives into a started program, no
// terminal becomes the controlling one, a FIFO never blocks the open.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// A work file of the user's alone.
constexpr int kPrivateMode = 0600;

// The temporaries in progress, for RemoveTemporaries.
std::vector<std::string>& Temporaries() {
  static std::vector<std::string> paths;
  return paths;
}

// Whether the file may be used as a work file of this user: its own, or in
// a group's work directory one of the group's (sharing).
int WorkFileRefusal(const struct stat& st, const DirectorySharing& sharing = {}) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISLNK(st.st_mode)) return kRefusedSymbolicLink;
  if (!S_ISREG(st.st_mode)) return kRefusedNotRegular;
  if (!OwnOrGroupFile(st, sharing)) return kRefusedOtherOwner;
  if (st.st_nlink != 1) return kRefusedOtherNames;
  return 0;
}

// The refusal of the file st describes, at path: a file of another user
// counts as the user's in a group's work directory when it is the group's.
// The directory is looked at for such a file only.
int RefusalAt(const std::string& path, const struct stat& st) {
  const int refusal = WorkFileRefusal(st);
  if (refusal != kRefusedOtherOwner) return refusal;
  DirectorySharing sharing;
  if (const int error = SharingOfDirectory(DirectoryOf(path), sharing)) return error;
  return WorkFileRefusal(st, sharing);
}

// Whether a file of the user's with other names too may be read at path
// for its replacement: in a private directory, where only the user makes
// names, yes (the copy replaces this name only); in a group's work
// directory no, as another member may have linked it there from a place of
// the user's own.  0, the refusal, or the error of looking.
int OtherNamesRefusal(const std::string& path) {
  DirectorySharing sharing;
  if (const int error = SharingOfDirectory(DirectoryOf(path), sharing)) return error;
  return sharing.group ? kRefusedOtherNames : 0;
}

// The permissions of a file to be made at path: the group's in a group's
// work directory, else privateMode.  0 or the error of looking.
int ModeAt(const std::string& path, int privateMode, int& mode) {
  DirectorySharing sharing;
  const int error = SharingOfDirectory(DirectoryOf(path), sharing);
  mode = NewWorkFileMode(sharing, privateMode);
  return error;
}

// An open with O_NOFOLLOW fails with ELOOP on a symbolic link.
int LinkRefusal(int error) { return error == ELOOP ? kRefusedSymbolicLink : error; }

// Opens an existing work file; ENOENT when there is none.
FileError OpenExisting(const std::string& path, File& file) {
  Files& files = hostFiles();
  int fd = -1;
  if (const int error = files.Open(path, O_RDWR | O_NOFOLLOW | kOpenFlags, 0, fd))
    return FileError{LinkRefusal(error), path};
  File opened(files, path, fd);
  struct stat st {};
  int error = files.Status(fd, st);
  if (error == 0) error = WorkFileRefusal(st);
  if (error != 0) return FileError{error, path};
  file = std::move(opened);
  return {};
}

FileError CreateNew(const std::string& path, int mode, File& file) {
  Files& files = hostFiles();
  int fd = -1;
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags;
  if (const int error = files.Open(path, flags, mode, fd))
    return FileError{LinkRefusal(error), path};
  file = File(files, path, fd);
  return {};
}

// Gives a file just made the permissions mode, which the umask may have
// narrowed.  On failure the file is closed and removed, or left for
// RemoveTemporaries when it cannot be removed now.
FileError GiveMode(File& file, const std::string& path, int mode) {
  if (mode == kPrivateMode) return {};
  FileError error = file.ChangeMode(mode);
  if (!error) return {};
  file.Close();
  const int removed = hostFiles().Remove(path);
  if (removed != 0 && removed != ENOENT) AddTemporary(path);
  return error;
}

// In a group's work directory a file written in place is the user's own:
// one another member left there is removed, for a new one to be made.
// ENOENT once it is gone; the refusal stands for anything else.
FileError ClearGroupMembersFile(const std::string& path, const FileError& refusal) {
  if (refusal.code != kRefusedOtherOwner) return refusal;
  struct stat st {};
  if (hostFiles().PathStatus(path, st) != 0 || RefusalAt(path, st) != 0) return refusal;
  const int error = hostFiles().Remove(path);
  return FileError{error == 0 ? ENOENT : error, path};
}

// Eight digits from the host clock's generator (the tools have none: their
// own then).
std::string RandomDigits() {
  static std::mt19937 engine{std::random_device{}()};
  const long number = host().clock != nullptr
                          ? hostClock().Random(100000000L)
                          : std::uniform_int_distribution<long>(0, 99999999)(engine);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08ld", number);
  return digits;
}

// Reads the regular file at path, opened with the extra flags.
FileError ReadRegularFile(const std::string& path, int flags, std::string& bytes) {
  bytes.clear();
  Files& files = hostFiles();
  int fd = -1;
  if (const int error = files.Open(path, O_RDONLY | flags | kOpenFlags, 0, fd))
    return {(flags & O_NOFOLLOW) != 0 ? LinkRefusal(error) : error, path};
  File file(files, path, fd);
  struct stat st {};
  int error = files.Status(fd, st);
  if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISREG(st.st_mode)) error = kRefusedNotRegular;
  if (error == 0 && st.st_size > kMaxWholeFile) error = EFBIG;
  if (error != 0) return {error, path};
  if (FileError failed = file.ReadAll(bytes)) return failed;
  return file.Close();
}

}  // namespace

std::string FileErrorReason(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      return "NO QUEDA ESPAI AL DISC";
    case EIO:
      return "ERROR D'ENTRADA O SORTIDA DEL DISC";
    case EACCES:
    case EPERM:
      return "PERM\xD6S DENEGAT";
    case EROFS:
      return "DISC NOM\x90S DE LECTURA";
    case ENOENT:
      return "NO EXISTEIX";
    case EISDIR:
      return "\x90S UN DIRECTORI";
    case ENOTDIR:
      return "EL CAM\xD6 NO \x90S UN DIRECTORI";
    case ENAMETOOLONG:
      return "NOM MASSA LLARG";
    case EMFILE:
    case ENFILE:
      return "MASSA FITXERS OBERTS";
    case EFBIG:
      return "FITXER MASSA GRAN";
    case EINVAL:
      return "NOM NO V\xB7LID";
    case ELOOP:
    case kRefusedSymbolicLink:
      return "\x90S UN ENLLA\x80 SIMB\xE3LIC";
    case kRefusedNotRegular:
      return "NO \x90S UN FITXER ORDINARI";
    case kRefusedOtherOwner:
      return "\x90S D'UN ALTRE USUARI";
    case kRefusedOtherNames:
      return "T\x90 ALTRES NOMS";
    case EWOULDBLOCK:
      return "L'USA UN ALTRE PROC\x90S";
    case ENOEXEC:
      return "NO \x90S UN PROGRAMA";
    default:
      return "";
  }
}

File::File(File&& other) noexcept
    : files_(other.files_), path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    files_ = other.files_;
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileError File::ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const {
  bytes.assign(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    std::size_t got = 0;
    if (const int error = files_->ReadAt(fd_, offset + static_cast<std::int64_t>(done),
                                         bytes.data() + done, length - done, got)) {
      bytes.clear();
      return Error(error);
    }
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return {};
}

FileError File::ReadAll(std::string& bytes) const {
  bytes.clear();
  std::string piece;
  for (;;) {
    if (FileError error = ReadAt(static_cast<std::int64_t>(bytes.size()), kReadPiece, piece)) {
      bytes.clear();
      return error;
    }
    bytes += piece;
    if (piece.size() < kReadPiece) return {};
    if (static_cast<std::int64_t>(bytes.size()) > kMaxWholeFile) {
      bytes.clear();
      return Error(EFBIG);
    }
  }
}

FileError File::WriteAt(std::int64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t wrote = 0;
    if (const int error = files_->WriteAt(fd_, offset + static_cast<std::int64_t>(done),
                                          bytes.data() + done, bytes.size() - done, wrote))
      return Error(error);
    done += wrote;
  }
  return {};
}

FileError File::Size(std::int64_t& size) const {
  struct stat st {};
  if (const int error = files_->Status(fd_, st)) return Error(error);
  size = st.st_size;
  return {};
}

FileError File::Truncate(std::int64_t length) { return Error(files_->Truncate(fd_, length)); }

FileError File::Sync() { return Error(files_->Sync(fd_)); }

FileError File::ChangeMode(int mode) { return Error(files_->ChangeMode(fd_, mode)); }

FileError File::Close() {
  if (fd_ < 0) return {};
  return Error(files_->Close(std::exchange(fd_, -1)));
}

FileError OpenWorkFile(const std::string& path, WorkFileMode mode, File& file) {
  FileError error = OpenExisting(path, file);
  if (mode != WorkFileMode::kExisting) error = ClearGroupMembersFile(path, error);
  if (error.code == ENOENT && mode != WorkFileMode::kExisting) {
    int made = kPrivateMode;
    error = FileError{ModeAt(path, kPrivateMode, made), path};
    if (!error) error = CreateNew(path, made, file);
    if (!error) error = GiveMode(file, path, made);
    // Another process made it in between: take it as it now is.
    if (error.code == EEXIST) error = OpenExisting(path, file);
  } else if (!error && mode == WorkFileMode::kCreateEmpty) {
    error = file.Truncate(0);
  }
  if (error) file.Close();
  return error;
}

FileError ReadWorkFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  Files& files = hostFiles();
  int fd = -1;
  if (const int error = files.Open(path, O_RDONLY | O_NOFOLLOW | kOpenFlags, 0, fd))
    return FileError{LinkRefusal(error), path};
  File file(files, path, fd);
  struct stat st {};
  int error = files.Status(fd, st);
  if (error == 0) error = RefusalAt(path, st);
  if (error != 0) return FileError{error, path};
  if (FileError failed = file.ReadAll(bytes)) return failed;
  return file.Close();
}

FileError ReadReplaceable(const std::string& path, std::string& bytes, int& mode) {
  bytes.clear();
  mode = -1;
  Files& files = hostFiles();
  int fd = -1;
  if (const int error = files.Open(path, O_RDONLY | O_NOFOLLOW | kOpenFlags, 0, fd))
    return error == ENOENT ? FileError{} : FileError{LinkRefusal(error), path};
  File file(files, path, fd);
  // The file opened is checked, not its name, which may have changed since.
  struct stat st {};
  int error = files.Status(fd, st);
  if (error == 0) error = RefusalAt(path, st);
  if (error == kRefusedOtherNames) error = OtherNamesRefusal(path);
  if (error == 0 && st.st_size > kMaxWholeFile) error = EFBIG;
  if (error != 0) return FileError{error, path};
  if (FileError failed = file.ReadAll(bytes)) return failed;
  mode = static_cast<int>(st.st_mode & 0666);
  return file.Close();
}

FileError RemoveWorkFile(const std::string& path) {
  Files& files = hostFiles();
  struct stat st {};
  if (const int error = files.PathStatus(path, st))
    return error == ENOENT ? FileError{} : FileError{error, path};
  // Another name of the file may go; it stays the other name's file.
  if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    const int error = files.Remove(path);
    return error == ENOENT ? FileError{} : FileError{error, path};
  }
  return FileError{WorkFileRefusal(st), path};
}

FileError ReadWithoutLinks(const std::string& path, std::string& bytes) {
  return ReadRegularFile(path, O_NOFOLLOW, bytes);
}

FileError ReadWholeFile(const std::string& path, std::string& bytes) {
  return ReadRegularFile(path, 0, bytes);
}

FileError CheckReplaceable(const std::string& path) {
  struct stat st {};
  const int error = hostFiles().PathStatus(path, st);
  if (error == ENOENT) return {};
  if (error != 0) return {error, path};
  const int refusal = RefusalAt(path, st);
  // The copy takes the file's name only: other names keep the old file.
  return FileError{refusal == kRefusedOtherNames ? 0 : refusal, path};
}

FileError FollowOwnLink(const std::string& path, std::string& target) {
  target = path;
  struct stat st {};
  if (hostFiles().PathStatus(path, st) != 0 || !S_ISLNK(st.st_mode)) return {};
  if (st.st_uid != ::geteuid()) return {kRefusedSymbolicLink, path};
  // What the link names is read from the link itself, and the link is
  // looked at again after: another link swapped in meanwhile is not
  // followed.
  std::string text(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  struct stat again {};
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size() ||
      hostFiles().PathStatus(path, again) != 0 || again.st_ino != st.st_ino ||
      again.st_dev != st.st_dev || again.st_uid != st.st_uid || !S_ISLNK(again.st_mode)) {
    return {kRefusedSymbolicLink, path};
  }
  text.resize(static_cast<std::size_t>(length));
  const std::string named = text[0] == '/' ? text : DirectoryOf(path) + "/" + text;
  char* real = ::realpath(named.c_str(), nullptr);
  if (real == nullptr) return {errno == ENOENT ? kRefusedSymbolicLink : errno, path};
  target = real;
  std::free(real);
  return {};
}

int NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~static_cast<int>(mask);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileError CreateTemporary(const std::string& dir, int mode, File& file, std::string& path) {
  FileError error;
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    path = dir + "/" + RandomDigits() + ".tmp";
    error = CreateNew(path, mode, file);
    if (error.code != EEXIST) break;
  }
  if (!error) error = GiveMode(file, path, mode);
  if (error) {
    path.clear();
    return error;
  }
  Temporaries().push_back(path);
  return {};
}

void AddTemporary(const std::string& path) { Temporaries().push_back(path); }

void ForgetTemporary(const std::string& path) {
  auto& paths = Temporaries();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

void RemoveTemporaries() {
  std::vector<std::string>& paths = Temporaries();
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [](const std::string& path) {
                               const int error = hostFiles().Remove(path);
                               return error == 0 || error == ENOENT;
                             }),
              paths.end());
}

FileError FileReplacement::Begin(const std::string& path, int mode) {
  Abandon();
  path_ = path;
  written_ = 0;
  error_ = CheckReplaceable(path);
  int copyMode = mode;
  if (!error_) error_ = FileError{ModeAt(path, mode, copyMode), path};
  if (!error_) error_ = CreateTemporary(DirectoryOf(path), copyMode, file_, temporary_);
  if (error_) {
    error_.path = path_;
    Abandon();
  }
  return error_;
}

FileError FileReplacement::Write(std::string_view bytes) {
  if (error_) return error_;
  if (!file_.isOpen()) return error_ = FileError{EBADF, path_};
  error_ = file_.WriteAt(written_, bytes);
  if (error_) {
    error_.path = path_;
    Abandon();
    return error_;
  }
  written_ += static_cast<std::int64_t>(bytes.size());
  return {};
}

FileError FileReplacement::Commit(bool durable) {
  if (!error_ && !file_.isOpen()) error_ = FileError{EBADF, path_};
  if (!error_ && durable) error_ = file_.Sync();
  if (!error_) error_ = file_.Close();
  // What stands at the name may have changed while the copy was written.
  if (!error_) error_ = CheckReplaceable(path_);
  if (!error_) error_ = FileError{hostFiles().Rename(temporary_, path_), path_};
  if (error_) {
    error_.path = path_;
    Abandon();
    return error_;
  }
  ForgetTemporary(temporary_);
  temporary_.clear();
  if (durable) {
    // The rename itself reaches the disk with the directory.
    int fd = -1;
    Files& files = hostFiles();
    if (files.Open(DirectoryOf(path_), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd) == 0) {
      files.Sync(fd);
      files.Close(fd);
    }
  }
  return {};
}

void FileReplacement::Abandon() {
  file_.Close();
  if (!temporary_.empty()) {
    // One that cannot be removed now is tried again at the end.
    const int error = hostFiles().Remove(temporary_);
    if (error == 0 || error == ENOENT) ForgetTemporary(temporary_);
    temporary_.clear();
  }
}

FileError ReplaceFile(const std::string& path, std::string_view bytes, int mode) {
  FileReplacement copy;
  if (FileError error = copy.Begin(path, mode)) return error;
  if (FileError error = copy.Write(bytes)) return error;
  return copy.Commit();
}
