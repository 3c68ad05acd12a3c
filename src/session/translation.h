// Translation of the program's Catalan texts into the session's language
// through the language file ROOT\LOCALE\<dictionaryName>.LNG, which
// session/language_file.h reads and keeps, reading it again whenever it has
// changed, so that every lookup gives what reading it afresh would.
#ifndef SESSION_TRANSLATION_H_
#define SESSION_TRANSLATION_H_

#include <string>

#include "platform/work_file.h"

// The language file's name, without directory or extension; programName when
// empty.
extern std::string dictionaryName;

// The text in the session's language, or the text unchanged.  Never fails:
// a language file that cannot be read leaves every text in Catalan.
std::string Translate(const std::string& text);

// Reads the session's language file now, as Translate does when it needs it:
// nothing for a Catalan session; otherwise dictionaryName is set (to
// programName when empty) and the file is read, created empty when missing.
// Returns why a language file that exists could not be read (code 0 when it
// was read, is missing, or the session needs none).
FileError LoadLanguageFile();

#endif  // SESSION_TRANSLATION_H_
