#pragma once

#include <exception>
#include <optional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/l10n/startup_failure_texts.h"

namespace kelvara {

// What went wrong at start-up, as far as the failure window needs it.
struct StartupFailure {
  std::string detail;  // the error's own text, as logged
  // Set when the store failed: SQLite's extended result code, 0 when the store refused itself.
  std::optional<int> storeCode;
  std::string storePath;  // the data file of the run
};

// The failure `error` stands for; `storePath` is the run's data file.
StartupFailure startupFailureOf(std::exception_ptr error, std::string storePath);

StartupFailureReason startupFailureReasonOf(const StartupFailure& failure);

// The failure window's content. The file rows are there for a failure of the store only.
struct StartupFailureView {
  std::string title;
  std::string heading;
  std::string cause;
  std::optional<std::string> fileLabel;
  std::optional<std::string> filePath;
  std::optional<std::string> leftAsItWas;
  std::string advice;
  std::string detailsLabel;
  std::string details;
  std::string closeLabel;
};

StartupFailureView buildStartupFailureView(const StartupFailure& failure, const AppLocalizations& strings);

}  // namespace kelvara
