#include "session/language_file.h"

#include <fcntl.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "session/value_reader.h"

// Processors of this family may have 32-byte compares, which read the
// language file faster; the program asks the processor when it runs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LANGUAGE_FILE_WIDE_COMPARES 1
#include <immintrin.h>
#endif

bool languageFileWideCompares = true;

namespace {

// Keys are hashed once each as the file is read.  Every byte reaches the top
// bits of the hash, which choose the place in the table.
constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kEven = 0xC2B2AE3D27D4EB4FULL;

// The reading with 32-byte compares hashes keys of 17 to 64 bytes, most of
// a language file's, from the bytes it loaded to find the key's end
// (MiddleHashWide), four words at a time: the key is taken as eight 8-byte
// words, zero after the key, each word is mixed with a number of its own and
// its two halves multiplied, and the products are summed.  MiddleHash gives
// the same hash for lookups and the file's other entries.
constexpr int kMiddleWords = 8;
alignas(32) constexpr std::uint64_t kWordMixes[kMiddleWords] = {
    0xF2A74DE452E6B438ULL, 0x6513270E269E0D37ULL, 0x0C5C7FD0A6A3A450ULL, 0xD23F0824128B2F33ULL,
    0x1818E811892F902BULL, 0x9531985D5D9DC9F8ULL, 0xE8E25D940ED90475ULL, 0x36F675CC81E74EF5ULL};
constexpr std::size_t kLongestMiddleKey = kMiddleWords * 8;

std::uint64_t MiddleHashOfSum(std::uint64_t sum, std::size_t length) {
  return (sum ^ length) * kOdd;
}

constexpr std::uint64_t MiddleProduct(std::uint64_t mixed) {
  return (mixed & 0xFFFFFFFF) * (mixed >> 32);
}

// The products of the zero words from each word on to the eighth, summed.
constexpr auto kZeroWordProducts = [] {
  std::array<std::uint64_t, kMiddleWords + 1> sums{};
  for (int number = kMiddleWords - 1; number >= 0; --number)
    sums[number] = sums[number + 1] + MiddleProduct(kWordMixes[number]);
  return sums;
}();

// The 8 bytes from `at` on, as the processor loads them.
inline std::uint64_t Word(const char* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

std::uint64_t MiddleHash(std::string_view text) {
  // The whole words, then the products of the zero words after them, of
  // which a last part of a word takes the place of the first.
  const std::size_t words = text.size() / 8;
  std::uint64_t sum = kZeroWordProducts[words];
  for (std::size_t number = 0; number < words; ++number)
    sum += MiddleProduct(Word(text.data() + number * 8) ^ kWordMixes[number]);
  if (const std::size_t rest = text.size() % 8) {
    // The last bytes, from the 8 that end the key, as the low bytes of a
    // word, the others zero: as a little-endian processor loads them.
    const std::uint64_t last = Word(text.data() + text.size() - 8) >> (64 - 8 * rest);
    sum += MiddleProduct(last ^ kWordMixes[words]) - MiddleProduct(kWordMixes[words]);
  }
  return MiddleHashOfSum(sum, text.size());
}

// Other keys, and every key of the other reading, are hashed 16 bytes at a
// time in two lanes.
[[gnu::always_inline]] inline std::uint64_t Hash(std::string_view text) {
  const auto word = [&text](std::size_t at) { return Word(text.data() + at); };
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

// Keys are kept in 32-bit places, the file's and those beside it (at most
// twice the file); a larger file is not read.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

// The language file as last read: its bytes and its entries, found through
// a hash table of their keys, and what the file was when it was read.
class LanguageFile {
 public:
  // ReadLanguageFile and FindTranslation, on this file.
  FileError Load(Files& files, const std::string& hostPath);
  bool Translation(std::string_view key, LanguageColumn column, std::string& text) const;

 private:
  // A key: where it is in the file's bytes or, for the few keys that read
  // longer than they stand, in the bytes kept beside them.
  struct TextPlace {
    std::uint32_t offset = 0;  // from the end of the file's bytes: beside them
    std::uint32_t length = 0;
  };
  // An entry: its Catalan key, where its translations begin in the file's
  // bytes (read when the entry is looked up), and the top bits of its key's
  // hash, which place it in the table and spare most comparisons of keys.
  struct Entry {
    TextPlace key;
    std::uint32_t translations = 0;  // never 0 for an entry: 0 marks a free place
    std::uint32_t hash = 0;
  };
  struct Free {
    void operator()(Entry* table) const { std::free(table); }
  };

  bool Matches(const std::string& hostPath, const struct stat& st) const;
  // Reads the open file fd, found at hostPath with st: 0, or the error
  // number when it cannot be read, holding nothing.
  int Read(Files& files, int fd, const std::string& hostPath, const struct stat& st);
  int ReadBytes(Files& files, int fd, const struct stat& st);
  void ReadEntries();
  void ReadEntriesWide();
  void EndAtCtrlZ(std::size_t from);
  void Clear();

  // While the file is read: an entry whose key stands quoted on one line,
  // read as it stands; and any other entry from pos on, giving where the
  // next one begins.
  [[gnu::always_inline]] void AddUsual(std::size_t keyOffset, std::size_t keyLength,
                                       std::size_t translations, std::uint64_t hash) {
    Add({static_cast<std::uint32_t>(keyOffset), static_cast<std::uint32_t>(keyLength)},
        static_cast<std::uint32_t>(translations), hash);
  }
  [[gnu::noinline]] std::size_t ReadOtherEntry(std::size_t pos);
  std::size_t ReadEntry(std::size_t pos);
  TextPlace Keep(const RawText& text);
  TextPlace KeepRead(const RawText& text);

  std::string_view Text(TextPlace place) const {
    if (place.offset < length_) return {buffer_.get() + place.offset, place.length};
    return std::string_view(beside_).substr(place.offset - length_, place.length);
  }
  ValueReader Reader(std::size_t from) const {
    return ValueReader(std::string_view(buffer_.get(), length_), ValueReader::Padded{}, from);
  }

  // The hash of a key, as this reading of the file gives it.
  std::uint64_t KeyHash(std::string_view key) const {
    return middleHashes_ && key.size() > 16 && key.size() <= kLongestMiddleKey ? MiddleHash(key)
                                                                                : Hash(key);
  }
  // Adds the entry of the key at place, its hash given, unless an entry of
  // the same key came before it.
  void Add(TextPlace key, std::uint32_t translations, std::uint64_t hash);
  Entry* FreePlace(std::size_t at, std::uint32_t hash, TextPlace key);
  // Out of line: the keys compared are seldom the same.
  [[gnu::noinline]] bool SameText(TextPlace one, TextPlace other) const {
    return Text(one) == Text(other);
  }
  const Entry* Find(std::string_view key) const;
  void Grow();
  // Makes the table 2^bits places, all free: false when there is no memory
  // for it.
  bool NewTable(int bits);

  // What the file was when it was read.
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = -1;
  timespec modified_{};
  timespec changed_{};
  // Whether the last Load read the file.
  bool loaded_ = false;
  // The file's bytes, read into a buffer of its size.
  std::unique_ptr<char[]> buffer_;
  std::size_t length_ = 0;
  std::string beside_;
  // The entries, by open addressing in a power of two of places kept at
  // least one and a half times their number; allocated zeroed, so that a
  // large table costs nothing to clear.
  std::unique_ptr<Entry[], Free> table_;
  int tableBits_ = 0;
  bool middleHashes_ = false;  // whether the keys of 17 to 64 bytes have MiddleHash
  int placeShift_ = 32;  // 32 - tableBits_: a hash shifted by it is its place
  std::size_t entries_ = 0;
  std::size_t room_ = 0;  // the entries the table takes before it grows
};

// The program's language file.
LanguageFile languageFile;

}  // namespace

FileError ReadLanguageFile(Files& files, const std::string& hostPath) {
  return languageFile.Load(files, hostPath);
}

bool FindTranslation(std::string_view key, LanguageColumn column, std::string& text) {
  return languageFile.Translation(key, column, text);
}

FileError LanguageFile::Load(Files& files, const std::string& hostPath) {
  loaded_ = false;
  int fd = -1;
  if (files.Open(hostPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666, fd) == 0)
    files.Close(fd);
  if (const int error = files.Open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, fd))
    return error == ENOENT ? FileError{} : FileError{error, hostPath};
  File file(files, hostPath, fd);
  struct stat st {};
  int error = files.Status(fd, st);
  if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISREG(st.st_mode)) error = kRefusedNotRegular;
  if (error == 0 && !Matches(hostPath, st)) error = Read(files, fd, hostPath, st);
  if (error != 0) return {error, hostPath};
  loaded_ = true;
  return {};
}

