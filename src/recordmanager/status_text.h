// The record manager's statuses in words, for the tools' messages.
#ifndef RECORDMANAGER_STATUS_TEXT_H_
#define RECORDMANAGER_STATUS_TEXT_H_

#include <string>

// What the status means, in English ("file not found" for 12); a status
// without a name gives "record manager status N".
std::string StatusText(int status);

#endif  // RECORDMANAGER_STATUS_TEXT_H_
