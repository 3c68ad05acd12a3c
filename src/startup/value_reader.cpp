/*
 * Reads numbers and texts in turn from one file's bytes, held as a view cut short at the first
 * 0x1A byte. pos_ only moves forward. Each read skips leading spaces, takes its token and consumes
 * what ends it. Line ends come from two cached positions, the next CR and the next LF, which are
 * searched again only once pos_ passes them. ReadRawText hands back views into the bytes, and
 * AppendTo copies them unchanged when Plain allows.
 */
#include "startup/value_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsLineEnd(char ch) { return ch == '\r' || ch == '\n'; }

// The first ch in data from from up to to, or to.
std::size_t Find(std::string_view data, char ch, std::size_t from, std::size_t to) {
  // An empty or reversed range returns to, so memchr never gets a length that wraps below zero.
  if (from >= to) return to;
  const void* found = std::memchr(data.data() + from, ch, to - from);
  return found == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
}

// Whether every line end in text is a CR LF pair.
bool LineEndsArePairs(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') return false;
    // The ++at steps over the LF of a pair, so that LF is not then taken for a lone one: "a\r\nb"
    // gives true, "a\rb" or "a\n" gives false.
    if (text[at] == '\r' && (at + 1 == text.size() || text[++at] != '\n')) return false;
  }
  return true;
}

}  // namespace

bool RawText::Plain() const {
  if (!quoted) return bytes.find('\t') == std::string_view::npos;
  if (bytes.find('\r') == std::string_view::npos && bytes.find('\n') == std::string_view::npos) {
    return true;
  }
  return LineEndsArePairs(bytes);
}

void RawText::AppendTo(std::string& out) const {
  if (Plain()) {
    out += bytes;
    return;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char ch = bytes[at];
    if (!quoted) {
      if (ch != '\t') out += ch;
    } else if (IsLineEnd(ch)) {
      out += "\r\n";
      // "a\nb" and "a\rb" both become "a\r\nb"; a CR LF pair is written once because its LF is
      // skipped.
      if (ch == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
    } else {
      out += ch;
    }
  }
}

// Without a 0x1A byte, find gives npos and substr keeps the whole input.
ValueReader::ValueReader(std::string_view bytes) : data_(bytes.substr(0, bytes.find('\x1A'))) {
  nextCr_ = Find(data_, '\r', 0, data_.size());
  nextLf_ = Find(data_, '\n', 0, data_.size());
}

std::size_t ValueReader::LineEnd() {
  // Each holds the first CR (LF) at or after the place it was looked for
  // from, so it is still the first at or after pos_ while not behind it.
  if (nextCr_ < pos_) nextCr_ = Find(data_, '\r', pos_, data_.size());
  if (nextLf_ < pos_) nextLf_ = Find(data_, '\n', pos_, data_.size());
  // Gives data_.size() when neither a CR nor an LF remains.
  return std::min(nextCr_, nextLf_);
}

void ValueReader::SkipSpaces() {
  while (!AtEnd() && data_[pos_] == ' ') ++pos_;
}

void ValueReader::SkipLineEnd() {
  // Needs pos_ on a CR or LF inside the data.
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
  SkipSpaces();
  if (AtEnd()) return {};
  if (data_[pos_] == '"') {
    const std::size_t close = Find(data_, '"', pos_ + 1, data_.size());
    const RawText text{data_.substr(pos_ + 1, close - pos_ - 1), true};
    pos_ = std::min(close + 1, data_.size());
    EndValue();
    return text;
  }
  // The comma search stops at the line end, so an unquoted text never crosses a line.
  const std::size_t end = Find(data_, ',', pos_, LineEnd());
  const RawText text{data_.substr(pos_, end - pos_), false};
  pos_ = end;
  if (!AtEnd()) {
    if (data_[pos_] == ',') {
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
    // A blank line, or one not starting with an apostrophe, stops the skip with pos_ at its start.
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
  // For "-2.5", value is 2.5 and nearbyint under the default rounding gives -2. For "40000", the
  // result clamps to 32767.
  for (; i < text.size() && IsDigit(text[i]); ++i, any = true) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, any = true, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  // A sign or dot with no digit, as in "+." or "x", reads as 0.
  if (!any) return 0;
  value = std::nearbyint(negative ? -value : value);
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<std::int16_t>(value);
}
