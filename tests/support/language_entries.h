// A language file as a plain reading of the value syntax finds it, text by
// text: what the program's reading of the file must agree with.
#ifndef SUPPORT_LANGUAGE_ENTRIES_H_
#define SUPPORT_LANGUAGE_ENTRIES_H_

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// Each key's Galician, Occitan and Spanish texts: four texts an entry, the
// first entry of a key winning, a key that ends the file dropped; at most
// limit keys.
using LanguageEntries = std::map<std::string, std::array<std::string, 3>>;
LanguageEntries PlainLanguageEntries(std::string_view bytes, std::size_t limit);

#endif  // SUPPORT_LANGUAGE_ENTRIES_H_
