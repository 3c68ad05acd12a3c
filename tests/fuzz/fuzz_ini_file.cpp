// The INI files: input is a section, a key and a value (each ending at a
// NUL), then the file's bytes.  The file is read, then the value written to
// it and read back: for plain names and a plain value the reading gives what
// was written, whatever else the file holds.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "session/ini_file.h"
#include "support/test_host.h"

namespace {

bool IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (const char ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
  }
  return true;
}

// Printable, no comment, no quotes (which the reading takes off).
bool IsPlainValue(const std::string& value) {
  for (const char ch : value) {
    if (ch < ' ' || ch > '~' || ch == ';' || ch == '"') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScopedHost host;
  static TempDir dir;
  FuzzInput input(data, size);
  const std::string section = input.Part();
  const std::string key = input.Part();
  const std::string value = input.Part();
  WriteFileBytes(dir.File("Fuzz.ini"), std::string(input.Rest()));
  const std::string file = dir.suiteDir() + "Fuzz.ini";

  ReadIniValue(file, section, key);
  if (WriteIniValue(file, section, key, value)) return 0;
  const std::string read = ReadIniValue(file, section, key);
  if (IsPlainName(section) && IsPlainName(key) && IsPlainValue(value) && read != value) {
    std::fprintf(stderr, "[%s] %s=%s written, \"%s\" read back\n", section.c_str(), key.c_str(),
                 value.c_str(), read.c_str());
    std::abort();
  }
  return 0;
}
