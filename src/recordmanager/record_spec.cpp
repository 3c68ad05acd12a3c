/*
 * Reads, writes and checks a record file's creation specification, and turns records into key
 * values. The specification is a header holding the record length and key count, then one six-byte
 * entry per key segment, then a collating block when some segment needs it. MakeCreationSpec
 * writes this layout and ParseRecordSpec reads it back into a RecordSpec through ParseKey.
 * StoredKey and CopyStoredKey cut a key's segments out of a record. CollateKey turns that value
 * into the form that is compared byte by byte.
 */
#include "recordmanager/record_spec.h"

#include <algorithm>

#include "storage/btrcall.h"

namespace {

// Writes the low 16 bits of value at offset, low byte first; callers size the string first so that
// offset + 2 fits.
void WriteLe16(std::string& bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The largest key count ParseRecordSpec accepts.
constexpr int kMaxKeys = 24;

// Reads the segments of one key from offset on; returns 0 or a status.
int ParseKey(std::string_view bytes, std::size_t& offset, int recordLength, KeySpec& key) {
  // One segment per pass. A segment without kSegmentContinues ends the key. Bytes that run out in
  // the middle of a key are reported as a wrong number of keys.
  for (;;) {
    if (offset + kSegmentSpecLength > bytes.size()) return kStatusInvalidNumberOfKeys;
    KeySegment segment{ReadLe16(bytes, offset), ReadLe16(bytes, offset + 2),
                       ReadLe16(bytes, offset + 4)};
    offset += kSegmentSpecLength;
    // Positions count from 1. With recordLength 100, position 95 and length 6 end at byte 100 and
    // pass, but length 7 ends at 101 and fails.
    if (segment.position < 1 || segment.length < 1 ||
        segment.position + segment.length - 1 > recordLength) {
      return kStatusInvalidKeyPosition;
    }
    // The running total is checked after each segment, so an over-long key fails at the segment
    // that pushes it past kMaxKeyLength.
    key.length += segment.length;
    if (key.length > kMaxKeyLength) return kStatusInvalidKeyLength;
    // A duplicates flag on any one segment makes the whole key allow duplicates.
    if (segment.flags & kSegmentDuplicates) key.duplicates = true;
    key.segments.push_back(segment);
    if (!(segment.flags & kSegmentContinues)) return 0;
  }
}

// A binary segment never uses the table even when it has the alternate flag, which matches the
// branch order in CollateKey.
bool UsesCollatingTable(const RecordSpec& spec) {
  for (const KeySpec& key : spec.keys) {
    for (const KeySegment& segment : key.segments) {
      if (!(segment.flags & kSegmentBinary) && (segment.flags & kSegmentAlternate)) return true;
    }
  }
  return false;
}

}  // namespace

int ReadLe16(std::string_view bytes, std::size_t offset) {
  // A read past the end gives 0, which the range checks in ParseRecordSpec then reject.
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

void WriteLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  // Bytes that would fall past the end of the string are dropped.
  for (int i = 0; i < 4 && offset + i < bytes.size(); ++i) {
    bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::string MakeCreationSpec(int recordLength, const std::vector<KeySpec>& keys,
                             const std::string& collatingName, const std::string& collatingTable) {
  std::string spec(kSpecHeaderLength, '\0');
  WriteLe16(spec, 0, recordLength);
  WriteLe16(spec, 2, 4096);  // page size, kept for readers that show it
  WriteLe16(spec, 4, static_cast<int>(keys.size()));
  for (const KeySpec& key : keys) {
    for (std::size_t s = 0; s < key.segments.size(); ++s) {
      std::string segment(kSegmentSpecLength, '\0');
      // The key's duplicates flag is set on every segment, and kSegmentContinues on every segment
      // but the last, which is the chain ParseKey follows.
      int flags = key.segments[s].flags | (key.duplicates ? kSegmentDuplicates : 0);
      if (s + 1 < key.segments.size()) flags |= kSegmentContinues;
      WriteLe16(segment, 0, key.segments[s].position);
      WriteLe16(segment, 2, key.segments[s].length);
      WriteLe16(segment, 4, flags);
      spec += segment;
    }
  }
  // The block is one signature byte, a name padded with spaces to 8 bytes, then the table. That 1
  // + 8 is why ParseRecordSpec reads the table at offset + 9. The parser expects this block
  // whenever a non-binary segment has the alternate flag.
  if (!collatingTable.empty()) {
    spec += static_cast<char>(kCollatingSignature);
    std::string name = collatingName.substr(0, 8);
    spec += name + std::string(8 - name.size(), ' ');
    spec += collatingTable.substr(0, 256);
  }
  return spec;
}

int ParseRecordSpec(std::string_view bytes, RecordSpec& spec) {
  // Starts from an empty spec, so nothing from an earlier parse stays behind.
  spec = RecordSpec{};
  if (bytes.size() < kSpecHeaderLength) return kStatusInvalidRecordLength;
  spec.recordLength = ReadLe16(bytes, 0);
  if (spec.recordLength < 1 || spec.recordLength > kDataBufferLength) {
    return kStatusInvalidRecordLength;
  }
  int keyCount = ReadLe16(bytes, 4);
  if (keyCount < 1 || keyCount > kMaxKeys) return kStatusInvalidNumberOfKeys;
  std::size_t offset = kSpecHeaderLength;
  for (int k = 0; k < keyCount; ++k) {
    KeySpec key;
    if (int status = ParseKey(bytes, offset, spec.recordLength, key)) return status;
    spec.keys.push_back(std::move(key));
  }
  // The collating block is only read, and only required, when some segment uses it.
  if (UsesCollatingTable(spec)) {
    if (offset + kCollatingSequenceLength > bytes.size() ||
        static_cast<unsigned char>(bytes[offset]) != kCollatingSignature) {
      return kStatusInvalidCollatingSequence;
    }
    spec.collatingTable = std::string(bytes.substr(offset + 9, 256));
    offset += kCollatingSequenceLength;
  }
  // The saved copy covers exactly the bytes parsed, with trailing bytes left out. The 32-bit field
  // at offset 6 is zeroed.
  spec.creation = std::string(bytes.substr(0, offset));
  WriteLe32(spec.creation, 6, 0);
  return 0;
}

std::string StoredKey(const KeySpec& key, std::string_view record) {
  std::string value(static_cast<std::size_t>(key.length), '\0');
  CopyStoredKey(key, record, value.data());
  return value;
}

void CopyStoredKey(const KeySpec& key, std::string_view record, char* out) {
  for (const KeySegment& segment : key.segments) {
    // Segment positions count from 1, so position 1 is byte 0.
    const auto from = static_cast<std::size_t>(segment.position - 1);
    const auto length = static_cast<std::size_t>(segment.length);
    if (from + length <= record.size()) {  // the usual segment, inside the record
      // Byte by byte: keys are short, and a call to copy them costs more.
      for (std::size_t i = 0; i < length; ++i) *out++ = record[from + i];
      continue;
    }
    // A segment that runs past the record keeps the bytes it has and is padded with NULs. For
    // example, with a 10-byte record, position 9 and length 4, bytes 8 and 9 are copied and then 2
    // NULs are added. A segment that starts past the end becomes all NULs.
    std::string_view part = record.substr(std::min<std::size_t>(segment.position - 1, record.size()));
    part = part.substr(0, segment.length);
    out = std::copy(part.begin(), part.end(), out);
    out = std::fill_n(out, segment.length - part.size(), '\0');
  }
}

std::string CollateKey(const RecordSpec& spec, const KeySpec& key, std::string_view storedKey) {
  // A short stored value is padded with NULs and a long one is cut, so that each segment's range
  // lies inside value.
  std::string value(storedKey.substr(0, key.length));
  value.resize(key.length, '\0');
  std::size_t p = 0;
  for (const KeySegment& segment : key.segments) {
    auto begin = value.begin() + static_cast<std::ptrdiff_t>(p);
    auto end = begin + segment.length;
    // Reversing puts a segment's last byte first, so it weighs most in the byte-by-byte
    // comparison. An alternate segment with no table is left unchanged.
    if (segment.flags & kSegmentBinary) {
      std::reverse(begin, end);
    } else if ((segment.flags & kSegmentAlternate) && !spec.collatingTable.empty()) {
      for (auto it = begin; it != end; ++it) {
        *it = spec.collatingTable[static_cast<unsigned char>(*it)];
      }
    }
    p += segment.length;
  }
  return value;
}
