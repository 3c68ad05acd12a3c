// Where record files may live on a host that several users share.
//
// Beside a record file ("TDespesa.dat") the record manager keeps companions:
// its lock file ("-lock") and SQLite's journals ("-wal", "-shm" and, after a
// crash, "-journal").  All are opened only as regular files, never through
// a link.  A record file is created only in a directory where nobody but a
// file's owner can remove or replace it: a directory that users other than
// its owner may write needs the sticky bit (chmod +t, as /tmp has), or
// anybody who may write it could swap the file or its companions for their
// own.  The temporary a new file is written under gets a name nobody can
// guess, made with O_EXCL.
#ifndef RECORDMANAGER_RECORD_FILE_RULES_H_
#define RECORDMANAGER_RECORD_FILE_RULES_H_

#include <sys/stat.h>

#include <string>

// The companions' suffixes.
constexpr const char* kRecordFileCompanions[] = {"-lock", "-wal", "-shm", "-journal"};

// Whether users other than the directory's owner may write it while it
// lacks the sticky bit.
bool SharedWithoutSticky(const struct stat& directory);

// 0 when a record file may be created in the directory (a host path; links
// to it are followed, an administrator's choice), 90 when it is shared
// without the sticky bit, 2 when it cannot be looked at.
int CheckRecordDirectory(const std::string& directory);

#endif  // RECORDMANAGER_RECORD_FILE_RULES_H_
