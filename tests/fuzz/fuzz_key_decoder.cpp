// The key decoder: input is the terminal's bytes.  They are decoded as one
// read and again one byte per read; a sequence cut between reads is held
// back until it is whole, so both give the same events.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

void Drain(KeyDecoder& decoder, std::vector<InputEvent>& events) {
  InputEvent event;
  while (decoder.Next(event)) events.push_back(event);
}

std::vector<InputEvent> Decode(std::string_view bytes, std::size_t piece) {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(bytes.substr(at, piece));
    Drain(decoder, events);
  }
  // What is held back now is a sequence cut short (taken as typed) or the
  // rest of a paste, which no pause ends.
  decoder.Expire();
  Drain(decoder, events);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (Decode(bytes, bytes.size() + 1) != Decode(bytes, 1)) {
    std::fprintf(stderr, "the events differ when the bytes arrive one at a time\n");
    std::abort();
  }
  return 0;
}
