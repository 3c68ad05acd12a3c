#include "platform/work_directory.h"

#include <unistd.h>

#include <vector>

#include "platform/host.h"

namespace {

constexpr int kGroupFileMode = 0660;

// Whether gid is the user's group or one of its supplementary groups.
bool UsersGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

}  // namespace

int SharingOfDirectory(const std::string& dir, DirectorySharing& sharing) {
  sharing = {};
  // "/." looks at the directory itself even when dir is a link to it.
  struct stat st {};
  if (const int error = hostFiles().PathStatus(dir + "/.", st)) return error;
  sharing.group = (st.st_mode & S_ISGID) != 0 && (st.st_mode & S_IWGRP) != 0 &&
                  (st.st_mode & S_IWOTH) == 0 && UsersGroup(st.st_gid);
  sharing.gid = sharing.group ? st.st_gid : 0;
  return 0;
}

int NewWorkFileMode(const DirectorySharing& sharing, int privateMode) {
  return sharing.group ? kGroupFileMode : privateMode;
}

bool OwnOrGroupFile(const struct stat& st, const DirectorySharing& sharing) {
  return st.st_uid == ::geteuid() || (sharing.group && st.st_gid == sharing.gid);
}
