#include "recordmanager/record_file_rules.h"

#include <fcntl.h>

#include "platform/host.h"
#include "storage/btrcall.h"

bool SharedWithoutSticky(const struct stat& directory) {
  return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (directory.st_mode & S_ISVTX) == 0;
}

int CheckRecordDirectory(const std::string& directory) {
  Files& files = hostFiles();
  int fd = -1;
  // O_PATH: a directory that may be written but not read is looked at too.
  if (files.Open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, fd) != 0) return kStatusIoError;
  struct stat st {};
  const int error = files.Status(fd, st);
  files.Close(fd);
  if (error != 0) return kStatusIoError;
  return SharedWithoutSticky(st) ? kStatusUnsafeDirectory : 0;
}
