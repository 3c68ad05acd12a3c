/*
 * Reads the print settings and device routes from the installation's INI file, anew on each call.
 * ReadPrintSettings starts from the struct's defaults and overrides a field only with a usable
 * value. RouteDevice looks up the trimmed device name in the table section. It turns the first
 * word of the name's entry, or the name itself when unlisted, into a destination.
 */
#include "printing/device_table.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "session/ini_file.h"

namespace {

constexpr const char* kSettingsSection = "Impressio";
constexpr const char* kTableSection = "Dispositius";
// The longest time limit taken as it is written: a day.
constexpr long kLongestTimeLimitSeconds = 24L * 60 * 60;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A whole number of seconds from 1 to a day, or 0.
long Seconds(const std::string& text) {
  const std::vector<std::string> words = Words(text);
  if (words.size() != 1 || words[0].size() > 9) return 0;
  for (char c : words[0])
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  const long seconds = std::stol(words[0]);
  return seconds <= kLongestTimeLimitSeconds ? seconds : 0;
}

}  // namespace

PrintSettings ReadPrintSettings(const std::string& rootDir) {
  const std::string ini = rootDir + "Orvo.ini";
  PrintSettings settings;
  const std::string paper = Upper(ReadIniValue(ini, kSettingsSection, "Paper"));
  // Matched as a substring of the upper-cased value, so "letter" or "Carta US" choose Letter;
  // anything else keeps A4.
  if (paper.find("LETTER") != std::string::npos || paper.find("CARTA") != std::string::npos)
    settings.paper = PaperSize::kLetter;
  // A result of 0 leaves the default in place, so the limit stays above 0.
  if (const long seconds = Seconds(ReadIniValue(ini, kSettingsSection, "TempsMaxim")))
    settings.timeLimitSeconds = static_cast<int>(seconds);
  return settings;
}

DeviceRoute RouteDevice(const std::string& rootDir, const std::string& device) {
  const std::size_t first = device.find_first_not_of(' ');
  DeviceRoute route;
  if (first == std::string::npos) return route;  // no device: the text file
  // Spaces are trimmed at both ends before the lookup; find_last_not_of cannot fail here because a
  // non-space character exists.
  const std::string name = device.substr(first, device.find_last_not_of(' ') - first + 1);
  std::vector<std::string> words = Words(ReadIniValue(rootDir + "Orvo.ini", kTableSection, name));
  const bool listed = !words.empty();
  // An unlisted device stands for itself. "PDF" missing from the table still routes to the PDF,
  // while any other name becomes a kUnlisted queue name with no TEXT word.
  if (!listed) words = {name};
  const std::string what = Upper(words[0]);
  if (what == "PDF") {
    route.destination = Destination::kPdf;
  } else if (what == "PANTALLA") {
    route.destination = Destination::kScreen;
  } else if (what == "TEXT") {
    route.destination = Destination::kTextFile;
  } else {
    route.destination = listed ? Destination::kQueue : Destination::kUnlisted;
    // The queue name keeps its case as written; only the keywords are compared upper-cased. "caixa
    // TEXT" gives queue "caixa" with textToQueue set.
    route.queue = words[0];
    route.textToQueue = words.size() > 1 && Upper(words[1]) == "TEXT";
  }
  return route;
}
