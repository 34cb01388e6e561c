/*
 * Counts refused uploads and holds the log lines of a run of alike refusals until the run breaks.
 * When the run reaches kAlikeToStop, its held lines are dropped and one stop message is written
 * instead.
 */
#include "app/data/sync/upload_refusals.h"

#include "app/base/log.h"

namespace kelvara {

UploadRefusals::~UploadRefusals() { flush(); }

bool UploadRefusals::noteRefused(const std::string& table, const std::string& row, const std::string& alike,
                                 const std::string& why) {
  ++_count;
  // A row's own refusal, or a refusal of a different kind, breaks the run, so the old run's held
  // lines are written first.
  if (alike.empty() || alike != _alike) flush();
  std::string line = "upload of " + table + " row " + row + " refused, kept pending: " + why;
  if (alike.empty()) {
    debugLog(line);
    return false;
  }
  _alike = alike;
  _held.push_back(std::move(line));
  // With kAlikeToStop at 3, the first two alike refusals are only held; the third clears them and
  // returns true.
  if (static_cast<int>(_held.size()) < kAlikeToStop) return false;
  _held.clear();
  _stopped = true;
  debugLog("uploads stopped: the backend refused " + std::to_string(kAlikeToStop) + " rows in a row alike (" + why +
           "); every row still to upload is kept for the next run");
  return true;
}

void UploadRefusals::noteUploaded() { flush(); }

void UploadRefusals::flush() {
  for (const auto& line : _held) debugLog(line);
  _held.clear();
  _alike.reset();
}

}  // namespace kelvara
