#include "startup/translation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/paths.h"
#include "platform/work_file.h"
#include "startup/program.h"
#include "startup/session.h"
#include "startup/value_reader.h"

std::string dictionaryName;

namespace {

// Keys are hashed once each as the file is read, 16 bytes at a time in two
// lanes.  Every byte reaches the top bits of the hash, which choose the
// place in the table.
std::uint64_t Hash(std::string_view text) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
  constexpr std::uint64_t kEven = 0xC2B2AE3D27D4EB4FULL;
  const auto word = [&text](std::size_t at) {
    std::uint64_t value;
    std::memcpy(&value, text.data() + at, 8);
    return value;
  };
  std::uint64_t odd = text.size() * kOdd;
  std::uint64_t even = ~text.size() * kEven;
  if (text.size() < 8) {
    std::uint64_t value = 0;
    for (const char ch : text) value = value << 8 | static_cast<unsigned char>(ch);
    odd = (odd ^ value) * kOdd;
  } else if (text.size() <= 16) {
    odd = (odd ^ word(0)) * kOdd;
    even = (even ^ word(text.size() - 8)) * kEven;
  } else {
    std::size_t at = 0;
    for (; at + 16 < text.size(); at += 16) {
      odd = (odd ^ word(at)) * kOdd;
      even = (even ^ word(at + 8)) * kEven;
    }
    odd = (odd ^ word(text.size() - 16)) * kOdd;  // the last 16 bytes
    even = (even ^ word(text.size() - 8)) * kEven;
  }
  return (odd ^ even) * kOdd;
}

// A key of the language file: where it is in the file's bytes or, for the
// few keys that read longer than they stand, in the bytes kept beside them.
struct TextPlace {
  std::uint32_t offset = 0;  // from the end of the file's bytes: beside them
  std::uint32_t length = 0;
};

// An entry: its Catalan key, and where its translations begin in the file's
// bytes (Galician, Occitan, Spanish), read when the entry is looked up.
struct Entry {
  TextPlace key;
  std::uint32_t translations = 0;
};

// The language file as last read: its bytes, read once into a buffer of the
// file's size, and its entries as places in them, found through a hash table
// of the keys.  It is read again whenever the file on disk is another one or
// has changed, so that the results are those of reading it afresh on every
// call.
class LanguageFile {
 public:
  bool Matches(const std::string& hostPath, const struct stat& st) const {
    return path_ == hostPath && device_ == st.st_dev && inode_ == st.st_ino &&
           size_ == st.st_size && modified_.tv_sec == st.st_mtim.tv_sec &&
           modified_.tv_nsec == st.st_mtim.tv_nsec && changed_.tv_sec == st.st_ctim.tv_sec &&
           changed_.tv_nsec == st.st_ctim.tv_nsec;
  }

  // Reads the open file fd, found at hostPath with st: 0, or the error
  // number when it cannot be read, holding nothing.
  int Read(Files& files, int fd, const std::string& hostPath, const struct stat& st);

  // The entry whose key is text, the first in the file; nullptr when none.
  const Entry* Find(std::string_view text) const;
  // The entry's translation in position 0 (Galician), 1 (Occitan) or 2
  // (Spanish).
  std::string Translation(const Entry& entry, std::size_t position) const;

  std::string_view Text(TextPlace place) const {
    if (place.offset < length_) return {buffer_.get() + place.offset, place.length};
    return std::string_view(beside_).substr(place.offset - length_, place.length);
  }

 private:
  void Clear();
  TextPlace Keep(const RawText& text);
  TextPlace KeepRead(const RawText& text);
  void Index();
  ValueReader Reader(std::size_t from) const {
    return ValueReader(std::string_view(buffer_.get(), length_), ValueReader::Padded{}, from);
  }

  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = -1;
  timespec modified_{};
  timespec changed_{};
  // The file's bytes, read into a buffer of its size.
  std::unique_ptr<char[]> buffer_;
  std::size_t length_ = 0;
  std::string beside_;
  std::vector<Entry> entries_;
  // Open addressing, a power of two at least one and a half times the
  // number of entries: entry number + 1 (0 for a free place) and the low
  // bits of its key's hash, which spare most comparisons of keys.
  struct Place {
    std::uint32_t entry = 0;
    std::uint32_t hash = 0;
  };
  std::vector<Place> table_;
  int tableBits_ = 0;
};

// Keys are kept in 32-bit places, the file's and those beside it (at most
// twice the file); a larger file is not read.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

void LanguageFile::Clear() {
  path_.clear();
  size_ = -1;
  buffer_.reset();
  length_ = 0;
  beside_ = std::string();
  entries_ = std::vector<Entry>();
  table_ = std::vector<Place>();
}

