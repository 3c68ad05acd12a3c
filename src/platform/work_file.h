// Work files and the safe ways to read, write and replace files.
//
// A work file is a file the program or its tools write in a work directory
// or beside a data file: vuzovara.tmp, vuzovara.txt, WinPush.tmp, Browse.tmp,
// ZEKCALC.TMP, the temporary copy of an INI file.  Several operators share
// one server and a work directory may be shared by a group, so anything can
// stand in a work file's place: a symbolic link to another operator's file,
// a directory, a FIFO, someone else's file.  A work file is therefore opened
// only when it is a regular file of the user running the program with no
// other name, never through a symbolic link, and is created afresh with
// permissions 0600.  In a group's work directory (platform/work_directory.h)
// a file of the directory's group counts as the user's for reading and
// replacing, and files are made with the group's permissions 0660.  What is
// refused or fails comes back as a FileError that names the file and the
// reason; nothing has been written then.
//
// How a work-file writer uses this:
//   - A file rewritten whole (ZEKCALC.TMP, the print file, vuzovara.txt):
//     ReplaceFile(path, bytes), or, when the bytes come piece by piece, a
//     FileReplacement: Begin, Write as often as needed, Commit.  The new copy
//     is written under a temporary name beside the file and renamed over it,
//     so readers see the old file or the new one, never a part; on any
//     failure (or when the program ends before Commit) the old file stays and
//     the temporary is removed.
//   - A file read and written in place (WinPush.tmp, Browse.tmp):
//     OpenWorkFile(path, mode, file), then file.ReadAt / file.WriteAt, and
//     RemoveWorkFile(path) when it is done with.
//   - A file only read (forms, language, help, INI files): ReadWholeFile;
//     symbolic links are followed there (an administrator's choice), but only
//     regular files are read.
//   - To tell the operator: the FileError's path and FileErrorReason(code),
//     in the session's language (the caller translates).
//
// All of it goes through host().files, so tests fail any call with
// FaultyFiles.  Paths are host paths (HostPath).
#ifndef PLATFORM_WORK_FILE_H_
#define PLATFORM_WORK_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class Files;

// Refusals of the work-file rules, beside the errno values.
constexpr int kRefusedSymbolicLink = -1;  // a symbolic link stands in the file's place
constexpr int kRefusedNotRegular = -2;    // a FIFO, device or socket stands there
constexpr int kRefusedOtherOwner = -3;    // the file belongs to another user
constexpr int kRefusedOtherNames = -4;    // the file has other names (hard links)

struct FileError {
  int code = 0;      // 0: no error; an errno value or one of the refusals above
  std::string path;  // the host path of the file concerned
  explicit operator bool() const { return code != 0; }
};

// The reason for a FileError's code as the operator reads it, in Catalan
// (code page 850); empty for a code without a text of its own, which is then
// told by its number.
std::string FileErrorReason(int code);

// An open file, closed when it goes.  Offsets count from 0.
class File {
 public:
  File() = default;
  File(Files& files, std::string path, int fd) : files_(&files), path_(std::move(path)), fd_(fd) {}
  ~File() { Close(); }
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Reads up to length bytes at offset into bytes: fewer only at the end of
  // the file.
  FileError ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const;
  // Reads the whole file.
  FileError ReadAll(std::string& bytes) const;
  // Writes all the bytes at offset.
  FileError WriteAt(std::int64_t offset, std::string_view bytes);
  FileError Size(std::int64_t& size) const;
  FileError Truncate(std::int64_t length);
  FileError Sync();
  FileError ChangeMode(int mode);
  // Closes the file; the error of the close, which may be the first news of
  // a failed write.  Closing a closed file does nothing.
  FileError Close();

 private:
  FileError Error(int code) const { return FileError{code, code != 0 ? path_ : std::string()}; }

  Files* files_ = nullptr;
  std::string path_;
  int fd_ = -1;
};

enum class WorkFileMode {
  kExisting,     // only a work file that is there already
  kOpenOrCreate, // the work file as it is, or a new empty one
  kCreateEmpty,  // a new empty work file, or the one there emptied
};

