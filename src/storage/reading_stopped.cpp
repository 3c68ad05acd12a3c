#include "storage/reading_stopped.h"

#include "platform/codepage.h"
#include "session/translation.h"
#include "storage/btrcall.h"
#include "storage/record_layer.h"

bool ReachedTheEnd(int status) { return status == kStatusEndOfFile; }

std::string RecordStatusReason(int status) {
  switch (status) {
    case kStatusIoError:
      // The record manager says the same of a damaged record or key and of
      // a server it can no longer reach.
      return "FITXER MALM\xD4S O CONNEXI\xE0 PERDUDA";
    case kStatusFileNotOpen:
      return "FITXER NO OBERT";
    case kStatusRecordLocked:
      return "REGISTRE BLOQUEJAT";
    case kStatusFileLocked:
      return "FITXER BLOQUEJAT";
    default:
      return "";
  }
}

std::string ReadingStoppedText(const std::string& what, int fileNumber, int status) {
  const std::string reason = RecordStatusReason(status);
  const std::string number = Translate("ESTAT ") + std::to_string(status);
  const std::string name = Utf8ToCp850(RecordFileName(fileNumber));
  return Translate(what) + name + (name.empty() ? "" : " ") + "(" +
         (reason.empty() ? number : Translate(reason) + ", " + number) + ")";
}
