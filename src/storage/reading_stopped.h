// Telling the operator that the reading of a record file stopped before the
// file's end: a damaged record or key, a connection to the server lost, a
// lock that another workstation held too long.  Whatever reads a file to its
// end (the listing, the look-up list) stops at the first status that is not
// the end of the file, and is then not to pass what it read for the whole
// file.
#ifndef STORAGE_READING_STOPPED_H_
#define STORAGE_READING_STOPPED_H_

#include <string>

// Whether a status that ended a walk through a file is its end (9), not a
// failure that stopped the walk early.
bool ReachedTheEnd(int status);

// What the status means to the operator, in Catalan (code page 850), for
// Translate: "FITXER BLOQUEJAT", ...; empty for a status without a text of
// its own.
std::string RecordStatusReason(int status);

// The operator's text, in the session's language: what (a Catalan text,
// translated), the file open as fileNumber, and in brackets the reason and
// the status: "EL LLISTAT NO S'HA IMPRES: ... /srv/zek/DADES/TDespesa.dat
// (FITXER BLOQUEJAT, ESTAT 85)".
std::string ReadingStoppedText(const std::string& what, int fileNumber, int status);

#endif  // STORAGE_READING_STOPPED_H_
