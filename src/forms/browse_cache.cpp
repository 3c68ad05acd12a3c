/*
 * Keeps the lines of a browse list in a work file of entries, each a little-endian header of a
 * 4-byte back link, a 4-byte record position and a 2-byte line length, followed by the line.
 * Positions are 1-based byte offsets and end_ is one past the last byte kept, so an empty cache
 * has end_ 1. Create starts an empty file for writing, OpenFound reopens one left earlier for
 * reading, Append adds entries at end_ and Read fetches them by position. The first error of any
 * of them is kept in failure_ until CloseAndDelete clears it.
 */
#include "forms/browse_cache.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/paths.h"
#include "session/session.h"

namespace {

// Positions are 32-bit in the file: nothing is kept beyond the last one.
constexpr std::int64_t kLastPosition = std::numeric_limits<std::int32_t>::max();

std::string CachePath() { return HostPath(session.workDir + "Browse.tmp"); }

// Writes size bytes, lowest first.
void PutLe(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes += static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

// Reads size bytes as little-endian: 0x34 then 0x12 gives 0x1234.
std::uint32_t GetLe(const std::string& bytes, std::size_t offset, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value * 256 + static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return value;
}

// The line length of the header in bytes (negative in a damaged file).
int HeaderLength(const std::string& header) {
  // Read as signed 16 bits, so a stored length of 0x8000 or more turns negative and Read rejects
  // the entry.
  return static_cast<std::int16_t>(GetLe(header, 8, 2));
}

}  // namespace

std::string EncodeBrowseEntry(const BrowseEntry& entry) {
  // The line is cut to kBrowseLineLimit, and the stored length is that of the cut line.
  const std::size_t length = std::min(entry.line.size(), kBrowseLineLimit);
  std::string bytes;
  bytes.reserve(kBrowseHeaderLength + length);
  PutLe(bytes, static_cast<std::uint32_t>(entry.backLink), 4);
  PutLe(bytes, static_cast<std::uint32_t>(entry.recordPosition), 4);
  PutLe(bytes, static_cast<std::uint32_t>(length), 2);
  bytes.append(entry.line, 0, length);
  return bytes;
}

void BrowseCache::Failed(const FileError& error, bool writing) {
  // Only the first error is kept; later ones do not replace it.
  if (failure_) return;
  failure_ = error;
  failedWriting_ = writing;
}

FileError BrowseCache::Create() {
  CloseAndDelete();
  // A file left by an earlier list is emptied; it becomes the owner's alone
  // as a new one is.
  FileError error = OpenWorkFile(CachePath(), WorkFileMode::kCreateEmpty, file_);
  if (!error) error = file_.ChangeMode(0600);
  if (error) {
    if (file_.isOpen()) CloseAndDelete();
    Failed(error, true);
  }
  writable_ = !error;
  // The list removes it when it closes; the program's end, when it does not.
  if (!error) AddTemporary(CachePath());
  return error;
}

void BrowseCache::OpenFound() {
  CloseAndDelete();
  std::int64_t size = 0;
  FileError error = OpenWorkFile(CachePath(), WorkFileMode::kExisting, file_);
  if (!error) error = file_.Size(size);
  if (error) {
    file_.Close();
    // A missing file is no failure: the cache is just empty.
    if (error.code != ENOENT) Failed(error, false);
    return;
  }
  // Positions past kLastPosition cannot be stored, so the usable size is capped there.
  end_ = 1 + std::min(size, kLastPosition);
}

void BrowseCache::CloseAndDelete() {
  if (file_.isOpen()) {
    file_.Close();
    RemoveWorkFile(CachePath());
    ForgetTemporary(CachePath());
  }
  // end_ and writable_ are reset even when no file was open.
  end_ = 1;
  writable_ = false;
  failure_ = FileError{};
}

bool BrowseCache::Read(std::int64_t position, BrowseEntry& entry) {
  std::string header;
  std::string line;
  FileError error;
  // Both header and line must lie wholly before end_; a short read or a negative length fails the
  // entry too.
  if (position >= 1 && position + kBrowseHeaderLength <= end_) {
    error = file_.ReadAt(position - 1, kBrowseHeaderLength, header);
    const int length = header.size() == kBrowseHeaderLength ? HeaderLength(header) : -1;
    if (length >= 0 && position + kBrowseHeaderLength + length <= end_) {
      error =
          file_.ReadAt(position - 1 + kBrowseHeaderLength, static_cast<std::size_t>(length), line);
      if (!error && line.size() == static_cast<std::size_t>(length)) {
        entry.backLink = static_cast<std::int32_t>(GetLe(header, 0, 4));
        entry.recordPosition = static_cast<std::int32_t>(GetLe(header, 4, 4));
        entry.line = std::move(line);
        return true;
      }
    }
  }
  if (error) Failed(error, false);
  // What follows cannot be trusted: the cache ends here.
  if (position >= 1 && position < end_) end_ = position;
  return false;
}

std::int32_t BrowseCache::BackLink(std::int64_t position, const BrowseEntry& entry) const {
  const std::int64_t back = entry.backLink;
  std::string header;
  if (!file_.isOpen() || back < 1 || back + kBrowseHeaderLength > position ||
      file_.ReadAt(back - 1, kBrowseHeaderLength, header) || header.size() != kBrowseHeaderLength)
    return 0;
  // The back link counts only when the entry it names ends exactly at position; otherwise 0 comes
  // back.
  return back + kBrowseHeaderLength + HeaderLength(header) == position ? entry.backLink : 0;
}

FileError BrowseCache::Append(const BrowseEntry& entry) {
  const std::string bytes = EncodeBrowseEntry(entry);
  FileError error;
  // Writing stays refused after any failure, or when no file was created for writing.
  if (!writable_)
    error = FileError{EBADF, CachePath()};
  else if (end_ - 1 + static_cast<std::int64_t>(bytes.size()) > kLastPosition)
    error = FileError{EFBIG, CachePath()};
  else
    error = file_.WriteAt(end_ - 1, bytes);
  if (error) {
    writable_ = false;
    Failed(error, true);
    return error;
  }
  // With end_ at 1, a 3-character line writes 13 bytes and end_ becomes 14.
  end_ += static_cast<std::int64_t>(bytes.size());
  return {};
}