int LanguageFile::Read(Files& files, int fd, const std::string& hostPath, const struct stat& st) {
  Clear();
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > kLargestFile) return EFBIG;
  // One byte more than the file, for the read that finds its end; a file
  // that grew meanwhile is read to its new end.  The reader's padding
  // follows.
  std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity + ValueReader::kPadding);
  for (;;) {
    if (length_ == capacity) {
      capacity *= 2;
      auto larger = std::make_unique_for_overwrite<char[]>(capacity + ValueReader::kPadding);
      std::memcpy(larger.get(), buffer_.get(), length_);
      buffer_ = std::move(larger);
    }
    std::size_t got = 0;
    int error = files.ReadAt(fd, static_cast<std::int64_t>(length_), buffer_.get() + length_,
                             capacity - length_, got);
    if (error == 0 && length_ + got > kLargestFile) error = EFBIG;
    if (error != 0) {
      Clear();
      return error;
    }
    if (got == 0) break;
    length_ += got;
  }

  // Ctrl+Z ends the file.  Entries are four texts each, counted by texts and
  // not by lines; a key that ends the file has no translations and is
  // dropped.
  length_ = std::min(length_, std::string_view(buffer_.get(), length_).find('\x1A'));
  std::memset(buffer_.get() + length_, '"', ValueReader::kPadding);
  ValueReader reader = Reader(0);
  entries_.reserve(length_ / 128);  // a guess that spares most regrowth
  RawText key;
  while (reader.ReadRawTexts(&key, 1) == 1 && !reader.AtEnd()) {
    entries_.push_back({Keep(key), static_cast<std::uint32_t>(reader.position())});
    reader.ReadRawTexts(nullptr, 3);
  }
  Index();

  path_ = hostPath;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  modified_ = st.st_mtim;
  changed_ = st.st_ctim;
  return 0;
}

// A text that reads as it stands is kept where it is.
[[gnu::always_inline]] inline TextPlace LanguageFile::Keep(const RawText& text) {
  if (!text.plain) return KeepRead(text);
  if (text.bytes.empty()) return {};
  return {static_cast<std::uint32_t>(text.bytes.data() - buffer_.get()),
          static_cast<std::uint32_t>(text.bytes.size())};
}

// An unquoted key with tabs reads shorter: it is written over its own
// bytes, which the reader has passed (the translations after it are
// untouched).  A quoted key whose line ends become CR LF reads longer: it is
// kept beside.
TextPlace LanguageFile::KeepRead(const RawText& text) {
  const auto offset = static_cast<std::uint32_t>(text.bytes.data() - buffer_.get());
  std::string read;
  text.AppendTo(read);
  if (!text.quoted) {
    read.copy(buffer_.get() + offset, read.size());
    return {offset, static_cast<std::uint32_t>(read.size())};
  }
  const TextPlace place{static_cast<std::uint32_t>(length_ + beside_.size()),
                        static_cast<std::uint32_t>(read.size())};
  beside_ += read;
  return place;
}

void LanguageFile::Index() {
  tableBits_ = 4;
  while ((std::size_t{1} << tableBits_) < entries_.size() + entries_.size() / 2) ++tableBits_;
  table_.assign(std::size_t{1} << tableBits_, Place{});
  const std::size_t mask = table_.size() - 1;
  for (std::size_t number = 0; number < entries_.size(); ++number) {
    const std::string_view key = Text(entries_[number].key);
    const std::uint64_t hash = Hash(key);
    for (std::size_t at = hash >> (64 - tableBits_);; at = (at + 1) & mask) {
      Place& place = table_[at];
      if (place.entry == 0) {
        place = {static_cast<std::uint32_t>(number + 1), static_cast<std::uint32_t>(hash)};
        break;
      }
      // The first entry of a key wins.
      if (place.hash == static_cast<std::uint32_t>(hash) &&
          Text(entries_[place.entry - 1].key) == key)
        break;
    }
  }
}

const Entry* LanguageFile::Find(std::string_view text) const {
  if (table_.empty()) return nullptr;
  const std::size_t mask = table_.size() - 1;
  const std::uint64_t hash = Hash(text);
  for (std::size_t at = hash >> (64 - tableBits_); table_[at].entry != 0; at = (at + 1) & mask) {
    const Place& place = table_[at];
    const Entry& entry = entries_[place.entry - 1];
    if (place.hash == static_cast<std::uint32_t>(hash) && Text(entry.key) == text) return &entry;
  }
  return nullptr;
}

std::string LanguageFile::Translation(const Entry& entry, std::size_t position) const {
  RawText texts[3];
  Reader(entry.translations).ReadRawTexts(texts, 3);
  std::string text;
  texts[position].AppendTo(text);
  return text;
}

// Why the language file, which exists, could not be read the last time.
FileError languageFileError;

// The language file, creating it empty when it is missing; nullptr when it
// can be neither created nor read (no LOCALE directory, for example).
const LanguageFile* CurrentLanguageFile() {
  static LanguageFile cache;
  const std::string path = HostPath(session.rootDir + "LOCALE\\" + dictionaryName + ".LNG");
  Files& files = hostFiles();
  int fd = -1;
  if (files.Open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666, fd) == 0)
    files.Close(fd);

  languageFileError = {};
  if (const int error = files.Open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, fd)) {
    if (error != ENOENT) languageFileError = {error, path};
    return nullptr;
  }
  File file(files, path, fd);
  struct stat st {};
  int error = files.Status(fd, st);
  if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISREG(st.st_mode)) error = kRefusedNotRegular;
  if (error == 0 && !cache.Matches(path, st)) error = cache.Read(files, fd, path, st);
  if (error != 0) {
    languageFileError = {error, path};
    return nullptr;
  }
  return &cache;
}

}  // namespace

const FileError& LanguageFileError() { return languageFileError; }

std::string Translate(const std::string& text) {
  const std::string_view language = std::string_view(session.language).substr(0, 3);
  if (language == "CAT") return text;
  if (dictionaryName.empty()) dictionaryName = programName;

  const LanguageFile* file = CurrentLanguageFile();
  const Entry* entry = file == nullptr ? nullptr : file->Find(text);
  if (entry == nullptr) return text;
  if (language == "GLG") return file->Translation(*entry, 0);
  if (language == "OCI") return file->Translation(*entry, 1);
  if (language == "SPA") return file->Translation(*entry, 2);
  return text;
}
