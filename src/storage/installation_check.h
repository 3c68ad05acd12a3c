// The look over a shared installation that `recutil check-installation`
// gives: what lets a user other than the installation's administrator change
// what the program reads, plant files beside the record files, or make the
// program hang.  The rules, which the README states for administrators:
//
// - the administrator is the owner of the installation's root (or root):
//   the directories on the way to the root, the root, its configuration
//   directories (FORMS, LOCALE, ddf, AJUDA), the files in them and in the
//   root, and the program directory with the spool are the administrator's,
//   and nobody else may write them (a directory on the way may be shared
//   when it has the sticky bit, as /tmp has);
// - the record files' directory (DADES) may be written by the operators'
//   group only with the sticky bit (else no record file is created there),
//   and never by everybody;
// - nothing in the record files' directory is a symbolic link, a FIFO or a
//   device (the record manager refuses them), and no file there may be
//   written by everybody;
// - no configuration file is a FIFO or a device (a read from it would wait).
//
// No state: every call looks at the files afresh, through the host.
#ifndef STORAGE_INSTALLATION_CHECK_H_
#define STORAGE_INSTALLATION_CHECK_H_

#include <string>
#include <vector>

// One thing found unsafe: the path, what is wrong with it, and the command
// that mends it.
struct UnsafePlace {
  std::string path;
  std::string problem;
  std::string remedy;
};

// Looks over the installation whose root is the host path root and, when
// programDir is not empty, the program directory: 0 with what is unsafe in
// found (empty when nothing is), or the errno value when root cannot be
// looked at (ENOTDIR when it is not a directory).
int CheckInstallation(const std::string& root, const std::string& programDir,
                      std::vector<UnsafePlace>& found);

#endif  // STORAGE_INSTALLATION_CHECK_H_
