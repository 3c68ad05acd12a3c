// The language file: input is the bytes of LOCALE\<dictionary>.LNG.  Each
// of its first keys must translate, in each language, to the text of its
// first entry as the value syntax reads it: a Catalan key, then the
// Galician, Occitan and Spanish texts.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "startup/session.h"
#include "startup/translation.h"
#include "startup/value_reader.h"
#include "support/test_host.h"

namespace {

using Entries = std::map<std::string, std::array<std::string, 3>>;

// The entries as a plain reading of the value syntax finds them: four texts
// each, the first entry of a key winning, a key that ends the file dropped.
Entries ReadEntries(std::string_view bytes, std::size_t limit) {
  Entries entries;
  ValueReader reader(bytes);
  while (!reader.AtEnd() && entries.size() < limit) {
    std::string key = reader.ReadText();
    if (reader.AtEnd()) break;
    std::array<std::string, 3> texts;
    for (std::string& text : texts) text = reader.ReadText();
    entries.emplace(std::move(key), std::move(texts));
  }
  return entries;
}

void Expect(const std::string& language, const std::string& key, const std::string& expected) {
  session.language = language;
  const std::string got = Translate(key);
  if (got != expected) {
    std::fprintf(stderr, "%s translation of a key of %zu bytes: got %zu bytes, expected %zu\n",
                 language.c_str(), key.size(), got.size(), expected.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScopedHost host;
  static TempDir root;
  static int run = 0;
  static const bool made = std::filesystem::create_directory(root.File("LOCALE"));
  (void)made;
  session = Session{};
  session.rootDir = root.suiteDir();
  // The reader keeps the file it read last and reads again when its path or
  // stat changes; two names in turn make every input a fresh read, however
  // fast the file is rewritten.
  dictionaryName = (++run % 2) ? "FUZZA" : "FUZZB";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteFileBytes(root.File("LOCALE/" + dictionaryName + ".LNG"), std::string(bytes));

  for (const auto& [key, texts] : ReadEntries(bytes, 16)) {
    Expect("GLG", key, texts[0]);
    Expect("OCI", key, texts[1]);
    Expect("SPA", key, texts[2]);
  }
  return 0;
}
