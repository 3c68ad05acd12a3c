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
// CloseAndDelete (the destructor does the same).  The file is created for
// its owner alone, never through a symbolic link, and grows only at its end.
// A cache that was found (left by another program, or damaged) is read only
// as far as it holds whole, consistent entries: nothing outside the file is
// read, and a back-link that does not lead to the entry just before is taken
// as the start of the list.
#ifndef FORMS_BROWSE_CACHE_H_
#define FORMS_BROWSE_CACHE_H_

#include <cstdint>
#include <string>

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

  // Creates Browse.tmp empty, replacing any earlier one (a link is replaced,
  // not followed).  False when it cannot be made: the cache is then empty
  // and takes no entries.
  bool Create();

  // Opens the Browse.tmp that is there, as it is.  A missing file, or one
  // that is a link, not a regular file or not the user's own, is an empty
  // cache; nothing is created.
  void OpenFound();

  // Closes the file and deletes it (only the file this cache opened, and
  // only while that name still holds it).
  void CloseAndDelete();

  // The position just after the last entry the cache holds (1 when empty).
  std::int64_t end() const { return end_; }

  // Reads the entry at position.  False when no whole entry starts there;
  // the cache then ends at that position.
  bool Read(std::int64_t position, BrowseEntry& entry);

  // The entry's back-link when it leads to a whole entry that ends right
  // at position (where the entry starts); otherwise 0, the start of the
  // list.
  std::int32_t BackLink(std::int64_t position, const BrowseEntry& entry);

  // Writes the entry at the end.  False when it cannot be written (or the
  // file would pass the positions that 32 bits can hold); the cache then
  // takes no more entries.
  bool Append(const BrowseEntry& entry);

 private:
  int fd_ = -1;
  std::int64_t end_ = 1;
  bool writable_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

#endif  // FORMS_BROWSE_CACHE_H_
