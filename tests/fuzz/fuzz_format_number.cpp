// FormatNumber: input is the decimal character and the thousands character
// (one byte each; 0 leaves the default), the mask (ending at a NUL), then
// the value as text (strtod: decimals, exponents, "inf", "nan", hex).  The
// result is always as long as the mask.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "printing/number_format.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScopedHost host;  // no ZEKROOT: the separators default
  FuzzInput input(data, size);
  numberSeparators = {static_cast<char>(input.Byte()), static_cast<char>(input.Byte())};
  const std::string mask = input.Part();
  const std::string text(input.Rest());
  const double value = std::strtod(text.c_str(), nullptr);

  const std::string result = FormatNumber(mask, value);
  if (result.size() != mask.size()) {
    std::fprintf(stderr, "FormatNumber gave %zu characters for a mask of %zu\n", result.size(),
                 mask.size());
    std::abort();
  }
  return 0;
}
