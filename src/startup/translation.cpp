#include "startup/translation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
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
    const std::string_view from = place.offset < bytes_.size() ? bytes_ : beside_;
    const std::size_t offset = place.offset < bytes_.size() ? place.offset : place.offset - bytes_.size();
    return from.substr(offset, place.length);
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
  std::string bytes_;
  std::string beside_;
  std::vector<Entry> entries_;
  // Open addressing: entry number + 1, 0 for a free place; a power of two
  // at least twice the number of entries.
  std::vector<std::uint32_t> table_;
};

// Texts are kept in 32-bit places; a larger file is not read.
constexpr off_t kLargestFile = 0x7FFFFFFF;

std::size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

void LanguageFile::Clear() {
  path_.clear();
  size_ = -1;
  bytes_ = std::string();
  beside_ = std::string();
  entries_ = std::vector<Entry>();
  table_ = std::vector<std::uint32_t>();
}

bool LanguageFile::Read(int fd, const std::string& hostPath, const struct stat& st) {
  Clear();
  if (st.st_size > kLargestFile) return false;
  // One byte more than the file, for the read that finds its end; a file
  // that grew meanwhile is read to its new end.
  bytes_.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes_.size()) bytes_.resize(bytes_.size() * 2);
    const ssize_t read = ::read(fd, bytes_.data() + got, bytes_.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0 || got + static_cast<std::size_t>(std::max<ssize_t>(read, 0)) > kLargestFile) {
      Clear();
      return false;
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes_.resize(got);

  // Entries are four texts each, counted by texts and not by lines; a key
  // that ends the file has no translations and is dropped.
  ValueReader reader(bytes_);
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
  const auto offset = static_cast<std::size_t>(text.bytes.data() - bytes_.data());
  if (text.Plain()) return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(text.bytes.size())};
  std::string read;
  text.AppendTo(read);
  if (!text.quoted) {
    read.copy(bytes_.data() + offset, read.size());
    return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(read.size())};
  }
  const TextPlace place{static_cast<std::uint32_t>(bytes_.size() + beside_.size()),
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
