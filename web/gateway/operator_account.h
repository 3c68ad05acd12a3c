// Operators' accounts on this host: the password checked through PAM (the
// host's own accounts and rules, so operators keep the Unix accounts they
// have) and the account's user, groups and home looked up for the session
// that will run as it.  Both block (PAM may take its time): the gateway
// calls them off its main thread.
#ifndef WEB_GATEWAY_OPERATOR_ACCOUNT_H_
#define WEB_GATEWAY_OPERATOR_ACCOUNT_H_

#include <string>

#include "access_control.h"

// Whether the text may be a user name at all: 1-32 letters, digits, ".",
// "_" and "-", not starting with "-" (anything else is refused unread, and
// never reaches the log or PAM).
bool PlausibleUserName(const std::string& user);

struct LoginCheck {
  bool accepted = false;
  std::string reason;  // why not, for the log (never shown to the browser)
};

// Authenticates user with password through the PAM service, then checks the
// account (expired, locked, password to be changed all refuse).  PAM's own
// delay after a failure is left to the caller, which answers later without
// holding a thread.  remoteAddress is told to PAM as the remote host.
LoginCheck CheckPassword(const std::string& service, const std::string& user,
                         const std::string& password, const std::string& remoteAddress);

// Looks up user's account: uid, primary group, home and every group it is a
// member of.  Returns the empty text, or why it cannot be had.
std::string LookUpOperator(const std::string& user, Operator& op);

#endif  // WEB_GATEWAY_OPERATOR_ACCOUNT_H_
