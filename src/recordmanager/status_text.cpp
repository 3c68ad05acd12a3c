/*
 * Turns a record manager status into the English words the tools show, and gives any status
 * without a case of its own a message that still carries its number.
 */
#include "recordmanager/status_text.h"

#include "storage/btrcall.h"

std::string StatusText(int status) {
  switch (status) {
    // Success is the literal 0; every other case uses a named status constant.
    case 0:
      return "success";
    case kStatusInvalidOperation:
      return "invalid operation";
    case kStatusIoError:
      return "input/output error, or the file is damaged";
    case kStatusFileNotOpen:
      return "file not open";
    case kStatusKeyNotFound:
      return "key not found";
    case kStatusDuplicateKey:
      return "a record with this key exists already";
    case kStatusInvalidKeyNumber:
      return "the file has no key of this number";
    case kStatusInvalidPositioning:
      return "no current record";
    case kStatusEndOfFile:
      return "end of file";
    case kStatusInvalidFileName:
      return "invalid file name";
    case kStatusFileNotFound:
      return "file not found";
    case kStatusDataBufferTooShort:
      return "record longer than the data buffer";
    case kStatusInvalidNumberOfKeys:
      return "invalid number of keys";
    case kStatusInvalidKeyPosition:
      return "a key lies outside the record";
    case kStatusInvalidRecordLength:
      return "invalid record length";
    case kStatusInvalidKeyLength:
      return "invalid key length";
    case kStatusInvalidRecordAddress:
      return "no record at this position";
    case kStatusInvalidCollatingSequence:
      return "invalid alternate collating sequence";
    case kStatusFileExists:
      return "the file exists already";
    case kStatusUnsafeDirectory:
      // This is the only message that names a remedy. Either the sticky bit or taking away write
      // permission from group and others clears the refusal Create describes.
      return "the directory may be written by other users and lacks the sticky bit "
             "(chmod +t DIRECTORY, or chmod go-w DIRECTORY)";
    case kStatusRecordLocked:
      return "the record is locked by another user";
    case kStatusFileLocked:
      return "the file is locked by another user";
    case kStatusPermissionDenied:
      return "this user may not write the file";
    // An unnamed status, negative or not, keeps its number in the text. For example, 999 gives
    // "record manager status 999".
    default:
      return "record manager status " + std::to_string(status);
  }
}