// Opens the work file at path for reading and writing, under the work-file
// rules.  On success file is open; a missing file with kExisting is ENOENT.
// In a group's work directory a file another member left there is removed
// and made anew (for kOpenOrCreate and kCreateEmpty): what is written in
// place is the user's own.
FileError OpenWorkFile(const std::string& path, WorkFileMode mode, File& file);

// Reads the work file at path whole, under the work-file rules (a file of
// another user, a link, a FIFO are refused).
FileError ReadWorkFile(const std::string& path, std::string& bytes);

// Removes the work file at path.  A missing file is no error; anything but a
// regular file of this user is refused and left where it is.
FileError RemoveWorkFile(const std::string& path);

// Reads the file at path that a FileReplacement is about to replace (an INI
// file rewritten): opened without following a symbolic link, and the file
// opened, not the name, checked under the rules for what may be replaced,
// so that nothing swapped in after a check is read; a file with other
// names too only in a private directory.  mode gets its
// permissions (no more than 0666), or -1 with no bytes when there is no
// file.
FileError ReadReplaceable(const std::string& path, std::string& bytes, int& mode);

// Reads the regular file at path without following a symbolic link there:
// a link, a FIFO, a device are refused.  Its owner does not matter.
FileError ReadWithoutLinks(const std::string& path, std::string& bytes);

// Reads the regular file at path, symbolic links followed.  A directory is
// EISDIR, anything else that is not a regular file is refused (a FIFO would
// never end), a file over 64 MiB is EFBIG.
FileError ReadWholeFile(const std::string& path, std::string& bytes);

// The rule for what may be replaced: nothing yet, or a regular file of this
// user (or, in a group's work directory, of the group).  A symbolic link, a
// directory or another user's file is refused.
FileError CheckReplaceable(const std::string& path);

// A new copy of a file, written under a temporary name in the file's
// directory and renamed over it by Commit.  While it is in progress the
// temporary is known to RemoveTemporaries.  Destroying it uncommitted
// abandons it.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts the copy of path: refused unless path may be replaced
  // (CheckReplaceable); the temporary is created with permissions mode, or
  // the group's 0660 in a group's work directory.
  FileError Begin(const std::string& path, int mode = 0600);
  // Appends bytes to the copy.  After a failure nothing more is written and
  // every later call reports that failure.
  FileError Write(std::string_view bytes);
  // Closes the copy and renames it over the file, after checking again that
  // the file may be replaced.  With durable, the copy and the rename reach
  // the disk before it returns.  On failure the file is as it was and the
  // temporary is gone.
  FileError Commit(bool durable = false);
  // Drops the copy: the temporary is removed, the file stays as it was.
  void Abandon();

  bool active() const { return file_.isOpen() || !temporary_.empty(); }
  const std::string& temporaryPath() const { return temporary_; }

 private:
  std::string path_;
  std::string temporary_;
  File file_;
  std::int64_t written_ = 0;
  FileError error_;
};

// Replaces the file at path with bytes in one step (a FileReplacement).
FileError ReplaceFile(const std::string& path, std::string_view bytes, int mode = 0600);

// Creates a new file in directory dir named with eight random digits and
// ".tmp", never one that exists, with permissions mode; path is its path.
// It is known to RemoveTemporaries until ForgetTemporary.
FileError CreateTemporary(const std::string& dir, int mode, File& file, std::string& path);
void ForgetTemporary(const std::string& path);

// Makes a work file that this run created, and removes when it is done with
// it, known to RemoveTemporaries until ForgetTemporary: an end that does not
// come back through its owner (a termination signal) removes it all the same.
void AddTemporary(const std::string& path);

// Removes every temporary still in progress: the orderly end of the program
// calls it, so that no half-made copy stays behind.
void RemoveTemporaries();

// Where a configuration file at path is to be written: path itself, or the
// file that a symbolic link there names when the link is this user's own
// (the rule the kernel applies in sticky directories; an administrator may
// link a session's files).  Another user's link, or one that names nothing,
// is refused.
FileError FollowOwnLink(const std::string& path, std::string& target);

// The permissions a new file shared with others gets: 0666 less the umask.
int NewFileMode();

// The directory of a host path ("." for a bare name).
std::string DirectoryOf(const std::string& path);

#endif  // PLATFORM_WORK_FILE_H_