bool LanguageFile::Translation(std::string_view key, LanguageColumn column,
                               std::string& text) const {
  const Entry* entry = loaded_ ? Find(key) : nullptr;
  if (entry == nullptr) return false;
  RawText texts[3];
  Reader(entry->translations).ReadRawTexts(texts, 3);
  text.clear();
  texts[static_cast<int>(column)].AppendTo(text);
  return true;
}

bool LanguageFile::Matches(const std::string& hostPath, const struct stat& st) const {
  return path_ == hostPath && device_ == st.st_dev && inode_ == st.st_ino &&
         size_ == st.st_size && modified_.tv_sec == st.st_mtim.tv_sec &&
         modified_.tv_nsec == st.st_mtim.tv_nsec && changed_.tv_sec == st.st_ctim.tv_sec &&
         changed_.tv_nsec == st.st_ctim.tv_nsec;
}

void LanguageFile::Clear() {
  path_.clear();
  size_ = -1;
  buffer_.reset();
  length_ = 0;
  beside_ = std::string();
  table_.reset();
  tableBits_ = 0;
  middleHashes_ = false;
  placeShift_ = 32;
  entries_ = 0;
  room_ = 0;
}

#if LANGUAGE_FILE_WIDE_COMPARES
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi")
#endif
// The usual entry of a language file read 32 bytes at a time: compiled for
// processors with 32-byte compares, used when the program runs on one.
namespace {
namespace wide_compares {

unsigned Hits(__m256i hits) { return static_cast<unsigned>(_mm256_movemask_epi8(hits)); }

// 64 bytes as loaded.
struct Block {
  __m256i low;
  __m256i high;
};
Block Load(const char* at) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32))};
}

