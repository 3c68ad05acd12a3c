// The language file: input is the bytes of LOCALE\<dictionary>.LNG.  Each
// of its first keys must translate, in each language, to the text of its
// first entry as the value syntax reads it: a Catalan key, then the
// Galician, Occitan and Spanish texts.  Each input is read with and without
// the processor's 32-byte compares.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "session/session.h"
#include "session/language_file.h"
#include "session/translation.h"
#include "support/language_entries.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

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
  ResetProgramState();
  session.rootDir = root.suiteDir();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const LanguageEntries entries = PlainLanguageEntries(bytes, 16);
  for (const bool wide : {true, false}) {
    languageFileWideCompares = wide;
    // The reader keeps the file it read last and reads again when its path
    // or stat changes; two names in turn make every reading a fresh one,
    // however fast the file is rewritten.
    dictionaryName = (++run % 2) ? "FUZZA" : "FUZZB";
    WriteFileBytes(root.File("LOCALE/" + dictionaryName + ".LNG"), std::string(bytes));
    for (const auto& [key, texts] : entries) {
      Expect("GLG", key, texts[0]);
      Expect("OCI", key, texts[1]);
      Expect("SPA", key, texts[2]);
    }
  }
  return 0;
}
