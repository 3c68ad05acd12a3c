// Failures told outside the screen: on standard error, for whoever started
// the program, once the terminal is given back (a message box leaves nothing
// behind), and in the system log, for the administrator.  Owns no state but
// the system log's connection, opened on the first line logged.
#ifndef PLATFORM_DIAGNOSTICS_H_
#define PLATFORM_DIAGNOSTICS_H_

#include <string>

// Writes "program: text" and a line end to standard error, the code page 850
// text converted to the character set of the user's locale (LC_ALL,
// LC_CTYPE, LANG): UTF-8, or another set through iconv, characters it lacks
// written as near as it has them.
void WriteDiagnostic(const std::string& program, const std::string& cp850Text);

// The line WriteDiagnostic writes for the text in a character set (as
// nl_langinfo(CODESET) names it), without the program's name: control
// characters become blanks.
std::string DiagnosticText(const std::string& cp850Text, const std::string& charset);

// Sends the text to the system log (syslog(3), facility LOG_USER, priority
// LOG_ERR) as one line in UTF-8, tagged with program and the process id;
// line ends and other control characters become blanks.
void LogToSystem(const std::string& program, const std::string& cp850Text);

#endif  // PLATFORM_DIAGNOSTICS_H_
