// Telling the operator what went wrong.  Every failure to write, start or
// finish what the operator asked for, and every file the program needs but
// cannot read, is reported through ReportFailure with a text in the session's
// language that names the file or program and the reason.  The program sets
// the reporter at start-up (a message box and one key); lower layers report
// through it without knowing the screen.  Tests set one that records.
#ifndef SESSION_FAILURE_REPORT_H_
#define SESSION_FAILURE_REPORT_H_

#include <functional>
#include <string>

#include "platform/processes.h"
#include "platform/work_file.h"

// Shows the text to the operator through the reporter set; without one,
// nothing is shown.
void ReportFailure(const std::string& text);

void SetFailureReporter(std::function<void(const std::string& text)> reporter);

// The system's error number in words, in the session's language ("PERM\xD6S
// DENEGAT"); one without a text of its own is told by its number.
std::string Reason(int code);

// The text for a file that failed: what (a Catalan text, translated), the
// file's name and, in brackets, the reason: "NO ES POT ESCRIURE EL FITXER
// /srv/zek/tmp/Sessio.ini (NO QUEDA ESPAI AL DISC)".
std::string FailureText(const std::string& what, const FileError& error);

// The text for a started program that failed: it could not start (with the
// reason), outstayed its time limit, was ended by a signal, or ended with a
// status other than 0.
// program is its suite path.
std::string ProgramFailureText(const std::string& program, const ProgramOutcome& outcome);

#endif  // SESSION_FAILURE_REPORT_H_
