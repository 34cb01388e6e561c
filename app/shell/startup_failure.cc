/*
 * Turns a start-up exception into what the failure window shows. startupFailureOf keeps the
 * message and, for a database error, its SQLite code; startupFailureReasonOf maps that code to a
 * reason; buildStartupFailureView takes the localized texts for the reason and adds the file rows
 * only when there is a code.
 */
#include "app/shell/startup_failure.h"

#include <sqlite3.h>

#include <utility>

#include "app/base/log.h"
#include "app/data/local/database_error.h"

namespace kelvara {

StartupFailure startupFailureOf(std::exception_ptr error, std::string storePath) {
  StartupFailure failure{describeException(error), std::nullopt, std::move(storePath)};
  try {
    // Rethrowing is how the exception's type is tested; a null pointer or any other type leaves
    // storeCode empty.
    if (error) std::rethrow_exception(error);
  } catch (const DatabaseError& storeError) {
    failure.storeCode = storeError.sqliteCode();
  } catch (...) {
  }
  return failure;
}

StartupFailureReason startupFailureReasonOf(const StartupFailure& failure) {
  using Reason = StartupFailureReason;
  if (!failure.storeCode) return Reason::otherFailure;
  // The low byte of an extended code is its primary code, so SQLITE_BUSY_SNAPSHOT counts as
  // locked; a code of 0 falls to otherStoreFailure.
  switch (*failure.storeCode & 0xff) {
    case SQLITE_NOTADB:
      return Reason::notADatabase;
    case SQLITE_CORRUPT:
      return Reason::damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Reason::locked;
    case SQLITE_FULL:
      return Reason::diskFull;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return Reason::noAccess;
    default:
      return Reason::otherStoreFailure;
  }
}

StartupFailureView buildStartupFailureView(const StartupFailure& failure, const AppLocalizations& strings) {
  StartupFailureTexts texts = startupFailureTexts(strings, startupFailureReasonOf(failure));
  StartupFailureView view;
  // The title repeats the heading, so it is copied before the heading is moved.
  view.title = texts.heading;
  view.heading = std::move(texts.heading);
  view.cause = std::move(texts.cause);
  if (failure.storeCode) {
    view.fileLabel = std::move(texts.fileLabel);
    view.filePath = failure.storePath;
    view.leftAsItWas = std::move(texts.leftAsItWas);
  }
  view.advice = std::move(texts.advice);
  view.detailsLabel = std::move(texts.detailsLabel);
  view.details = failure.detail;
  view.closeLabel = std::move(texts.close);
  return view;
}

}  // namespace kelvara
