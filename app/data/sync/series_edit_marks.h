#pragma once

#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/data/local/settings_dao.h"
#include "app/data/local/task_row.h"

namespace kelvara {

// What series edits changed on occurrences that were in step with the backend, so that such an
// occurrence's upload replaces only those columns, and only where the backend still holds their
// values from before the edit: another device's edit of that one occurrence stays.
//
// Kept as one JSON text under a settings key: occurrence id → {"was": {wire column: its value
// before the first edit}, "row": the occurrence's wire text as the last edit left it}. A mark
// holds only while the occurrence is still that row; any other change uploads the row whole.
class SeriesEditMarks {
 public:
  // The stored text (none, empty or unreadable: no marks).
  static SeriesEditMarks parse(const std::optional<std::string>& stored);
  std::string text() const { return _marks.dump(); }
  bool empty() const { return _marks.empty(); }
  // On the database worker: the marks stored, and storing these in their place.
  static SeriesEditMarks loadFrom(const SettingsDao& settings);
  void storeIn(const SettingsDao& settings) const;

  // A series edit made `before` into `after` (which differ). Marked when `before` was in step
  // with the backend, or was itself what a marked edit left; otherwise the mark goes.
  void note(const TaskRow& before, const TaskRow& after);
  // The changed columns with their values before the edits, while `row` is what they left.
  std::optional<nlohmann::json> changedColumns(const TaskRow& row) const;
  bool contains(const std::string& id) const { return _marks.contains(id); }
  void forget(const std::string& id) { _marks.erase(id); }
  // The backend took the occurrence's upload `sent` as `stored` while the occurrence changed
  // again here: the columns it now holds from `sent` are the values the next upload replaces.
  void uploadedBefore(const std::string& id, const nlohmann::json& sent, const nlohmann::json& stored);
  // Keeps the marks of `ids` alone (a mark is of use only while its occurrence waits for
  // upload); whether any went.
  bool keepOnly(const std::set<std::string>& ids);

 private:
  nlohmann::json _marks = nlohmann::json::object();
};

}  // namespace kelvara
