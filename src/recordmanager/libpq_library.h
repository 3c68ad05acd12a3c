// The PostgreSQL client library, loaded when an installation first reaches
// its server.  An installation of SQLite files never loads it, nor the dozen
// libraries it brings with it (Kerberos, LDAP, TLS), whose loading would
// otherwise cost every start of every program of the suite several
// milliseconds.  Loaded once per process and never unloaded; only the
// server storage calls it.
#ifndef RECORDMANAGER_LIBPQ_LIBRARY_H_
#define RECORDMANAGER_LIBPQ_LIBRARY_H_

#include <libpq-fe.h>

// The functions the server storage calls, named as in libpq without "PQ".
struct LibpqFunctions {
  decltype(&::PQcancel) cancel;
  decltype(&::PQclear) clear;
  decltype(&::PQcmdTuples) cmdTuples;
  decltype(&::PQconnectdbParams) connectdbParams;
  decltype(&::PQconninfoFree) conninfoFree;
  decltype(&::PQconninfoParse) conninfoParse;
  decltype(&::PQconsumeInput) consumeInput;
  decltype(&::PQerrorMessage) errorMessage;
  decltype(&::PQexec) exec;
  decltype(&::PQexecParams) execParams;
  decltype(&::PQexecPrepared) execPrepared;
  decltype(&::PQfinish) finish;
  decltype(&::PQfreeCancel) freeCancel;
  decltype(&::PQgetCancel) getCancel;
  decltype(&::PQgetisnull) getisnull;
  decltype(&::PQgetlength) getlength;
  decltype(&::PQgetResult) getResult;
  decltype(&::PQgetvalue) getvalue;
  decltype(&::PQisBusy) isBusy;
  decltype(&::PQnfields) nfields;
  decltype(&::PQntuples) ntuples;
  decltype(&::PQprepare) prepare;
  decltype(&::PQresultErrorField) resultErrorField;
  decltype(&::PQresultErrorMessage) resultErrorMessage;
  decltype(&::PQresultStatus) resultStatus;
  decltype(&::PQsendPrepare) sendPrepare;
  decltype(&::PQsendQueryParams) sendQueryParams;
  decltype(&::PQsendQueryPrepared) sendQueryPrepared;
  decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
  decltype(&::PQsocket) socket;
  decltype(&::PQstatus) status;
};

// Loads the library on the first call: its functions, or nullptr when it
// is not installed or lacks one of them (then every call says so again).
const LibpqFunctions* LoadLibpq();

// The functions of the library already loaded; only after LoadLibpq
// succeeded (a connection exists).
const LibpqFunctions& Libpq();

#endif  // RECORDMANAGER_LIBPQ_LIBRARY_H_
