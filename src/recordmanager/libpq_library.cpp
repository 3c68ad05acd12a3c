/*
 * Loads the PostgreSQL client library at run time and fills one LibpqFunctions table with the
 * functions bound from it. LoadLibpq opens the library on its first call only and returns the
 * table when every symbol bound, else nullptr on that call and every later one. Libpq returns the
 * same table without loading; before LoadLibpq has run, its pointers are null.
 */
#include "recordmanager/libpq_library.h"

#include <dlfcn.h>

namespace {

// The run-time name of the client library (Debian's libpq5).
constexpr const char* kLibraryName = "libpq.so.5";

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  // A name the library lacks gives nullptr, which makes the whole load fail.
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

bool Load(LibpqFunctions& pq) {
  // RTLD_NOW resolves the library's own dependencies at open, so a fault shows here rather than at
  // a first call; RTLD_LOCAL keeps its symbols out of later lookups.
  void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  // The && chain stops at the first missing name, leaving the later entries unset.
  const bool bound =
      Bind(library, "PQcancel", pq.cancel) && Bind(library, "PQclear", pq.clear) &&
      Bind(library, "PQcmdTuples", pq.cmdTuples) &&
      Bind(library, "PQconnectdbParams", pq.connectdbParams) &&
      Bind(library, "PQconninfoFree", pq.conninfoFree) &&
      Bind(library, "PQconninfoParse", pq.conninfoParse) &&
      Bind(library, "PQconsumeInput", pq.consumeInput) &&
      Bind(library, "PQerrorMessage", pq.errorMessage) && Bind(library, "PQexec", pq.exec) &&
      Bind(library, "PQexecParams", pq.execParams) &&
      Bind(library, "PQexecPrepared", pq.execPrepared) && Bind(library, "PQfinish", pq.finish) &&
      Bind(library, "PQfreeCancel", pq.freeCancel) && Bind(library, "PQgetCancel", pq.getCancel) &&
      Bind(library, "PQgetisnull", pq.getisnull) && Bind(library, "PQgetlength", pq.getlength) &&
      Bind(library, "PQgetResult", pq.getResult) && Bind(library, "PQgetvalue", pq.getvalue) &&
      Bind(library, "PQisBusy", pq.isBusy) && Bind(library, "PQnfields", pq.nfields) &&
      Bind(library, "PQntuples", pq.ntuples) && Bind(library, "PQprepare", pq.prepare) &&
      Bind(library, "PQresultErrorField", pq.resultErrorField) &&
      Bind(library, "PQresultErrorMessage", pq.resultErrorMessage) &&
      Bind(library, "PQresultStatus", pq.resultStatus) &&
      Bind(library, "PQsendPrepare", pq.sendPrepare) &&
      Bind(library, "PQsendQueryParams", pq.sendQueryParams) &&
      Bind(library, "PQsendQueryPrepared", pq.sendQueryPrepared) &&
      Bind(library, "PQsetNoticeProcessor", pq.setNoticeProcessor) &&
      Bind(library, "PQsocket", pq.socket) && Bind(library, "PQstatus", pq.status);
  // Only a failed load closes the handle; a successful one keeps the library open, so the bound
  // pointers stay valid for the whole run.
  if (!bound) ::dlclose(library);
  return bound;
}

LibpqFunctions functions{};

}  // namespace

const LibpqFunctions* LoadLibpq() {
  // The static is initialised once, even with concurrent callers, so a failed load is never tried
  // again.
  static const bool loaded = Load(functions);
  return loaded ? &functions : nullptr;
}

const LibpqFunctions& Libpq() { return functions; }
