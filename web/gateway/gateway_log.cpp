/*
 * Sends the gateway's log lines to syslog: access events go to the authpriv facility and the rest
 * to the daemon facility. Each line first passes through LogSafe, so control characters become
 * "?". OpenGatewayLog sets the identity and options that the later calls use, and copies lines to
 * standard error only when JOURNAL_STREAM is unset.
 */
#include "gateway_log.h"

#include <syslog.h>

#include <cstdlib>

void OpenGatewayLog() {
  const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
  ::openlog("expcodes-web", LOG_PID | LOG_NDELAY | (journal ? 0 : LOG_PERROR), LOG_DAEMON);
}

std::string LogSafe(const std::string& text) {
  std::string safe = text;
  for (char& c : safe)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return safe;
}

void LogAccess(const std::string& text) {
  ::syslog(LOG_AUTHPRIV | LOG_NOTICE, "%s", LogSafe(text).c_str());
}

void LogEvent(const std::string& text) { ::syslog(LOG_DAEMON | LOG_INFO, "%s", LogSafe(text).c_str()); }

void LogError(const std::string& text) { ::syslog(LOG_DAEMON | LOG_ERR, "%s", LogSafe(text).c_str()); }
