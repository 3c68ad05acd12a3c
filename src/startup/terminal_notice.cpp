/*
 * Builds the notice shown while the terminal is too small, from a compiled-in table of four
 * languages with four lines each. TooSmallNotice picks the row whose code equals the session's
 * language, or the last row when none does. It then fills each line's "%C" and "%R" marks through
 * Replace and returns the lines in order.
 */
#include "startup/terminal_notice.h"

#include <iterator>

namespace {

// Code page 850: 0xA1 i acute, 0x8A e grave.  "%C" stands for the columns,
// "%R" for the rows.
struct Notice {
  const char* language;
  const char* lines[4];
};

// Keep Catalan last: TooSmallNotice falls back to the final row for any unmatched code.
constexpr Notice kNotices[] = {
    {"SPA",
     {"La pantalla necesita al menos 80 columnas y 25 filas.",
      "Este terminal tiene %C columnas y %R filas.",
      "Ampl\xA1"
      "elo para continuar.",
      "Esc o Ctrl+C para salir."}},
    {"GLG",
     {"A pantalla precisa polo menos 80 columnas e 25 filas.",
      "Este terminal ten %C columnas e %R filas.",
      "Ampl\xA1"
      "eo para continuar.",
      "Esc ou Ctrl+C para sa\xA1r."}},
    {"OCI",
     {"L'ecran a besonh d'almens 80 colomnas e 25 linhas.",
      "Aqueste terminal a %C colomnas e %R linhas.", "Agrandiss\x8Atz-lo per contunhar.",
      "Esc o Ctrl+C per sortir."}},
    {"CAT",
     {"La pantalla necessita com a m\xA1nim 80 columnes i 25 files.",
      "Aquest terminal t\x82 %C columnes i %R files.", "Feu-lo m\x82s gran per continuar.",
      "Esc o Ctrl+C per sortir."}},
};

// Replaces only the first occurrence of mark. With 72 columns, "tiene %C columnas" becomes "tiene
// 72 columnas"; a line without the mark stays as it is.
void Replace(std::string& text, const std::string& mark, int value) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), std::to_string(value));
}

}  // namespace

std::vector<std::string> TooSmallNotice(const std::string& language, int columns, int rows) {
  const Notice* notice = &kNotices[std::size(kNotices) - 1];
  for (const Notice& candidate : kNotices) {
    // The comparison is exact and case-sensitive, so "cat" or "CATX" get the fallback.
    if (language == candidate.language) notice = &candidate;
  }
  std::vector<std::string> lines;
  for (const char* line : notice->lines) {
    std::string text = line;
    Replace(text, "%C", columns);
    Replace(text, "%R", rows);
    lines.push_back(text);
  }
  return lines;
}
