// What the host tells about directories and the users who own files, for the
// tools that look over an installation (recutil check-installation): a
// directory's entries, a path with its links resolved, a user's name.  No
// state.
#ifndef PLATFORM_DIRECTORIES_H_
#define PLATFORM_DIRECTORIES_H_

#include <sys/types.h>

#include <string>
#include <vector>

// The names in the directory at hostPath, "." and ".." left out, sorted: 0,
// or the errno value of the failure (names is then empty).
int DirectoryNames(const std::string& hostPath, std::vector<std::string>& names);

// The absolute path hostPath names with every symbolic link on the way
// resolved: 0, or the errno value of the failure.
int ResolvedPath(const std::string& hostPath, std::string& resolved);

// The login name of the user uid, or "user <uid>" when the host knows none.
std::string UserName(uid_t uid);

#endif  // PLATFORM_DIRECTORIES_H_
