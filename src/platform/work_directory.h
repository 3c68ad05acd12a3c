// How a work directory is shared: by its user alone, or by a group of
// operators who use it in turn.
//
// A directory with the set-group-ID bit, writable by its group, not writable
// by others, and whose group is one of the user's, is a group's work
// directory (mode 2770, say, owned by root and the operators' group).  There
// every file the program makes gets the directory's group and permissions
// 0660, so that the next operator of the group can read and replace it; a
// regular file of another member (of the directory's group) may be read and
// replaced, but is never written in place: a file written in place is always
// the user's own, made anew.  Anything else in a work file's place (a
// symbolic link, a FIFO, a file of another group) is refused as in a private
// directory.  Without the sticky bit, as a group's work directory must be, the
// directory lets every member replace what another member left.
//
// Any other directory is private: files of the user's own only, made with
// permissions 0600.
#ifndef PLATFORM_WORK_DIRECTORY_H_
#define PLATFORM_WORK_DIRECTORY_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

struct DirectorySharing {
  bool group = false;  // a group's work directory
  gid_t gid = 0;       // its group
};

// The sharing of the directory dir (a host path): 0, or the error of
// looking at it.
int SharingOfDirectory(const std::string& dir, DirectorySharing& sharing);

// The permissions of a file the program makes in a directory so shared:
// 0660 in a group's directory, else privateMode.
int NewWorkFileMode(const DirectorySharing& sharing, int privateMode);

// Whether the file st describes belongs to the user, or in a group's
// directory to the directory's group.
bool OwnOrGroupFile(const struct stat& st, const DirectorySharing& sharing);

#endif  // PLATFORM_WORK_DIRECTORY_H_
