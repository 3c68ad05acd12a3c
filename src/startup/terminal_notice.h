// The notice the program shows while its terminal is smaller than the 80x25
// screen, compiled in for the four languages of the suite (the language file
// may be out of reach when it is first needed).
#ifndef STARTUP_TERMINAL_NOTICE_H_
#define STARTUP_TERMINAL_NOTICE_H_

#include <string>
#include <vector>

// The notice's lines in code page 850, in the language of the code ("CAT",
// "SPA", "GLG", "OCI"; any other gives Catalan), naming the terminal's
// columns and rows, and last how to leave (Esc or Ctrl+C: the keys the
// terminal takes while the notice shows; the others are dropped).
std::vector<std::string> TooSmallNotice(const std::string& language, int columns, int rows);

#endif  // STARTUP_TERMINAL_NOTICE_H_
