// The texts of an HTTP request that the gateway reads itself: the session
// cookie, the login form's fields and the Origin of a request that acts
// (the login, the logout, the WebSocket that starts a session).  Pure
// functions of their text.
#ifndef WEB_GATEWAY_REQUEST_TEXT_H_
#define WEB_GATEWAY_REQUEST_TEXT_H_

#include <map>
#include <string>

// The name of the cookie that holds a login's token.
inline constexpr const char kSessionCookie[] = "expcodes_session";

// The value of the cookie name in a Cookie header, or "".
std::string CookieValue(const std::string& header, const std::string& name);

// The Set-Cookie value that gives the browser a login's token: kept from
// scripts (HttpOnly), sent only over a secure connection (Secure; a
// browser counts the loopback address as one), and never with a request
// another site starts (SameSite=Strict).  An empty token removes it.
std::string SessionCookie(const std::string& token);

// The fields of an application/x-www-form-urlencoded body; false when it is
// not well formed (a bad %-escape).
bool ParseForm(const std::string& body, std::map<std::string, std::string>& fields);

// Whether a request with this Origin header comes from the gateway's own
// page: the origin is the scheme and Host the request was sent to, or the
// one further origin configured (a proxy's).  A missing Origin is refused.
bool SameOrigin(const std::string& origin, const std::string& host, bool tls,
                const std::string& configured);

// The text made safe to stand in HTML.
std::string HtmlEscaped(const std::string& text);

#endif  // WEB_GATEWAY_REQUEST_TEXT_H_
