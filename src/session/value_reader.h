// The value syntax of the suite's definition files (the form definition and
// the language files): a sequence of numbers and texts separated by commas
// or line ends.  A reader walks the bytes of one whole file.
//
// - Before a value, spaces are skipped.
// - A number ends at a comma, a space or the line end; text that does not
//   begin with a number reads as 0.
// - A text that begins with a double quote runs to the next double quote,
//   across commas and line ends.
// - Any other text runs to the next comma or line end; tabs in it are
//   dropped, spaces kept.
// - After a number or a quoted text, spaces and tabs are skipped; then one
//   comma or one line end is consumed.  After an unquoted text, the comma or
//   line end that ends it is consumed.
// - A character of code 26 ends the file.
// Lines end in CR LF; LF alone and CR alone are taken as CR LF.  Reading at
// the end of the file gives the empty text or 0.
//
// The reader works on the bytes where they are, without a copy: they must
// stay alive and unchanged ahead of the reader while it reads.
#ifndef SESSION_VALUE_READER_H_
#define SESSION_VALUE_READER_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <string>
#include <string_view>

// A text as it stands in the file, before its tabs are dropped (unquoted) or
// its line ends made CR LF (quoted).
struct RawText {
  std::string_view bytes;
  bool quoted = false;
  bool plain = true;  // it reads as its bytes, unchanged

  // Appends the text as read to out.
  void AppendTo(std::string& out) const;
};

class ValueReader {
 public:
  explicit ValueReader(std::string_view bytes);
  // A reader from `from` on of bytes that hold no Ctrl+Z (they were cut at
  // it) and are followed in memory by kPadding double quotes, not read as
  // data: its scans need no bounds test.
  static constexpr std::size_t kPadding = 128;
  struct Padded {};
  ValueReader(std::string_view bytes, Padded, std::size_t from = 0)
      : data_(bytes), pos_(from), padded_(true) {}

  // Where the next value begins, from the start of the bytes.
  std::size_t position() const { return pos_; }

  bool AtEnd() const { return pos_ >= data_.size(); }
  std::string ReadText();
  // Reads a text as ReadText does, giving its bytes as they stand.
  RawText ReadRawText();
  // Reads count texts as ReadRawText does into texts (or passes over them
  // when texts is nullptr), stopping early at the end of the bytes; returns
  // how many were read.
  std::size_t ReadRawTexts(RawText* texts, std::size_t count);
  std::int16_t ReadNumber();
  // Passes over whole lines whose first character other than spaces is an
  // apostrophe, starting with the rest of the current line, and stops at the
  // start of the first line that is not one.  An empty line is not a comment.
  void SkipCommentLines();

 private:
  void SkipSpaces();
  // Passes the line end at pos_: CR LF, CR or LF.
  void SkipLineEnd();
  // Spaces and tabs, then one comma or one line end.
  void EndValue();
  // The first line end at or after pos_, or the end of the bytes.
  std::size_t LineEnd() const;

  std::string_view data_;
  std::size_t pos_ = 0;
  bool padded_ = false;
};

// The first byte from `from` on that is a double quote or, when kControls,
// a control character of code 13 or below (CR, LF, tab among them), 16
// bytes at a time: a language file has tens of thousands of texts.  The
// bytes must end in a double quote within reach, as a padded reader's do.
template <bool kControls>
[[gnu::always_inline]] inline std::size_t FindQuote(const char* bytes, std::size_t from) {
#if defined(__SSE2__)
  for (;; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    __m128i hits = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    if constexpr (kControls) {
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(13)), block));
    }
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
      return from + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
#else
  while (bytes[from] != '"' && (!kControls || static_cast<unsigned char>(bytes[from]) > 13)) ++from;
  return from;
#endif
}

// In a padded reader the usual text of a language file, quoted on one line
// and followed by a comma or CR LF, is read here; any other by ReadRawText.
// A text passed over may hold line ends: only its closing quote counts.
[[gnu::always_inline]] inline std::size_t ValueReader::ReadRawTexts(RawText* texts,
                                                                    std::size_t count) {
  const char* const bytes = data_.data();
  const std::size_t size = data_.size();
  const bool padded = padded_;
  std::size_t pos = pos_;
  std::size_t read = 0;
  for (; read < count && pos < size; ++read) {
    if (padded && bytes[pos] == '"') {
      const std::size_t close =
          texts != nullptr ? FindQuote<true>(bytes, pos + 1) : FindQuote<false>(bytes, pos + 1);
      const char next = bytes[close + 1];  // within the padding at worst
      if (close + 2 < size && bytes[close] == '"' &&
          (next == ',' || (next == '\r' && bytes[close + 2] == '\n'))) {
        if (texts != nullptr)
          texts[read] = {std::string_view(bytes + pos + 1, close - pos - 1), true, true};
        pos = close + (next == ',' ? 2 : 3);
        continue;
      }
    }
    pos_ = pos;
    const RawText text = ReadRawText();
    if (texts != nullptr) texts[read] = text;
    pos = pos_;
  }
  pos_ = pos;
  return read;
}

// A text read as a number: leading spaces, an optional sign, digits and an
// optional decimal part; the nearest 16-bit integer (halves to even, beyond
// the range the nearest end of it).  A text that does not begin with a number
// reads as 0.
std::int16_t NumberValue(std::string_view text);

#endif  // SESSION_VALUE_READER_H_
