/*
 * Tests the gateway's request helpers. It finds the session cookie in a Cookie header and builds
 * the cookie that sets or clears it. It decodes a login form, checks a request's Origin against
 * its Host, escapes text for HTML, and screens user names before they reach PAM.
 */
#include "request_text.h"

#include <gtest/gtest.h>

#include "operator_account.h"

namespace {

TEST(RequestTextTest, FindsTheSessionCookieAmongOthers) {
  // Only an exact cookie name counts: a name with a prefix or suffix yields an empty string, as
  // does an empty value.
  struct Row {
    const char* header;
    const char* value;
  } rows[] = {
      {"expcodes_session=abc", "abc"},
      {"a=1; expcodes_session=abc; b=2", "abc"},
      {"xexpcodes_session=abc", ""},
      {"expcodes_session_old=abc", ""},
      {"a=1;expcodes_session=", ""},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(CookieValue(row.header, kSessionCookie), row.value) << row.header;
}

TEST(RequestTextTest, TheCookieIsHttpOnlySecureAndStrict) {
  const std::string cookie = SessionCookie("abc");
  EXPECT_EQ(cookie, "expcodes_session=abc; Path=/; HttpOnly; Secure; SameSite=Strict");
  // An empty token gives a cookie with Max-Age=0, which a browser drops.
  EXPECT_NE(SessionCookie("").find("Max-Age=0"), std::string::npos);
}

TEST(RequestTextTest, ReadsTheLoginFormAndRefusesBadEscapes) {
  std::map<std::string, std::string> fields;
  // + becomes a blank and each %XX is decoded: %26 to &, %3D to = and %25 to %.
  ASSERT_TRUE(ParseForm("user=anna&password=a+b%26c%3D%25", fields));
  EXPECT_EQ(fields["user"], "anna");
  EXPECT_EQ(fields["password"], "a b&c=%");
  // A % not followed by two hex digits fails the whole form, in a name as well as in a value.
  for (const char* bad : {"password=%", "password=%4", "password=%zz", "a%=1"})
    EXPECT_FALSE(ParseForm(bad, fields)) << bad;
}

TEST(RequestTextTest, OnlyThePagesOwnOriginActs) {
  // Hosts compare without regard to case, and the scheme must be https when tls is set. A missing
  // or null Origin never matches. The configured proxy origin, passed last, is accepted even
  // though Host names the loopback listener.
  struct Row {
    const char* name;
    const char* origin;
    const char* host;
    bool tls;
    bool same;
  } rows[] = {
      {"own page over TLS", "https://office.example:8443", "office.example:8443", true, true},
      {"case of the host", "https://Office.Example", "office.example", true, true},
      {"another site", "https://evil.example", "office.example", true, false},
      {"plain scheme to a TLS server", "http://office.example", "office.example", true, false},
      {"another port", "https://office.example:9443", "office.example:8443", true, false},
      {"no Origin", "", "office.example", true, false},
      {"null Origin", "null", "office.example", true, false},
      {"loopback without TLS", "http://127.0.0.1:8080", "127.0.0.1:8080", false, true},
      {"the configured proxy's", "https://orvo.example", "127.0.0.1:8080", false, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(SameOrigin(row.origin, row.host, row.tls, "https://orvo.example"), row.same) << row.name;
}

TEST(RequestTextTest, HtmlEscapingLeavesNoMarkup) {
  EXPECT_EQ(HtmlEscaped("<b a=\"x\" c='y'>&"), "&lt;b a=&quot;x&quot; c=&#39;y&#39;&gt;&amp;");
}

TEST(RequestTextTest, OnlyPlausibleUserNamesReachPam) {
  // Refused: an empty name, a leading '-', a blank, a newline, non-ASCII bytes, a slash, and the
  // 33-character name.
  for (const char* good : {"anna", "e2e1a2b3c-alice", "a.b_c", "x"}) EXPECT_TRUE(PlausibleUserName(good)) << good;
  for (const char* bad : {"", "-anna", "an na", "anna\n", "ann\xC3\xA0", "a/b",
                          "abcdefghijklmnopqrstuvwxyz0123456"})
    EXPECT_FALSE(PlausibleUserName(bad)) << bad;
}

}  // namespace
