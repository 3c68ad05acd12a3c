/*
 * Checks an operator's password through PAM and reads the account's uid, primary group, home and
 * group list from the host's user database. CheckPassword hands the name and password to PAM
 * through Converse, which reaches them via a Conversation pointing at the caller's strings. Those
 * strings and the conversation therefore need to live only for that one call. LookUpOperator fills
 * an Operator with the reentrant lookups, growing its buffers until the answer fits.
 */
#include "operator_account.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Borrowed pointers to the caller's strings, valid only while CheckPassword runs; it ends PAM
// before returning.
struct Conversation {
  const std::string* user;
  const std::string* password;
};

// Answers PAM's prompts: the password for a hidden one, the user name for a
// shown one; messages are dropped.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0) return PAM_CONV_ERR;
  const auto* conversation = static_cast<const Conversation*>(data);
  // calloc leaves every resp null, so a prompt of another style (an error or info message) gets no
  // answer; by PAM's convention the module frees the array and its strings.
  auto* replies = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const std::string* answer = nullptr;
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) answer = conversation->password;
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) answer = conversation->user;
    if (answer == nullptr) continue;
    replies[i].resp = ::strdup(answer->c_str());
    if (replies[i].resp == nullptr) {
      // On a failed copy the answers made so far are freed with the array, since PAM gets nothing
      // back.
      for (int j = 0; j < i; ++j) std::free(replies[j].resp);
      std::free(replies);
      return PAM_BUF_ERR;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

// PAM modules ask for a delay after a failure; the gateway makes it itself,
// without holding a thread, so the request is noted and ignored here.
void IgnoreDelay(int, unsigned, void*) {}

}  // namespace

bool PlausibleUserName(const std::string& user) {
  // Example: "-root" and any 33-character name are refused before the loop; "ann.b_2" passes.
  if (user.empty() || user.size() > 32 || user[0] == '-') return false;
  for (char c : user) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

LoginCheck CheckPassword(const std::string& service, const std::string& user,
                         const std::string& password, const std::string& remoteAddress) {
  Conversation conversation{&user, &password};
  const pam_conv conv{Converse, &conversation};
  pam_handle_t* pam = nullptr;
  // PAM keeps a pointer to conv, and through it to conversation, both on this stack frame until
  // pam_end.
  int status = ::pam_start(service.c_str(), user.c_str(), &conv, &pam);
  if (status != PAM_SUCCESS) return {false, "PAM service " + service + " could not start"};
  ::pam_set_item(pam, PAM_RHOST, remoteAddress.c_str());
  ::pam_set_item(pam, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&IgnoreDelay));
  LoginCheck check;
  status = ::pam_authenticate(pam, PAM_DISALLOW_NULL_AUTHTOK);
  // Account management runs only after a good password, so an expired or locked account refuses
  // even with the right password; the status of the last step run is the one reported and given to
  // pam_end.
  if (status == PAM_SUCCESS) status = ::pam_acct_mgmt(pam, PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS) {
    check.accepted = true;
  } else if (status == PAM_NEW_AUTHTOK_REQD) {
    check.reason = "the password has expired and must be changed first";
  } else {
    check.reason = ::pam_strerror(pam, status);
  }
  ::pam_end(pam, status);
  return check;
}

std::string LookUpOperator(const std::string& user, Operator& op) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed bound; 16384 bytes is the start then.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  int error;
  // getpwnam_r gives ERANGE when the buffer is too small: the buffer doubles until the entry fits
  // or the size reaches 1 MiB (1u << 20), after which the ERANGE stands and is reported below.
  while ((error = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // A missing account gives found null with error 0, hence the separate text.
  if (found == nullptr) return error != 0 ? std::strerror(error) : "no such account";
  op.user = user;
  op.uid = entry.pw_uid;
  op.gid = entry.pw_gid;
  op.home = entry.pw_dir != nullptr ? entry.pw_dir : "";
  // getgrouplist returns -1 when the list does not fit and sets count to the number needed; the
  // list is regrown to that size and asked again. A count that does not grow cannot succeed, so
  // the loop stops instead of spinning. On success count is the number written, which trims the
  // list.
  int count = 32;
  op.groups.assign(static_cast<std::size_t>(count), 0);
  while (::getgrouplist(user.c_str(), entry.pw_gid, op.groups.data(), &count) < 0) {
    if (count <= static_cast<int>(op.groups.size())) return "its groups cannot be read";
    op.groups.assign(static_cast<std::size_t>(count), 0);
  }
  op.groups.resize(static_cast<std::size_t>(count));
  return "";
}