// Where a text of the usual entry stops among bytes: at a double quote, its
// closing one, or at a control character (below 32: line ends, tabs and
// Ctrl+Z among them), which the usual entry does not hold.  These 33 bytes
// are exactly those that, with bits 7 and 1 flipped, read as signed bytes
// below -95 (the control characters become -128 to -97, the quote -96).
struct StopTest {
  __m256i flip = _mm256_set1_epi8(static_cast<char>(0x82));
  __m256i below = _mm256_set1_epi8(-95);

  StopTest() {
    // Kept in registers for the whole reading: the compiler would
    // otherwise build them anew for every text.
    asm("" : "+x"(flip), "+x"(below));
  }
  unsigned Stops(__m256i bytes) const {
    return Hits(_mm256_cmpgt_epi8(below, _mm256_xor_si256(bytes, flip)));
  }
  // The stops among 64 bytes, a bit for each.
  std::uint64_t Stops(const Block& block) const {
    return std::uint64_t{Stops(block.low)} | std::uint64_t{Stops(block.high)} << 32;
  }
  std::uint64_t Stops(const char* at) const { return Stops(Load(at)); }
};

// The first stop from bytes[from] on.  The bytes are followed by double
// quotes, and a scan begins at most a few bytes past their end: a stop is
// found within the first 64 of them at the latest.  Texts longer than 64
// bytes are few: they are scanned on out of line.
[[gnu::noinline]] std::size_t FirstStopAfter64(const StopTest& test, const char* bytes,
                                               std::size_t from) {
  for (;; from += 64) {
    if (const std::uint64_t stops = test.Stops(bytes + from)) return from + _tzcnt_u64(stops);
  }
}
[[gnu::always_inline]] inline std::size_t FirstStop(const StopTest& test, const char* bytes,
                                                    std::size_t from) {
  const std::uint64_t stops = test.Stops(bytes + from);
  return stops != 0 ? from + _tzcnt_u64(stops) : FirstStopAfter64(test, bytes, from + 64);
}

