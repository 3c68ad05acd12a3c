// The gateway's configuration: what it serves, where, to whom and within
// which bounds.  Read once at start from a file of "key = value" lines
// ("#" starts a comment line); a key that may repeat ("listen", "setenv")
// adds one more value each time.  ReadGatewayConfig fills a GatewayConfig
// from the text or says, with the line's number, what is wrong; nothing is
// half-applied, and the gateway does not start on an error.
//
// Addresses are literal IPv4 or IPv6 addresses with a port ("127.0.0.1:8443",
// "[::1]:8443", port 0 for one the system chooses).  An address outside the
// loopback range is served only over TLS: the configuration is refused when
// one is given without a certificate and its key.
#ifndef WEB_GATEWAY_GATEWAY_CONFIG_H_
#define WEB_GATEWAY_GATEWAY_CONFIG_H_

#include <string>
#include <vector>

struct ListenAddress {
  std::string address;  // literal, without brackets
  unsigned short port = 0;
  bool loopback = false;
};

struct GatewayConfig {
  std::vector<ListenAddress> listen;  // default 127.0.0.1:8443
  std::string certificate;  // PEM certificate chain; with key, every address is TLS
  std::string key;          // PEM private key

  // What each session runs, and the installation's variables it gets.
  std::string program = "/usr/bin/expcodes";
  std::string root;         // ZEKROOT
  std::string programDir;   // ZEKEXE
  // ZEKTMP: %u the user name, %h the home directory, %n the session's number
  // among the operator's (1, 2, ...: each tab has a work directory of its
  // own, as two sessions never share one), %% a "%".
  std::string workDir = "%h/.expcodes/%n/";
  std::string workTemplate;  // Sessio.ini and OrvoTerm.ini copied from here when missing
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";
  std::vector<std::string> environment;  // further NAME=VALUE for the program

  // Who may log in.
  std::string pamService = "expcodes-web";
  unsigned minUid = 1000;

  // Bounds.
  unsigned sessionsPerOperator = 4;
  unsigned sessions = 64;
  unsigned connections = 512;
  unsigned idleSeconds = 1800;        // a session without a key for this long ends
  unsigned loginSeconds = 43200;      // a login unused for this long is forgotten
  unsigned loginFailureDelayMs = 2000;  // the first failed login's answer waits this long
  unsigned requestSeconds = 30;       // to send a request's header once connected
  std::size_t maxFrameBytes = 65536;  // one message from the page (a paste)
  std::size_t maxHeaderBytes = 8192;
  std::string assets = "/usr/share/expcodes/web";  // the page and the terminal widget
  std::string origin;  // a further Origin the page may be served under (a proxy's)

  bool tls() const { return !certificate.empty(); }
};

// Fills config from the text (starting from config's values, the defaults).
// Returns the empty text, or what is wrong with the line's number.
std::string ReadGatewayConfig(const std::string& text, GatewayConfig& config);

// Reads the file at path into config; the error names the file.
std::string LoadGatewayConfig(const std::string& path, GatewayConfig& config);

// Parses "ADDRESS:PORT" into listen; false when it is not one.
bool ParseListenAddress(const std::string& text, ListenAddress& listen);

// The work directory of an operator's session from the pattern (see
// GatewayConfig::workDir); ends with "/".
std::string OperatorWorkDir(const std::string& pattern, const std::string& user,
                            const std::string& home, unsigned number);

#endif  // WEB_GATEWAY_GATEWAY_CONFIG_H_
