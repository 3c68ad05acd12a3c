/*
 * Tests ReadGatewayConfig, which fills a GatewayConfig from key = value text and returns an empty
 * string or an error message, and OperatorWorkDir, which expands a work-directory pattern. Covered
 * are trimming, comments and CRLF line ends, defaults for keys not given, and refusals that name
 * the offending line. Other cases are the rule that an address outside loopback needs TLS, and a
 * refused text leaving the configuration with no listen addresses.
 */
#include "gateway_config.h"

#include <gtest/gtest.h>

namespace {

TEST(GatewayConfigTest, ReadsEveryKindOfValueAndKeepsDefaultsForTheRest) {
  GatewayConfig config;
  // Blanks around keys and values, CRLF line ends and # comment lines are accepted. listen may
  // repeat, each time adding one more address.
  const std::string error = ReadGatewayConfig(
      "# the office's gateway\n"
      "listen = 127.0.0.1:8443\n"
      "listen = [::1]:8444\r\n"
      "program = /usr/bin/expcodes\n"
      "root = /srv/orvo/\n"
      "setenv = EXPCODES_ESC_DELAY=100\n"
      "sessions_per_operator = 2\n"
      "  idle_seconds=600  \n",
      config);
  ASSERT_EQ(error, "");
  ASSERT_EQ(config.listen.size(), 2u);
  // The brackets around an IPv6 address are stripped and the port is split off.
  EXPECT_EQ(config.listen[1].address, "::1");
  EXPECT_EQ(config.listen[1].port, 8444);
  EXPECT_TRUE(config.listen[1].loopback);
  EXPECT_EQ(config.root, "/srv/orvo/");
  EXPECT_EQ(config.environment, std::vector<std::string>{"EXPCODES_ESC_DELAY=100"});
  EXPECT_EQ(config.sessionsPerOperator, 2u);
  EXPECT_EQ(config.idleSeconds, 600u);
  // sessions was not given, so it keeps its default of 64.
  EXPECT_EQ(config.sessions, 64u);
  // No certificate or key was given, so TLS is off.
  EXPECT_FALSE(config.tls());
}

TEST(GatewayConfigTest, ListensOnLoopbackAloneWhenNoAddressIsGiven) {
  GatewayConfig config;
  ASSERT_EQ(ReadGatewayConfig("", config), "");
  ASSERT_EQ(config.listen.size(), 1u);
  EXPECT_EQ(config.listen[0].address, "127.0.0.1");
  EXPECT_TRUE(config.listen[0].loopback);
}

TEST(GatewayConfigTest, RefusesWhatWouldServeBadlyAndNamesTheLine) {
  struct Row {
    const char* name;
    const char* text;
    const char* error;
  } rows[] = {
      {"address outside loopback without TLS", "listen = 0.0.0.0:443\n",
       "listen 0.0.0.0: an address outside the loopback range needs TLS"},
      {"another host's address without TLS", "listen = 192.0.2.7:443\n", "needs TLS"},
      {"a host name", "listen = localhost:8443\n", "line 1: bad value for listen"},
      {"no port", "listen = 127.0.0.1\n", "line 1: bad value for listen"},
      {"port too large", "listen = 127.0.0.1:70000\n", "line 1: bad value for listen"},
      {"certificate without key", "certificate = /etc/ssl/c.pem\n", "certificate and key go together"},
      {"unknown key", "\n# c\nsesions = 3\n", "line 3: unknown key \"sesions\""},
      {"no equals sign", "listen\n", "line 1: not \"key = value\""},
      {"zero sessions", "sessions = 0\n", "line 1: bad value for sessions"},
      {"number with text", "idle_seconds = 10m\n", "line 1: bad value for idle_seconds"},
      {"relative program", "program = expcodes\n", "program must be an absolute path"},
      {"environment without name", "setenv = =x\n", "line 1: bad value for setenv"},
      {"environment name with blank", "setenv = A B=x\n", "line 1: bad value for setenv"},
      {"more per operator than in all", "sessions = 2\nsessions_per_operator = 3\n",
       "sessions_per_operator is more than sessions"},
  };
  for (const Row& row : rows) {
    GatewayConfig config;
    const std::string error = ReadGatewayConfig(row.text, config);
    EXPECT_NE(error.find(row.error), std::string::npos) << row.name << ": " << error;
    // An empty text gets the loopback default, so an empty listen here shows the refused text was
    // not applied.
    EXPECT_EQ(config.listen.size(), 0u) << row.name << ": a refused configuration is not applied";
  }
}

TEST(GatewayConfigTest, AnyAddressIsServedWithTls) {
  GatewayConfig config;
  // A certificate and a key together turn TLS on, which lets the reader accept the any-address
  // 0.0.0.0.
  ASSERT_EQ(ReadGatewayConfig("listen = 0.0.0.0:443\ncertificate = /c.pem\nkey = /k.pem\n", config), "");
  EXPECT_TRUE(config.tls());
  EXPECT_FALSE(config.listen[0].loopback);
}

TEST(GatewayConfigTest, WorkDirectoryPatternNamesTheOperatorsOwn) {
  struct Row {
    const char* pattern;
    const char* dir;
  } rows[] = {
      {"%h/.expcodes/%n/", "/home/anna/.expcodes/2/"},
      {"/srv/orvo/work/%u-%n", "/srv/orvo/work/anna-2/"},
      {"/srv/100%%/%u/", "/srv/100%/anna/"},
      {"/srv/%x/%", "/srv/%x/%/"},
  };
  // %h gives the home, %u the user, %n the session number and %% one %. An unknown %x and a lone
  // trailing % are kept as they are, and a missing final slash is added.
  for (const Row& row : rows)
    EXPECT_EQ(OperatorWorkDir(row.pattern, "anna", "/home/anna", 2), row.dir) << row.pattern;
}

}  // namespace
