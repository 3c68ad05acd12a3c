// Suite paths are DOS-style texts in code page 850 ("DADES\TDespesa",
// "C:\ZEK\FORMS\EXPCODES.ZPN") built by plain concatenation.  HostPath turns
// one into a path of this host: "\" becomes "/", a leading drive ("C:") is
// dropped, the text becomes UTF-8, and each component that does not exist as
// written is looked up without regard to case in its directory, so that an
// installation copied from the old system keeps working.  A component that
// is not found keeps its name as written (a new file is created so).
#ifndef PLATFORM_PATHS_H_
#define PLATFORM_PATHS_H_

#include <string>

std::string HostPath(const std::string& suitePath);

// Whether two names are the same without regard to the case of ASCII
// letters (the way names are matched in an installation copied from the old
// system).
bool SameIgnoringCase(const std::string& a, const std::string& b);

// The absolute form of a host path however it is spelt: a relative path is
// taken from the current directory; doubled and trailing "/" and "."
// components go, and ".." takes away the component before it (by the text
// alone: links are not followed).  "/srv//zek/./DADES/" gives
// "/srv/zek/DADES"; the root is "/".
std::string NormalPath(const std::string& hostPath);

// Makes the host path the current directory: 0, or the errno value of the
// failure (the current directory is then unchanged).
int ChangeCurrentDirectory(const std::string& hostPath);

#endif  // PLATFORM_PATHS_H_
