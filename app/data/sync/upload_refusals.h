#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara {

// The rows the backend refused during one run's uploads, and when to give up. A refusal alike
// for several rows in a row (the same status, code and message) is the backend's own, after a
// change of its policies or tables, and would meet every row behind them as well: after the
// third the uploads stop with one message and the rows stay pending. Until a row goes up or
// another refusal comes, the lines of such refusals are held, so a run that stops writes that
// one message alone. Held lines are written at the latest when the object goes.
class UploadRefusals {
 public:
  static constexpr int kAlikeToStop = 3;

  UploadRefusals() = default;
  UploadRefusals(const UploadRefusals&) = delete;
  UploadRefusals& operator=(const UploadRefusals&) = delete;
  ~UploadRefusals();

  // Row `row` of `table` was refused for `why`. `alike` names the kind of refusal; empty when
  // it is the row's own whatever the backend's state (it never adds to a run of alike ones).
  // Gives true when the uploads are to stop.
  bool noteRefused(const std::string& table, const std::string& row, const std::string& alike,
                   const std::string& why);
  // A row went up, which ends a run of alike refusals.
  void noteUploaded();
  // Writes the held lines.
  void flush();

  int64_t count() const { return _count; }
  bool stopped() const { return _stopped; }

 private:
  int64_t _count = 0;
  bool _stopped = false;
  std::optional<std::string> _alike;  // of the refusals held
  std::vector<std::string> _held;
};

}  // namespace kelvara
