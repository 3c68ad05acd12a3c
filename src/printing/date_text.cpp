/*
 * Turns a packed date into text for people. DateText unpacks the date's digits and loads the
 * separator and element order into dateTextSettings, reading the INI file only for a field still
 * unset. It picks the word table from the session's language, then walks the order letters and
 * joins the wanted elements. Styles 0 and 1 use the separator and are padded to a width worked out
 * from the elements; styles from 2 join with the language's connectors and are not padded.
 */
#include "printing/date_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/host.h"
#include "screen/text_utils.h"
#include "session/ini_file.h"
#include "session/session.h"

DateTextSettings dateTextSettings;

namespace {

// The words of one language, code page 850.
struct DateLanguage {
  // Connector put before a month in words whose first letter is a vowel, judged on the upper-cased
  // letter; beforeMonth is used before any other month.
  std::string_view beforeVowelMonth;
  std::string_view beforeMonth;
  std::string_view afterMonth;  // between the month and the next element
  std::array<std::string_view, 12> months;
};

constexpr DateLanguage kCatalan{" d'",
                                " de ",
                                " del ",
                                {"gener", "febrer", "mar\x87", "abril", "maig", "juny", "juliol",
                                 "agost", "setembre", "octubre", "novembre", "desembre"}};
constexpr DateLanguage kSpanish{" de ",
                                " de ",
                                " de ",
                                {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                 "agosto", "septiembre", "octubre", "noviembre", "diciembre"}};
constexpr DateLanguage kGalician{
    " de ",
    " de ",
    " do ",
    {"janeiro", "fevereiro", "mar\x87o", "abril", "maio", "junho", "julho", "agosto", "setembro",
     "outubro", "novembro", "dezembro"}};
constexpr DateLanguage kOccitan{" d'",
                                " de ",
                                " deth ",
                                {"g\x8Ar", "hereu\x8Ar", "mar\x87", "abriu", "mai", "junh",
                                 "junhsega", "agost", "seteme", "octobre", "noveme", "deseme"}};

const DateLanguage& SessionDateLanguage() {
  if (session.language == "SPA") return kSpanish;
  if (session.language == "GLG") return kGalician;
  if (session.language == "OCI") return kOccitan;
  return kCatalan;
}

std::string ConfiguredValue(const std::string& key) {
  const std::string file = host().environment->Get("ZEKROOT") + "Orvo.ini";
  return ReadIniValue(file, "Usuari", key);
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

void LoadSettings() {
  // Each setting is read only while it still has its unloaded value, so the INI file is read on
  // the first call and a value a test has set is kept.
  if (dateTextSettings.separator == 0) {
    const std::string value = ConfiguredValue("DatCaracter");
    dateTextSettings.separator = IsBlank(value) ? '/' : value[0];
  }
  if (dateTextSettings.order.empty()) {
    std::string value = ConfiguredValue("DatOrdre");
    if (IsBlank(value)) value = "DMA";
    // Three letters, as the other programs of the suite keep it; written in
    // small letters it still names the elements.
    value.resize(3, ' ');
    dateTextSettings.order = UpperText(value);
  }
}

// The number of two digits without its leading zero ("0" for zero).
std::string Number(std::string_view twoDigits) {
  // "05" gives "5", "00" gives "0", and "12" stays "12".
  return twoDigits[0] == '0' ? std::string(twoDigits.substr(1)) : std::string(twoDigits);
}

bool IsVowel(char letter) {
  return std::string_view("AEIOU").find(letter) != std::string_view::npos;
}

}  // namespace

std::string DateText(const std::string& date, int style, const std::string& elements) {
  LoadSettings();
  // The eight zeros keep the substr calls below inside the string when fewer than eight digits
  // come back; only the first eight characters are used.
  const std::string digits = UnpackDigits(date.substr(0, 4)) + std::string(8, '0');
  const std::string year = digits.substr(0, 4);
  if (style < 0) return year + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);

  const std::string month = Number(std::string_view(digits).substr(4, 2));
  const std::string day = Number(std::string_view(digits).substr(6, 2));
  const int monthNumber = std::stoi(month);
  const bool named = monthNumber >= 1 && monthNumber <= 12;
  const DateLanguage& language = SessionDateLanguage();
  const std::string monthName = named ? std::string(language.months[monthNumber - 1]) : month;
  const std::string wanted = UpperText(elements);

  std::string text;
  // The comparison is on strings. Month "0" and day "0" make "00", which is not greater, so that
  // date gets no elements. Any other pair, e.g. "0"+"5" = "05" or "10"+"0" = "100", is greater.
  if (month + day > "00") {
    // Order letters missing from elements are skipped, as are the spaces that pad an order shorter
    // than three letters.
    for (const char letter : dateTextSettings.order) {
      if (wanted.find(letter) == std::string::npos) continue;
      std::string element;
      if (letter == 'D') {
        element = day;
      } else if (letter == 'A') {
        element = year;
      } else if (letter == 'M') {
        // Style 1 cuts a named month to its first three characters; an unnamed month stays its
        // number in every style.
        element = style >= 2 ? monthName : style == 1 && named ? monthName.substr(0, 3) : month;
      } else {
        continue;
      }
      if (!text.empty()) {
        if (style < 2) {
          text += dateTextSettings.separator;
        } else if (letter == 'M') {
          const bool vowel = IsVowel(UpperText(element.substr(0, 1))[0]);
          text += vowel ? language.beforeVowelMonth : language.beforeMonth;
        } else {
          text += language.afterMonth;
        }
      }
      text += element;
    }
  }
  if (style >= 2) return text;

  auto contains = [&wanted](char letter) { return wanted.find(letter) != std::string::npos; };
  // One position per separator (the length of elements less one), style+2 for the month, 4 for the
  // year and 2 for the day. For "dma" with style 0 that is 2+2+4+2 = 10, and style 1 gives 11.
  // Empty elements give -1, which becomes 0. Longer text is cut.
  const int width = static_cast<int>(elements.size()) - 1 + (contains('M') ? style + 2 : 0) +
                    (contains('A') ? 4 : 0) + (contains('D') ? 2 : 0);
  text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return text;
}
