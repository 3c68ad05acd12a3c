// WrapText: input is the indent and the width (one signed byte each), the
// alignment (ending at a NUL), then the text.  Whatever the alignment adds
// is spaces (or the dashes of "N"), so the text's other characters come out
// all there, in their order.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "screen/message_box.h"

namespace {

std::string WithoutPadding(const std::string& text, bool dashes) {
  std::string kept;
  for (const char ch : text) {
    if (ch != ' ' && !(dashes && ch == '-')) kept += ch;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const int indent = static_cast<signed char>(input.Byte());
  const int width = static_cast<signed char>(input.Byte());
  const std::string align = input.Part();
  const std::string original(input.Rest());

  std::string text = original;
  WrapText(text, indent, width, align);
  const bool dashes = align == "N" || align == "n";
  if (WithoutPadding(text, dashes) != WithoutPadding(original, dashes)) {
    std::fprintf(stderr, "WrapText lost or changed characters\n");
    std::abort();
  }
  return 0;
}
