#include "storage/installation_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "platform/directories.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "recordmanager/record_file_rules.h"

namespace {

// The root's directories that hold what the program reads (found without
// regard to case, as the program finds them), and the record files' one.
constexpr const char* kConfigurationDirectories[] = {"FORMS", "LOCALE", "ddf", "AJUDA"};
constexpr const char* kRecordDirectory = "DADES";

bool IsConfigurationDirectory(const std::string& name) {
  for (const char* known : kConfigurationDirectories) {
    if (SameIgnoringCase(name, known)) return true;
  }
  return false;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// What a path names once a link there is followed: 0, or the errno value.
int FollowedStatus(const std::string& path, struct stat& st) {
  Files& files = hostFiles();
  int fd = -1;
  int error = files.Open(path, O_PATH | O_CLOEXEC, 0, fd);
  if (error != 0) return error;
  error = files.Status(fd, st);
  files.Close(fd);
  return error;
}

// One look over an installation: who its administrator is, what was found,
// and which directories on the way were looked at already.
class Inspection {
 public:
  Inspection(uid_t administrator, std::vector<UnsafePlace>& found)
      : administrator_(administrator), administratorName_(UserName(administrator)), found_(found) {}

  void WayTo(const std::string& resolved);
  void Root(const std::string& root);
  void AdministratorsDirectory(const std::string& directory);
  void RecordDirectory(const std::string& directory);

 private:
  void Unsafe(const std::string& path, const std::string& problem, const std::string& remedy) {
    found_.push_back({path, problem, remedy});
  }
  bool Looked(const std::string& path, int error) {
    if (error != 0) {
      Unsafe(path, std::string("could not be looked at (") + std::strerror(error) + ")",
             "run the check as " + administratorName_ + " or root");
    }
    return error == 0;
  }
  bool Administrators(const struct stat& st) const {
    return st.st_uid == 0 || st.st_uid == administrator_;
  }
  void Owner(const std::string& path, const struct stat& st, const char* power) {
    if (Administrators(st)) return;
    Unsafe(path, "owned by " + UserName(st.st_uid) + ", who " + power,
           "chown " + administratorName_ + " " + path);
  }
  bool Status(const std::string& path, struct stat& st, bool follow);
  void AdministratorsEntry(const std::string& path);
  void RecordEntry(const std::string& path);

  uid_t administrator_;
  std::string administratorName_;
  std::vector<UnsafePlace>& found_;
  std::set<std::string> wayLooked_;
};

// The entry's status, a link's owner checked and, with follow, the link
// followed; false (and told) when it cannot be looked at.
bool Inspection::Status(const std::string& path, struct stat& st, bool follow) {
  if (!Looked(path, hostFiles().PathStatus(path, st))) return false;
  if (!S_ISLNK(st.st_mode) || !follow) return true;
  Owner(path, st, "can make the link name another file");
  return Looked(path, FollowedStatus(path, st));
}

// Every directory above resolved: another user who may rename its entries
// could put another installation in this one's place.
void Inspection::WayTo(const std::string& resolved) {
  for (std::string directory = Parent(resolved);; directory = Parent(directory)) {
    if (!wayLooked_.insert(directory).second) return;
    struct stat st {};
    if (Status(directory, st, false)) {
      Owner(directory, st, "can rename what it holds, the installation among it");
      if (SharedWithoutSticky(st)) {
        Unsafe(directory, "users other than its owner can rename what it holds, the installation among it",
               "chmod go-w " + directory + " (or chmod +t " + directory + ")");
      }
    }
    if (directory == "/") return;
  }
}

// A directory or file of the administrator's: nobody else owns or writes
// it, and it is nothing a read could hang on.
void Inspection::AdministratorsEntry(const std::string& path) {
  struct stat st {};
  if (!Status(path, st, true)) return;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    Unsafe(path, "not a regular file: the program reading it would wait", "rm " + path);
    return;
  }
  Owner(path, st, "can change it");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    Unsafe(path, "users other than its owner can change it", "chmod go-w " + path);
  }
}

void Inspection::AdministratorsDirectory(const std::string& directory) {
  AdministratorsEntry(directory);
  std::vector<std::string> names;
  if (!Looked(directory, DirectoryNames(directory, names))) return;
  for (const std::string& name : names) AdministratorsEntry(Join(directory, name));
}

// The root itself, its files, its configuration directories and the record
// files' directory; other directories belong to other programs.
void Inspection::Root(const std::string& root) {
  AdministratorsEntry(root);
  std::vector<std::string> names;
  if (!Looked(root, DirectoryNames(root, names))) return;
  for (const std::string& name : names) {
    const std::string path = Join(root, name);
    struct stat st {};
    if (IsConfigurationDirectory(name)) AdministratorsDirectory(path);
    else if (SameIgnoringCase(name, kRecordDirectory)) RecordDirectory(path);
    else if (FollowedStatus(path, st) != 0 || !S_ISDIR(st.st_mode)) AdministratorsEntry(path);
  }
}

// An entry beside the record files: only regular files (and directories,
// which the record manager never opens), none that everybody may write.
void Inspection::RecordEntry(const std::string& path) {
  struct stat st {};
  if (!Status(path, st, false)) return;
  if (S_ISLNK(st.st_mode)) {
    Unsafe(path, "a symbolic link beside the record files: the record manager refuses links",
           "rm " + path);
  } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    Unsafe(path, "a FIFO, device or socket beside the record files: the record manager refuses it",
           "rm " + path);
  } else if (S_ISREG(st.st_mode) && (st.st_mode & S_IWOTH) != 0) {
    Unsafe(path, "any user of the host can change it", "chmod o-w " + path);
  }
}

void Inspection::RecordDirectory(const std::string& directory) {
  struct stat st {};
  if (!Status(directory, st, true)) return;
  Owner(directory, st, "can replace the record files");
  if ((st.st_mode & S_IWOTH) != 0) {
    Unsafe(directory, "any user of the host can put files beside the record files",
           "chmod o-w " + directory);
  } else if (SharedWithoutSticky(st)) {
    Unsafe(directory,
           "its group can replace the record files and their companions, and no record file is "
           "created in it",
           "chmod +t " + directory);
  }
  std::vector<std::string> names;
  if (!Looked(directory, DirectoryNames(directory, names))) return;
  for (const std::string& name : names) RecordEntry(Join(directory, name));
}

}  // namespace

int CheckInstallation(const std::string& root, const std::string& programDir,
                      std::vector<UnsafePlace>& found) {
  found.clear();
  std::string resolved;
  if (const int error = ResolvedPath(root, resolved); error != 0) return error;
  struct stat st {};
  if (const int error = hostFiles().PathStatus(resolved, st); error != 0) return error;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  Inspection inspection(st.st_uid, found);
  inspection.WayTo(resolved);
  inspection.Root(resolved);
  if (programDir.empty()) return 0;
  std::string program;
  if (const int error = ResolvedPath(programDir, program); error != 0) {
    found.push_back({programDir, std::string("could not be looked at (") + std::strerror(error) + ")",
                     "name the program directory"});
    return 0;
  }
  inspection.WayTo(program);
  inspection.AdministratorsDirectory(program);
  return 0;
}
