// The key decoder: input is one byte choosing the terminal (0 an xterm-like
// one with nothing to be told, 1 rxvt-unicode, 2 PuTTY, 3 the Linux console,
// each with its keys as their terminfo entries and answers give them), then
// the terminal's bytes.  They are decoded as one read and again one byte per
// read; a sequence cut between reads is held back until it is whole, so
// both give the same events.  Then the pauses that end what is held back
// pass (a paste left open among it), and the decoder must hear keys again
// whatever came before: Esc, and F1.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"
#include "platform/key_decoder.h"
#include "platform/terminal_keys.h"

namespace {

// The key capabilities of the terminals' entries that differ from what the
// decoder reads by itself.
const TerminfoKeys kRxvtKeys = {{"kf11", "\x1b[23~"}, {"kf12", "\x1b[24~"}, {"kf13", "\x1b[25~"},
                                {"kDC", "\x1b[3$"},   {"kHOM", "\x1b[7$"},  {"kLFT5", "\x1bOd"}};
const TerminfoKeys kLinuxKeys = {{"kf1", "\x1b[[A"}, {"kf11", "\x1b[23~"}, {"kf13", "\x1b[25~"}};

KeyboardProfile ProfileOf(unsigned char choice) {
  switch (choice % 4) {
    case 1:
      return MakeKeyboardProfile(kRxvtKeys, TerminalKind::kRxvt);
    case 2:
      return MakeKeyboardProfile({}, TerminalKind::kPutty);
    case 3:
      return MakeKeyboardProfile(kLinuxKeys, TerminalKind::kLinuxConsole);
    default:
      return {};
  }
}

void Drain(KeyDecoder& decoder, std::vector<InputEvent>& events) {
  InputEvent event;
  while (decoder.Next(event)) events.push_back(event);
}

// The pauses after the input: the Esc pause, then the pause that ends a
// paste left open, then the Esc pause again over what it left.
void Pause(KeyDecoder& decoder, std::vector<InputEvent>& events) {
  decoder.Expire();
  Drain(decoder, events);
  decoder.EndPaste();
  Drain(decoder, events);
  decoder.Expire();
  Drain(decoder, events);
}

std::vector<InputEvent> Decode(KeyDecoder& decoder, std::string_view bytes, std::size_t piece) {
  std::vector<InputEvent> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(bytes.substr(at, piece));
    Drain(decoder, events);
  }
  Pause(decoder, events);
  return events;
}

// The key the bytes give after a pause, or 0.
int KeyAfter(KeyDecoder& decoder, std::string_view bytes) {
  std::vector<InputEvent> events;
  decoder.Feed(bytes);
  Drain(decoder, events);
  Pause(decoder, events);
  return events.size() == 1 && events[0].type == InputEvent::Type::kKey ? events[0].key : 0;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const KeyboardProfile profile = ProfileOf(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  KeyDecoder whole, byByte;
  whole.UseProfile(profile);
  byByte.UseProfile(profile);
  if (Decode(whole, bytes, bytes.size() + 1) != Decode(byByte, bytes, 1))
    Fail("the events differ when the bytes arrive one at a time");
  if (KeyAfter(whole, "\x1b") != kKeyEsc) Fail("Esc is not heard after the input");
  if (KeyAfter(whole, "\x1bOP") != kKeyF1) Fail("F1 is not heard after the input");
  return 0;
}