// The products of MiddleHash for four words and their mixes.
__m256i MiddleProducts(__m256i words, const std::uint64_t* mixes) {
  const __m256i mixed =
      _mm256_xor_si256(words, _mm256_load_si256(reinterpret_cast<const __m256i*>(mixes)));
  return _mm256_mul_epu32(mixed, _mm256_srli_epi64(mixed, 32));
}

// 64 bytes of ones, then 64 of zeros: the 64 from 64 - length on keep the
// first length bytes of 64.
constexpr auto kFirstBytes = [] {
  std::array<unsigned char, 128> bytes{};
  for (std::size_t at = 0; at < 64; ++at) bytes[at] = 0xFF;
  return bytes;
}();

// MiddleHash of the key of `length` bytes, 17 to 64, that begins the block.
std::uint64_t MiddleHashWide(const Block& key, std::size_t length) {
  const Block keep = Load(reinterpret_cast<const char*>(kFirstBytes.data()) + 64 - length);
  const __m256i sums =
      _mm256_add_epi64(MiddleProducts(_mm256_and_si256(key.low, keep.low), kWordMixes),
                       MiddleProducts(_mm256_and_si256(key.high, keep.high), kWordMixes + 4));
  const __m128i two =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  const std::uint64_t sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(two)) +
                            static_cast<std::uint64_t>(_mm_extract_epi64(two, 1));
  return MiddleHashOfSum(sum, length);
}

// The three bytes from `at` on, as one number to compare with those that end
// a text of the usual entry: quote, comma, quote between two texts, and
// quote, CR, LF after the last.
std::uint32_t ThreeBytes(const char* at) {
  std::uint32_t bytes;
  std::memcpy(&bytes, at, 4);
  return bytes & 0xFFFFFF;  // this family of processors is little-endian
}
constexpr std::uint32_t kBetweenTexts = '"' | ',' << 8 | '"' << 16;
constexpr std::uint32_t kEntryEnd = '"' | '\r' << 8 | '\n' << 16;

// Passes from the closing quote `end` of a text followed by quote, comma,
// quote to the closing quote of the next: whether the bytes from it on are
// ending.
[[gnu::always_inline]] inline bool NextTextEnds(const StopTest& test, const char* bytes,
                                                std::size_t& end, std::uint32_t ending) {
  end = FirstStop(test, bytes, end + 3);
  return ThreeBytes(bytes + end) == ending;
}

}  // namespace wide_compares
}  // namespace

