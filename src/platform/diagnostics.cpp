#include "platform/diagnostics.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/codepage.h"

namespace {

// The character set of the user's locale, asked without changing the
// program's own locale (the terminal runs in UTF-8 whatever the user's is).
std::string UserCharset() {
  locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  std::string charset = ::nl_langinfo_l(CODESET, user);
  ::freelocale(user);
  return charset;
}

// The UTF-8 text in charset; unconvertible characters as iconv best renders
// them, or "?".
std::string InCharset(const std::string& utf8, const std::string& charset) {
  if (charset == "UTF-8" || charset == "utf8") return utf8;
  iconv_t convert = ::iconv_open((charset + "//TRANSLIT").c_str(), "UTF-8");
  if (convert == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out;
  std::vector<char> buffer(4 * utf8.size() + 16);
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* at = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t done = ::iconv(convert, &in, &inLeft, &at, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character this set cannot hold, even near: a "?" for it.
      out += '?';
      do {
        ++in;
        --inLeft;
      } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  ::iconv_close(convert);
  return out;
}

std::string OneLine(const std::string& cp850Text) {
  std::string line = cp850Text;
  for (char& ch : line) {
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
  }
  return line;
}

}  // namespace

std::string DiagnosticText(const std::string& cp850Text, const std::string& charset) {
  return InCharset(Cp850ToUtf8(OneLine(cp850Text)), charset);
}

void WriteDiagnostic(const std::string& program, const std::string& cp850Text) {
  const std::string text = DiagnosticText(cp850Text, UserCharset());
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
  std::fflush(stderr);
}

void LogToSystem(const std::string& program, const std::string& cp850Text) {
  // openlog keeps the identity's pointer: one that lives as long as the
  // program.
  static const std::string identity = program;
  static const bool opened = (::openlog(identity.c_str(), LOG_PID, LOG_USER), true);
  (void)opened;
  ::syslog(LOG_ERR, "%s", Cp850ToUtf8(OneLine(cp850Text)).c_str());
}
