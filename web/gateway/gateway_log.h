// The gateway's log: every login, logout and refusal, and each session's
// start and end, go to syslog (journald takes them from there); with the
// authentication facility for what concerns logins.  Run outside the
// journal (no JOURNAL_STREAM), each line is written to standard error too.
#ifndef WEB_GATEWAY_GATEWAY_LOG_H_
#define WEB_GATEWAY_GATEWAY_LOG_H_

#include <string>

void OpenGatewayLog();

// Security events: logins, logouts, refusals (authpriv facility).
void LogAccess(const std::string& text);
// The gateway's own work: start, sessions, faults (daemon facility).
void LogEvent(const std::string& text);
void LogError(const std::string& text);

// The text with every control character shown as "?" (a user name or header
// never forges a line of the log).
std::string LogSafe(const std::string& text);

#endif  // WEB_GATEWAY_GATEWAY_LOG_H_