// Reads the entries of the file's padded bytes, not yet cut at Ctrl+Z.  The
// usual entry, on a line of its own: "key","t1","t2","t3" CR LF with no
// control character in its texts, is added here.  Each of its texts runs to
// the first stop after it, which must be its closing quote followed by the
// usual bytes: a Ctrl+Z within the entry makes it another one.  Any other
// entry is read as the value syntax reads it, from bytes cut at their first
// Ctrl+Z: that is looked for once, before the first such entry, from there
// on, as the usual entries before it hold none.
void LanguageFile::ReadEntriesWide() {
  using wide_compares::FirstStop;
  using wide_compares::kBetweenTexts;
  using wide_compares::kEntryEnd;
  using wide_compares::NextTextEnds;
  using wide_compares::ThreeBytes;
  const char* const bytes = buffer_.get();
  const wide_compares::StopTest test;
  bool cut = false;
  std::size_t pos = 0;
  while (pos < length_) {
    if (bytes[pos] == '"') {
      const wide_compares::Block first = wide_compares::Load(bytes + pos + 1);
      const std::uint64_t keyStops = test.Stops(first);
      std::size_t end = keyStops != 0 ? pos + 1 + _tzcnt_u64(keyStops)
                                      : FirstStop(test, bytes, pos + 65);
      const std::size_t keyEnd = end;  // then the closing quote of each translation
      if (ThreeBytes(bytes + end) == kBetweenTexts &&
          NextTextEnds(test, bytes, end, kBetweenTexts) &&
          NextTextEnds(test, bytes, end, kBetweenTexts) &&
          NextTextEnds(test, bytes, end, kEntryEnd)) {
        const std::size_t keyLength = keyEnd - pos - 1;
        AddUsual(pos + 1, keyLength, keyEnd + 2,
                 keyLength > 16 && keyLength <= kLongestMiddleKey
                     ? wide_compares::MiddleHashWide(first, keyLength)
                     : Hash(std::string_view(bytes + pos + 1, keyLength)));
        pos = end + 3;
        continue;
      }
    }
    if (!cut) {
      EndAtCtrlZ(pos);
      cut = true;
      if (pos >= length_) break;
    }
    pos = ReadOtherEntry(pos);
  }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif  // LANGUAGE_FILE_WIDE_COMPARES

int LanguageFile::Read(Files& files, int fd, const std::string& hostPath, const struct stat& st) {
  Clear();
  if (const int error = ReadBytes(files, fd, st)) {
    Clear();
    return error;
  }
  // Entries are four texts each, counted by texts and not by lines; a key
  // that ends the file has no translations and is dropped.  Ctrl+Z ends the
  // file: ReadEntries cuts the bytes at it.
  std::memset(buffer_.get() + length_, '"', ValueReader::kPadding);
  int bits = 4;  // a guess of the entries that spares most regrowth
  while ((std::size_t{1} << bits) < length_ / 128 + length_ / 256) ++bits;
  if (!NewTable(bits)) {
    Clear();
    return ENOMEM;
  }
  ReadEntries();

  path_ = hostPath;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  modified_ = st.st_mtim;
  changed_ = st.st_ctim;
  return 0;
}

// The file's bytes into the buffer: 0, or the error number.  One byte more
// than the file, for the read that finds its end; a file that grew
// meanwhile is read to its new end.  The reader's padding follows.
int LanguageFile::ReadBytes(Files& files, int fd, const struct stat& st) {
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > kLargestFile) return EFBIG;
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
    if (error != 0) return error;
    if (got == 0) return 0;
    length_ += got;
  }
}

void LanguageFile::ReadEntries() {
#if LANGUAGE_FILE_WIDE_COMPARES
  if (languageFileWideCompares && __builtin_cpu_supports("avx2") &&
      __builtin_cpu_supports("bmi")) {
    middleHashes_ = true;
    ReadEntriesWide();
    return;
  }
#endif
  EndAtCtrlZ(0);
  for (std::size_t pos = 0; pos < length_;) pos = ReadEntry(pos);
}

// Ctrl+Z ends the file: the bytes end at the first one from `from` on, none
// coming before it, and the padding follows them there.
void LanguageFile::EndAtCtrlZ(std::size_t from) {
  const std::size_t end = std::string_view(buffer_.get(), length_).find('\x1A', from);
  if (end == std::string_view::npos) return;
  length_ = end;
  std::memset(buffer_.get() + length_, '"', ValueReader::kPadding);
}

std::size_t LanguageFile::ReadOtherEntry(std::size_t pos) {
  return ReadEntry(pos);
}

