/*
 * Parses the gateway's "key = value" configuration text into a GatewayConfig. Each key maps,
 * through a static table, to a setter that checks its value and writes one field of a working
 * copy. ReadGatewayConfig walks the lines and stops at the first bad one, naming its line number.
 * It then runs the checks that span several fields and copies the result into the caller's config
 * only when everything has passed. LoadGatewayConfig reads a file into that parser and puts the
 * file's path in front of any error, and OperatorWorkDir expands the work-directory pattern for
 * one session.
 */
#include "gateway_config.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines with CRLF endings parse like
// plain ones; a text made only of those characters gives "".
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Accepts only a whole run of decimal digits: from_chars must consume every character, so "12x", "
// 12", "+1" and "-1" all fail. The value must also not overflow and not exceed max; for example
// "65536" with max 65535 converts but fails the last test. Lower bounds are left to the callers.
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && value <= max;
}

bool IsLoopback(const std::string& address) {
  in_addr v4{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Requires NAME=VALUE with a nonempty NAME that starts with a letter or "_" and goes on with
// letters, digits or "_". The first "=" ends the name, so VALUE may hold more "=" signs and may be
// empty ("A=" passes).
bool ValidEnvironmentEntry(const std::string& entry) {
  const auto equals = entry.find('=');
  if (equals == 0 || equals == std::string::npos) return false;
  for (std::size_t i = 0; i < equals; ++i) {
    const char c = entry[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

using Setter = std::function<bool(GatewayConfig&, const std::string&)>;

// The setter stores the already trimmed value as given; any text is accepted, an empty one
// included.
Setter Text(std::string GatewayConfig::*member) {
  return [member](GatewayConfig& config, const std::string& value) {
    config.*member = value;
    return true;
  };
}

// The value is range-checked before the narrowing cast, and every max used in the table fits in 32
// bits, so the stored number is the one that was read.
Setter Count(unsigned GatewayConfig::*member, unsigned long long min, unsigned long long max) {
  return [member, min, max](GatewayConfig& config, const std::string& value) {
    unsigned long long number = 0;
    if (!ParseNumber(value, max, number) || number < min) return false;
    config.*member = static_cast<unsigned>(number);
    return true;
  };
}

// Every key, with what it accepts.
const std::map<std::string, Setter>& Setters() {
  // Built on first use and shared by every later call; keys match exactly, case included, and each
  // setter that returns false has written nothing.
  static const std::map<std::string, Setter> setters = {
      {"listen",
       [](GatewayConfig& config, const std::string& value) {
         ListenAddress listen;
         if (!ParseListenAddress(value, listen)) return false;
         // "listen" and "setenv" append, so each repeated line adds one more entry;
         // ReadGatewayConfig empties listen beforehand, so the file's addresses replace the
         // defaults rather than joining them.
         config.listen.push_back(listen);
         return true;
       }},
      {"certificate", Text(&GatewayConfig::certificate)},
      {"key", Text(&GatewayConfig::key)},
      {"program", Text(&GatewayConfig::program)},
      {"root", Text(&GatewayConfig::root)},
      {"program_dir", Text(&GatewayConfig::programDir)},
      {"work_dir", Text(&GatewayConfig::workDir)},
      {"work_template", Text(&GatewayConfig::workTemplate)},
      {"term", Text(&GatewayConfig::term)},
      {"locale", Text(&GatewayConfig::locale)},
      {"setenv",
       [](GatewayConfig& config, const std::string& value) {
         if (!ValidEnvironmentEntry(value)) return false;
         config.environment.push_back(value);
         return true;
       }},
      {"pam_service", Text(&GatewayConfig::pamService)},
      {"min_uid", Count(&GatewayConfig::minUid, 1, 0xFFFFFFFEull)},
      {"sessions_per_operator", Count(&GatewayConfig::sessionsPerOperator, 1, 1000)},
      {"sessions", Count(&GatewayConfig::sessions, 1, 100000)},
      {"connections", Count(&GatewayConfig::connections, 1, 100000)},
      {"idle_seconds", Count(&GatewayConfig::idleSeconds, 1, 7 * 86400)},
      {"login_seconds", Count(&GatewayConfig::loginSeconds, 1, 30 * 86400)},
      {"login_failure_delay_ms", Count(&GatewayConfig::loginFailureDelayMs, 0, 60000)},
      {"request_seconds", Count(&GatewayConfig::requestSeconds, 1, 3600)},
      {"max_frame_bytes",
       [](GatewayConfig& config, const std::string& value) {
         unsigned long long number = 0;
         // Accepted from 1024 up to 16 << 20, which is 16777216 bytes.
         if (!ParseNumber(value, 16u << 20, number) || number < 1024) return false;
         config.maxFrameBytes = number;
         return true;
       }},
      {"max_header_bytes",
       [](GatewayConfig& config, const std::string& value) {
         unsigned long long number = 0;
         // Accepted from 1024 up to 1 << 20, which is 1048576 bytes.
         if (!ParseNumber(value, 1u << 20, number) || number < 1024) return false;
         config.maxHeaderBytes = number;
         return true;
       }},
      {"assets", Text(&GatewayConfig::assets)},
      {"origin", Text(&GatewayConfig::origin)},
  };
  return setters;
}

// What the whole configuration must hold, once every line is read.
std::string CheckWhole(const GatewayConfig& config) {
  // tls() looks at the certificate alone, so this check is what keeps a certificate from being
  // used without its key, and a key without a certificate.
  if (config.certificate.empty() != config.key.empty())
    return "certificate and key go together: give both or neither";
  if (!config.tls()) {
    for (const ListenAddress& listen : config.listen)
      if (!listen.loopback)
        return "listen " + listen.address +
               ": an address outside the loopback range needs TLS (certificate and key)";
  }
  if (config.program.empty() || config.program[0] != '/')
    return "program must be an absolute path";
  if (config.workDir.empty()) return "work_dir must not be empty";
  // With sessions = 2 and sessions_per_operator left at its default of 4, this fails until the
  // latter is lowered too.
  if (config.sessionsPerOperator > config.sessions)
    return "sessions_per_operator is more than sessions";
  return "";
}

}  // namespace

// Splits at the last colon, so the colons of an IPv6 address stay in the address part:
// "[::1]:8443" gives "[::1]" and 8443.
bool ParseListenAddress(const std::string& text, ListenAddress& listen) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string address = text.substr(0, colon);
  if (address.front() == '[') {
    // "[]" has size 2 and is refused: at least one character must sit between the brackets.
    if (address.size() < 3 || address.back() != ']') return false;
    address = address.substr(1, address.size() - 2);
  }
  unsigned long long port = 0;
  // An empty port text fails; port 0 passes, leaving the choice to the system.
  if (!ParseNumber(text.substr(colon + 1), 65535, port)) return false;
  in_addr v4{};
  in6_addr v6{};
  // Only literal IPv4 or IPv6 addresses pass, so host names are refused.
  if (::inet_pton(AF_INET, address.c_str(), &v4) != 1 &&
      ::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
    return false;
  // listen is written only after every check has passed, so on false it keeps its earlier
  // contents.
  listen.address = address;
  listen.port = static_cast<unsigned short>(port);
  listen.loopback = IsLoopback(address);
  return true;
}

std::string ReadGatewayConfig(const std::string& text, GatewayConfig& config) {
  // Works on a copy, so a failure leaves the caller's config as it was.
  GatewayConfig read = config;
  read.listen.clear();
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in an error matches the line in an
  // editor.
  for (int number = 1; std::getline(lines, line); ++number) {
    line = Trimmed(line);
    // A "#" is a comment only as the first non-blank character; later in a line it is part of the
    // value.
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    const std::string where = "line " + std::to_string(number) + ": ";
    // The first "=" splits key from value, so a value may itself contain "=", as setenv entries
    // do.
    if (equals == std::string::npos) return where + "not \"key = value\"";
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    const auto setter = Setters().find(key);
    if (setter == Setters().end()) return where + "unknown key \"" + key + "\"";
    // The first failing line ends the read, and the error quotes the refused value.
    if (!setter->second(read, value)) return where + "bad value for " + key + ": \"" + value + "\"";
  }
  if (read.listen.empty()) {
    read.listen = config.listen;
    if (read.listen.empty()) read.listen.push_back({"127.0.0.1", 8443, true});
  }
  // The whole-configuration checks see the defaults as well as the file's values, so an empty
  // work_dir in the file is caught here.
  if (std::string error = CheckWhole(read); !error.empty()) return error;
  config = read;
  return "";
}

std::string LoadGatewayConfig(const std::string& path, GatewayConfig& config) {
  // Binary mode passes the bytes on unchanged; carriage returns are dropped later by Trimmed.
  std::ifstream file(path, std::ios::binary);
  if (!file) return path + ": " + std::strerror(errno);
  std::ostringstream text;
  text << file.rdbuf();
  if (std::string error = ReadGatewayConfig(text.str(), config); !error.empty())
    return path + ": " + error;
  return "";
}

// With pattern "%h/.expcodes/%n/", home "/home/op" and number 2, the result is
// "/home/op/.expcodes/2/". An unknown escape such as "%x" is kept as "%x".
std::string OperatorWorkDir(const std::string& pattern, const std::string& user,
                            const std::string& home, unsigned number) {
  std::string dir;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A "%" as the pattern's last character has nothing after it and is copied as it stands.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      dir += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'u': dir += user; break;
      case 'h': dir += home; break;
      case 'n': dir += std::to_string(number); break;
      case '%': dir += '%'; break;
      default: dir += '%'; dir += pattern[i]; break;
    }
  }
  // The result always ends with "/", and an empty one becomes "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}
