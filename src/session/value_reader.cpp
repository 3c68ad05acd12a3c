/*
 * Reads the numbers and texts of a definition file by moving one position, pos_, through the
 * bytes. FindAny finds the next stop byte, 16 at a time under SSE2, and the readers build on it.
 * ReadRawText finds where a text ends and whether it reads unchanged, and RawText::AppendTo then
 * drops tabs or makes line ends CR LF. ReadNumber hands its span to NumberValue. EndValue and
 * SkipLineEnd consume the separator, so pos_ rests where the next value begins.
 */
#include "session/value_reader.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsLineEnd(char ch) { return ch == '\r' || ch == '\n'; }

// The first byte of data from from up to to that is one of kStops, or to.
// A language file has tens of thousands of texts, so where the processor
// can, 16 bytes are compared at once.
template <char... kStops>
std::size_t FindAny(std::string_view data, std::size_t from, std::size_t to) {
#if defined(__SSE2__)
  // Gives a 16-bit mask with bit i set when byte at + i equals any of kStops; the fold ORs one
  // compare per stop.
  const auto hits = [&data](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + at));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(kStops)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  for (; from + 16 <= to; from += 16) {
    if (const unsigned mask = hits(from))
      return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  // Fewer than 16 bytes remain. For example, from = 20 and to = 25 loads bytes 9..24 and shifts
  // right by 11, so bit 0 is byte 20 and earlier bytes never count.
  if (from < to && to >= 16) {
    // The last bytes, as the end of the block that ends with them.
    const unsigned mask = hits(to - 16) >> (16 - (to - from));
    return mask != 0 ? from + static_cast<std::size_t>(__builtin_ctz(mask)) : to;
  }
#endif
  // Without SSE2, or when the bytes hold fewer than 16 in all, each byte is tested in turn.
  for (; from < to; ++from) {
    if (((data[from] == kStops) || ...)) return from;
  }
  return to;
}

// Whether every line end in text is a CR LF pair.
bool LineEndsArePairs(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') return false;
    // The ++at steps over the LF of a pair, so the next pass does not take it for a lone LF.
    if (text[at] == '\r' && (at + 1 == text.size() || text[++at] != '\n')) return false;
  }
  return true;
}

}  // namespace

void RawText::AppendTo(std::string& out) const {
  if (plain) {
    out += bytes;
    return;
  }
  // Unquoted texts lose their tabs; quoted ones turn each CR, LF or CR LF into one CR LF.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char ch = bytes[at];
    if (!quoted) {
      if (ch != '\t') out += ch;
    } else if (IsLineEnd(ch)) {
      out += "\r\n";
      if (ch == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
    } else {
      out += ch;
    }
  }
}

// With no code 26, find gives npos and substr keeps every byte.
ValueReader::ValueReader(std::string_view bytes) : data_(bytes.substr(0, bytes.find('\x1A'))) {}

std::size_t ValueReader::LineEnd() const { return FindAny<'\r', '\n'>(data_, pos_, data_.size()); }

void ValueReader::SkipSpaces() {
  while (!AtEnd() && data_[pos_] == ' ') ++pos_;
}

void ValueReader::SkipLineEnd() {
  // The caller must have pos_ on a CR or LF, not at the end.
  if (data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
}

void ValueReader::EndValue() {
  while (!AtEnd() && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
  if (AtEnd()) return;
  if (data_[pos_] == ',') {
    ++pos_;
  } else if (IsLineEnd(data_[pos_])) {
    SkipLineEnd();
  }
}

RawText ValueReader::ReadRawText() {
  const std::string_view data = data_;
  std::size_t pos = pos_;
  while (pos < data.size() && data[pos] == ' ') ++pos;
  RawText text;
  if (pos < data.size() && data[pos] == '"') {
    text.quoted = true;
    const std::size_t start = pos + 1;
    std::size_t close = FindAny<'"', '\r', '\n'>(data, start, data.size());
    // A line end comes before any closing quote, so the text runs on to the next quote. It is
    // plain only when all its line ends are already CR LF pairs.
    if (close < data.size() && data[close] != '"') {
      close = FindAny<'"'>(data, close, data.size());
      text.plain = LineEndsArePairs(data.substr(start, close - start));
    }
    text.bytes = data.substr(start, close - start);
    // With no closing quote, close is the size and min keeps pos_ at the end.
    pos_ = std::min(close + 1, data.size());
    EndValue();
    return text;
  }
  std::size_t end = FindAny<',', '\r', '\n', '\t'>(data, pos, data.size());
  // A tab does not end an unquoted text. It makes the text not plain, so that AppendTo drops it.
  while (end < data.size() && data[end] == '\t') {
    text.plain = false;
    end = FindAny<',', '\r', '\n', '\t'>(data, end + 1, data.size());
  }
  text.bytes = data.substr(pos, end - pos);
  pos_ = end;
  // Unlike a quoted text, no spaces or tabs are skipped before the separator.
  if (!AtEnd()) {
    if (data[end] == ',') {
      ++pos_;
    } else {
      SkipLineEnd();
    }
  }
  return text;
}

std::string ValueReader::ReadText() {
  std::string text;
  ReadRawText().AppendTo(text);
  return text;
}

std::int16_t ValueReader::ReadNumber() {
  SkipSpaces();
  const std::size_t start = pos_;
  while (!AtEnd() && data_[pos_] != ',' && data_[pos_] != ' ' && !IsLineEnd(data_[pos_])) ++pos_;
  const std::int16_t number = NumberValue(data_.substr(start, pos_ - start));
  EndValue();
  return number;
}

void ValueReader::SkipCommentLines() {
  while (!AtEnd()) {
    const std::size_t end = LineEnd();
    std::size_t first = pos_;
    while (first < end && data_[first] == ' ') ++first;
    // A blank line, or one not starting with an apostrophe, stops the skipping with pos_ left at
    // its start.
    if (first >= end || data_[first] != '\'') return;
    pos_ = end;
    if (!AtEnd()) SkipLineEnd();
  }
}

std::int16_t NumberValue(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  double value = 0;
  bool any = false;
  // any records a digit on either side of the point, so "." or "-" alone reads as 0.
  for (; i < text.size() && IsDigit(text[i]); ++i, any = true) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, any = true, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  if (!any) return 0;
  // Under the default rounding mode halves go to even: "2.5" gives 2 and "3.5" gives 4.
  value = std::nearbyint(negative ? -value : value);
  // For example, "40000" gives 32767.
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<std::int16_t>(value);
}
