// The fuzz targets' view of their input: leading parts, each ending at a NUL
// byte, then the rest (a file's bytes, a key script).  A missing part is
// empty, so every input, however short, means something.  Seed files are
// written the same way: the parts, each followed by a NUL, then the rest.
#ifndef FUZZ_FUZZ_INPUT_H_
#define FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // The text up to the next NUL byte (which is consumed), or all that is
  // left when there is none.
  std::string Part() {
    const std::size_t end = rest_.find('\0');
    const std::string part(rest_.substr(0, end));
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return part;
  }

  // The next byte, 0 when none is left.
  unsigned char Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }

  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

#endif  // FUZZ_FUZZ_INPUT_H_
