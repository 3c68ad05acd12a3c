// The look-up list's line cache, Browse.tmp in the session's work directory:
// the lines a list has shown, so that it scrolls back and redraws without
// going back through its record file.  Entries follow one another in list
// order, each:
//
//   offset 0, 4 bytes: back-link, the position of the previous entry's first
//                      byte, 0 for the first entry
//   offset 4, 4 bytes: position of the record the line shows
//   offset 8, 2 bytes: length n of the line text
//   offset 10, n bytes: the line text, without trailing blanks
//
// Integers are signed little-endian; file positions count from 1, so the
// first entry starts at position 1.  Other programs of the suite read and
// write the same layout.
//
// One BrowseCache is one list's use of the file, from Create or OpenFound to
// CloseAndDelete (the destructor does the same; a Browse.tmp it created is
// also removed by the program's end, as after a termination signal).  The
// file is a work file (platform/work_file.h): only ever the user's own
// regular file, never reached through a symbolic link, created for its owner
// alone.  It grows only at its end.  A cache that was found (left by another program, or
// damaged) is read only as far as it holds whole, consistent entries:
// nothing outside the file is read, and a back-link that does not lead to
// the entry just before is taken as the start of the list.
#ifndef FORMS_BROWSE_CACHE_H_
#define FORMS_BROWSE_CACHE_H_

#include <cstdint>
#include <string>

#include "platform/work_file.h"

constexpr int kBrowseHeaderLength = 10;
// The longest line an entry can hold (its length field is 16 bits, signed).
constexpr std::size_t kBrowseLineLimit = 32767;

struct BrowseEntry {
  std::int32_t backLink = 0;
  std::int32_t recordPosition = 0;
  std::string line;
};

// The entry's bytes as the file holds them (the line cut to the limit).
std::string EncodeBrowseEntry(const BrowseEntry& entry);

class BrowseCache {
 public:
  BrowseCache() = default;
  ~BrowseCache() { CloseAndDelete(); }
  BrowseCache(const BrowseCache&) = delete;
  BrowseCache& operator=(const BrowseCache&) = delete;

  // Creates Browse.tmp empty, or empties the one there.  On failure (the
  // name held by a link or by anything but the user's own regular file, or
  // the file cannot be made) the cache is empty and takes no entries.
  FileError Create();

  // Opens the Browse.tmp that is there, as it is.  A missing file, or one
  // that is not a work file of this user, is an empty cache; nothing is
  // created.
  void OpenFound();

  // Closes the file and deletes it (only a file this cache opened).
  void CloseAndDelete();

  // The position just after the last entry the cache holds (1 when empty).
  std::int64_t end() const { return end_; }

  // Reads the entry at position.  False when no whole entry starts there;
  // the cache then ends at that position.
  bool Read(std::int64_t position, BrowseEntry& entry);

  // The entry's back-link when it leads to a whole entry that ends right
  // at position (where the entry starts); otherwise 0, the start of the
  // list.
  std::int32_t BackLink(std::int64_t position, const BrowseEntry& entry) const;

  // Writes the entry at the end.  On failure (or when the file would pass
  // the positions that 32 bits can hold: EFBIG) the cache takes no more
  // entries.
  FileError Append(const BrowseEntry& entry);

  // The first failure of the file since it was created or opened (a missing
  // file found is none), and whether it was a write; a damaged file's
  // content is no failure.
  const FileError& failure() const { return failure_; }
  bool failedWriting() const { return failedWriting_; }

 private:
  void Failed(const FileError& error, bool writing);

  File file_;
  std::int64_t end_ = 1;
  bool writable_ = false;
  FileError failure_;
  bool failedWriting_ = false;
};

#endif  // FORMS_BROWSE_CACHE_H_
