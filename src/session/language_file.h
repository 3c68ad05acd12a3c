// The language file read into memory.  The file is a sequence of entries of
// four texts in the value syntax (session/value_reader.h): a Catalan key,
// then its Galician, Occitan and Spanish texts, counted by texts and not by
// lines; the first entry of a key wins.
//
// The program keeps one language file in memory, the one last read: its
// bytes, read whole into a buffer of the file's size, and its entries as
// places in those bytes, found through an open-addressing hash table of
// their keys.  ReadLanguageFile reads the file again only when the file on
// disk is another one or has changed, so that lookups give what reading the
// file afresh every time would.  Translation (session/translation.h) is its
// one user.
#ifndef SESSION_LANGUAGE_FILE_H_
#define SESSION_LANGUAGE_FILE_H_

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/work_file.h"

// Whether language files are read with the 32-byte compares of processors
// that have them (the default).  Both readings find the same entries; tests
// read files both ways.
extern bool languageFileWideCompares;

// The translations of an entry, in the order the file holds them.
enum class LanguageColumn { kGalician = 0, kOccitan = 1, kSpanish = 2 };

// Reads the language file at hostPath through files, creating it empty when
// it is missing.  Returns code 0 when the file was read (or is the one read
// before, unchanged) and when it is missing and cannot be created (no LOCALE
// directory, for one): lookups then find what it holds, or nothing.
// Otherwise the error names the file and why it could not be read (a
// directory or another non-regular file in its place, a failed open, status
// or read, too large, no memory); lookups then find nothing.
FileError ReadLanguageFile(Files& files, const std::string& hostPath);

// The text of column in the entry of the file last read whose key is
// exactly key (same bytes, same length); false when no entry has that key or
// the last read found no file.
bool FindTranslation(std::string_view key, LanguageColumn column, std::string& text);

#endif  // SESSION_LANGUAGE_FILE_H_
