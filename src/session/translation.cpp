#include "session/translation.h"

#include <string_view>

#include "platform/host.h"
#include "platform/paths.h"
#include "session/language_file.h"
#include "session/program.h"
#include "session/session.h"

std::string dictionaryName;

namespace {

// The first three characters of the session's language code.
std::string_view SessionLanguage() { return std::string_view(session.language).substr(0, 3); }

}  // namespace

FileError LoadLanguageFile() {
  if (SessionLanguage() == "CAT") return {};
  if (dictionaryName.empty()) dictionaryName = programName;
  return ReadLanguageFile(hostFiles(),
                          HostPath(session.rootDir + "LOCALE\\" + dictionaryName + ".LNG"));
}

std::string Translate(const std::string& text) {
  const std::string_view language = SessionLanguage();
  if (language == "CAT") return text;
  // A file that cannot be read translates nothing; the program tells the
  // operator of it once, at start-up.
  LoadLanguageFile();
  LanguageColumn column;
  if (language == "GLG") {
    column = LanguageColumn::kGalician;
  } else if (language == "OCI") {
    column = LanguageColumn::kOccitan;
  } else if (language == "SPA") {
    column = LanguageColumn::kSpanish;
  } else {
    return text;
  }
  std::string translated;
  if (!FindTranslation(text, column, translated)) return text;
  return translated;
}
