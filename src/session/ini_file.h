// The suite's INI-style configuration files ("Sessio.ini", "OrvoTerm.ini",
// "Orvo.ini"): look up one key, and set, replace or delete one key.  Files
// are named by suite paths (HostPath) and read and written as code page 850
// bytes, lines ending in CR LF (LF alone is read too).  Nothing is kept
// between calls.
#ifndef SESSION_INI_FILE_H_
#define SESSION_INI_FILE_H_

#include <string>

#include "platform/work_file.h"

// The value of the first entry named key in the first section named section;
// the empty text when the file cannot be opened or the section or key is
// missing.  Names compare without regard to case and outer spaces.
std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key);

// The same for an INI file of the work directory (Sessio.ini, OrvoTerm.ini),
// where other users of a shared directory may put things in its place: a
// symbolic link is followed only when it is the user's own, and only a
// regular file is read, so that no other file's contents come in under its
// name (to be written back into the directory by a rewrite).
std::string ReadWorkIniValue(const std::string& file, const std::string& section,
                             const std::string& key);

// Makes the file hold key=value in the section: every entry of that name in
// the section is replaced, or a new one is added; an empty value deletes the
// entries.  The file is replaced whole and at once by a new copy with its
// permissions: readers see the old file or the new one, never a part.  A
// symbolic link at file is followed only when it is this user's own, and a
// file of another user is never replaced.  Returns what went wrong (the file
// then stays as it was); the suite's callers may ignore it.
FileError WriteIniValue(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value);

#endif  // SESSION_INI_FILE_H_
