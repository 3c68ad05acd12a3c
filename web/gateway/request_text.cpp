/*
 * Parses the parts of an HTTP request that the gateway reads by hand, and builds the texts it
 * sends back. Unescaped decodes form encoding for ParseForm, and Lowered gives SameOrigin a
 * comparison that ignores case. CookieValue, SessionCookie and HtmlEscaped stand alone. None of
 * them keeps state.
 */
#include "request_text.h"

#include <cctype>

namespace {

// Value of one hexadecimal digit, or -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // A "%" needs two characters after it, so a body ending in "%4" returns false.
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      // Example: "a%41+b" gives "aA b"; any byte, NUL included, can come out.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return true;
}

std::string Lowered(std::string text) {
  // The cast to unsigned char keeps bytes above 127 in the range tolower accepts.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string CookieValue(const std::string& header, const std::string& name) {
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(start, end - start);
    // Only leading spaces are trimmed here; trailing ones are trimmed from the value below.
    const auto first = pair.find_first_not_of(' ');
    if (first != std::string::npos) pair.erase(0, first);
    const auto equals = pair.find('=');
    // The name has to match the whole text before "=", so with name "expcodes_session" a pair
    // "expcodes_session2=x" is passed over; the first match wins. Example: "a=1;
    // expcodes_session=xyz " gives "xyz".
    if (equals != std::string::npos && pair.compare(0, equals, name) == 0 &&
        equals == name.size()) {
      std::string value = pair.substr(equals + 1);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      return value;
    }
    start = end + 1;
  }
  return "";
}

std::string SessionCookie(const std::string& token) {
  std::string cookie = std::string(kSessionCookie) + "=" + token +
                       "; Path=/; HttpOnly; Secure; SameSite=Strict";
  // Max-Age=0 makes the browser drop the cookie at once.
  if (token.empty()) cookie += "; Max-Age=0";
  return cookie;
}

bool ParseForm(const std::string& body, std::map<std::string, std::string>& fields) {
  fields.clear();
  std::size_t start = 0;
  // The <= lets the pair after a final "&" be looked at; empty pairs, as in "a=1&&b=2", are
  // skipped.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const auto equals = pair.find('=');
      std::string name, value;
      // Without "=", substr(0, npos) takes the whole pair as the name and the value stays empty. A
      // later duplicate name overwrites the earlier one.
      if (!Unescaped(pair.substr(0, equals), name)) return false;
      if (equals != std::string::npos && !Unescaped(pair.substr(equals + 1), value)) return false;
      fields[name] = value;
    }
    start = end + 1;
  }
  return true;
}

bool SameOrigin(const std::string& origin, const std::string& host, bool tls,
                const std::string& configured) {
  if (origin.empty() || host.empty()) return false;
  const std::string lowered = Lowered(origin);
  if (!configured.empty() && lowered == Lowered(configured)) return true;
  return lowered == (tls ? "https://" : "http://") + Lowered(host);
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  // Both quote characters are replaced, so the result fits in a quoted attribute as well as in
  // text.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}
