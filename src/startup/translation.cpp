#include "startup/translation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "startup/program.h"
#include "startup/session.h"
#include "startup/value_reader.h"

std::string dictionaryName;

namespace {

// A text of the language file: where it is in the file's bytes or, for the
// few texts that read longer than they stand, in the bytes kept beside them.
struct TextPlace {
  std::uint32_t offset = 0;  // from the end of the file's bytes: beside them
  std::uint32_t length = 0;
};

// The Catalan key, then Galician, Occitan, Spanish.
using Entry = std::array<TextPlace, 4>;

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

  // Reads the open file fd, found at hostPath with st; false, holding
  // nothing, when it cannot be read.
  bool Read(int fd, const std::string& hostPath, const struct stat& st);

  // The entry whose key is text, the first in the file; nullptr when none.
  const Entry* Find(std::string_view text) const;

  std::string_view Text(TextPlace place) const {
    if (place.offset < length_) return {buffer_.get() + place.offset, place.length};
    return std::string_view(beside_).substr(place.offset - length_, place.length);
  }

 private:
  void Clear();
  TextPlace Keep(RawText text);
  void Index();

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
  // Open addressing: entry number + 1, 0 for a free place; a power of two
  // at least twice the number of entries.
  std::vector<std::uint32_t> table_;
};

// Texts are kept in 32-bit places, the file's and those beside it (at most
// twice the file); a larger file is not read.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

// Keys are hashed once each as the file is read, 8 bytes at a time.
std::size_t Hash(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = text.size();
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  std::uint64_t word = 0;
  if (text.size() < 8) {
    for (const char ch : text) word = word << 8 | static_cast<unsigned char>(ch);
    mix(word);
  } else {
    std::size_t at = 0;
    for (; at + 8 < text.size(); at += 8) {
      std::memcpy(&word, text.data() + at, 8);
      mix(word);
    }
    std::memcpy(&word, text.data() + text.size() - 8, 8);  // the last 8 bytes
    mix(word);
  }
  return static_cast<std::size_t>(hash ^ hash >> 32);
}

void LanguageFile::Clear() {
  path_.clear();
  size_ = -1;
  buffer_.reset();
  length_ = 0;
  beside_ = std::string();
  entries_ = std::vector<Entry>();
  table_ = std::vector<std::uint32_t>();
}

bool LanguageFile::Read(int fd, const std::string& hostPath, const struct stat& st) {
  Clear();
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > kLargestFile) return false;
  // One byte more than the file, for the read that finds its end; a file
  // that grew meanwhile is read to its new end.
  std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
  for (;;) {
    if (length_ == capacity) {
      capacity *= 2;
      auto larger = std::make_unique_for_overwrite<char[]>(capacity);
      std::memcpy(larger.get(), buffer_.get(), length_);
      buffer_ = std::move(larger);
    }
    const ssize_t got = ::read(fd, buffer_.get() + length_, capacity - length_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || length_ + static_cast<std::size_t>(std::max<ssize_t>(got, 0)) > kLargestFile) {
      Clear();
      return false;
    }
    if (got == 0) break;
    length_ += static_cast<std::size_t>(got);
  }

  // Entries are four texts each, counted by texts and not by lines; a key
  // that ends the file has no translations and is dropped.
  ValueReader reader(std::string_view(buffer_.get(), length_));
  while (!reader.AtEnd()) {
    Entry entry;
    entry[0] = Keep(reader.ReadRawText());
    if (reader.AtEnd()) break;
    for (std::size_t i = 1; i < entry.size(); ++i) entry[i] = Keep(reader.ReadRawText());
    entries_.push_back(entry);
  }
  Index();

  path_ = hostPath;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  modified_ = st.st_mtim;
  changed_ = st.st_ctim;
  return true;
}

// A text that reads as it stands is kept where it is.  An unquoted text with
// tabs reads shorter: it is written over its own bytes, which the reader has
// passed.  A quoted text whose line ends become CR LF reads longer: it is
// kept beside.
TextPlace LanguageFile::Keep(RawText text) {
  if (text.bytes.empty()) return {};
  const auto offset = static_cast<std::uint32_t>(text.bytes.data() - buffer_.get());
  if (text.plain) return {offset, static_cast<std::uint32_t>(text.bytes.size())};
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
  std::size_t places = 16;
  while (places < 2 * entries_.size()) places *= 2;
  table_.assign(places, 0);
  const std::size_t mask = places - 1;
  for (std::size_t number = 0; number < entries_.size(); ++number) {
    const std::string_view key = Text(entries_[number][0]);
    for (std::size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
      if (table_[at] == 0) {
        table_[at] = static_cast<std::uint32_t>(number + 1);
        break;
      }
      if (Text(entries_[table_[at] - 1][0]) == key) break;  // the first entry of a key wins
    }
  }
}

const Entry* LanguageFile::Find(std::string_view text) const {
  if (table_.empty()) return nullptr;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t at = Hash(text) & mask; table_[at] != 0; at = (at + 1) & mask) {
    const Entry& entry = entries_[table_[at] - 1];
    if (Text(entry[0]) == text) return &entry;
  }
  return nullptr;
}

// The language file, creating it empty when it is missing; nullptr when it
// can be neither created nor read (no LOCALE directory, for example).
const LanguageFile* CurrentLanguageFile() {
  static LanguageFile cache;
  const std::string path = HostPath(session.rootDir + "LOCALE\\" + dictionaryName + ".LNG");
  const int created = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (created >= 0) ::close(created);

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  bool ready = ::fstat(fd, &st) == 0 && (cache.Matches(path, st) || cache.Read(fd, path, st));
  ::close(fd);
  return ready ? &cache : nullptr;
}

}  // namespace

std::string Translate(const std::string& text) {
  const std::string_view language = std::string_view(session.language).substr(0, 3);
  if (language == "CAT") return text;
  if (dictionaryName.empty()) dictionaryName = programName;

  const LanguageFile* file = CurrentLanguageFile();
  const Entry* entry = file == nullptr ? nullptr : file->Find(text);
  if (entry == nullptr) return text;
  if (language == "GLG") return std::string(file->Text((*entry)[1]));
  if (language == "OCI") return std::string(file->Text((*entry)[2]));
  if (language == "SPA") return std::string(file->Text((*entry)[3]));
  return text;
}
