// Translation of the program's Catalan texts into the session's language
// through the language file ROOT\LOCALE\<dictionaryName>.LNG.
#ifndef SESSION_TRANSLATION_H_
#define SESSION_TRANSLATION_H_

#include <string>

#include "platform/work_file.h"

// The language file's name, without directory or extension; programName when
// empty.
extern std::string dictionaryName;

// Whether the language file is read with the 32-byte compares of processors
// that have them (the default).  Both readings find the same entries; tests
// read files both ways.
extern bool languageFileWideCompares;

// The text in the session's language, or the text unchanged.  Never fails.
std::string Translate(const std::string& text);

// Why the language file could not be read by the latest Translate that
// needed it, when it exists (code 0 when it was read, or is missing).
const FileError& LanguageFileError();

#endif  // SESSION_TRANSLATION_H_