// The entry from pos on, read as the value syntax reads it; where the next
// one begins, or the end of the bytes when there is none.
[[gnu::always_inline]] inline std::size_t LanguageFile::ReadEntry(std::size_t pos) {
  ValueReader reader = Reader(pos);
  RawText key;
  if (reader.ReadRawTexts(&key, 1) != 1 || reader.AtEnd()) return length_;
  const TextPlace place = Keep(key);
  Add(place, static_cast<std::uint32_t>(reader.position()), KeyHash(Text(place)));
  reader.ReadRawTexts(nullptr, 3);
  return reader.position();
}

// A text that reads as it stands is kept where it is.
[[gnu::always_inline]] inline LanguageFile::TextPlace LanguageFile::Keep(const RawText& text) {
  if (!text.plain) return KeepRead(text);
  if (text.bytes.empty()) return {};
  return {static_cast<std::uint32_t>(text.bytes.data() - buffer_.get()),
          static_cast<std::uint32_t>(text.bytes.size())};
}

// An unquoted key with tabs reads shorter: it is written over its own
// bytes, which the reader has passed (the translations after it are
// untouched).  A quoted key whose line ends become CR LF reads longer: it is
// kept beside.
LanguageFile::TextPlace LanguageFile::KeepRead(const RawText& text) {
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

[[gnu::always_inline]] inline void LanguageFile::Add(TextPlace key, std::uint32_t translations,
                                                   std::uint64_t keyHash) {
  if (entries_ == room_) Grow();
  const auto hash = static_cast<std::uint32_t>(keyHash >> 32);
  const std::size_t at = hash >> placeShift_;
  Entry* entry = &table_[at];
  if (entry->translations != 0 && (entry = FreePlace(at, hash, key)) == nullptr) return;
  *entry = {key, translations, hash};
  ++entries_;
}

// The free place for the key at place, whose own place at is taken, or
// nullptr when an entry of the same key is there: the first entry of a key
// wins.  Kept out of line, as most keys find their own place free.
[[gnu::noinline]] LanguageFile::Entry* LanguageFile::FreePlace(std::size_t at, std::uint32_t hash,
                                                              TextPlace key) {
  const std::size_t mask = (std::size_t{1} << tableBits_) - 1;
  for (;; at = (at + 1) & mask) {
    Entry& entry = table_[at];
    if (entry.translations == 0) return &entry;
    if (entry.hash == hash && SameText(entry.key, key)) return nullptr;
  }
}

bool LanguageFile::NewTable(int bits) {
  table_.reset(static_cast<Entry*>(std::calloc(std::size_t{1} << bits, sizeof(Entry))));
  if (table_ == nullptr) return false;
  tableBits_ = bits;
  placeShift_ = 32 - bits;
  room_ = (std::size_t{2} << bits) / 3;
  return true;
}

// Doubles the table, placing each entry again by its hash bits.
[[gnu::noinline, gnu::cold]] void LanguageFile::Grow() {
  const std::size_t places = std::size_t{1} << tableBits_;
  std::unique_ptr<Entry[], Free> old = std::move(table_);
  if (!NewTable(tableBits_ + 1)) throw std::bad_alloc();
  const std::size_t mask = places * 2 - 1;
  for (std::size_t number = 0; number < places; ++number) {
    const Entry& entry = old[number];
    if (entry.translations == 0) continue;
    std::size_t at = entry.hash >> placeShift_;
    while (table_[at].translations != 0) at = (at + 1) & mask;
    table_[at] = entry;
  }
}

const LanguageFile::Entry* LanguageFile::Find(std::string_view text) const {
  if (table_ == nullptr) return nullptr;
  const auto hash = static_cast<std::uint32_t>(KeyHash(text) >> 32);
  const std::size_t mask = (std::size_t{1} << tableBits_) - 1;
  for (std::size_t at = hash >> placeShift_; table_[at].translations != 0;
       at = (at + 1) & mask) {
    const Entry& entry = table_[at];
    if (entry.hash == hash && Text(entry.key) == text) return &entry;
  }
  return nullptr;
}
