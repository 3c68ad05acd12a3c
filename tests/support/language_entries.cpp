/*
 * Reads ValueReader's texts in groups of four, a key and then three texts, into a map.
 */
#include "support/language_entries.h"

#include <utility>

#include "session/value_reader.h"

LanguageEntries PlainLanguageEntries(std::string_view bytes, std::size_t limit) {
  LanguageEntries entries;
  ValueReader reader(bytes);
  // The limit counts distinct keys, because a repeated key leaves the map's size unchanged.
  while (!reader.AtEnd() && entries.size() < limit) {
    std::string key = reader.ReadText();
    if (reader.AtEnd()) break;
    std::array<std::string, 3> texts;
    for (std::string& text : texts) text = reader.ReadText();
    entries.emplace(std::move(key), std::move(texts));
  }
  return entries;
}
