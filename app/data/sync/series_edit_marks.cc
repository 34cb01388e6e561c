/*
 * Keeps, for each occurrence id, the pre-edit values of columns that series edits changed, stored
 * as one JSON text in a settings entry. note records or extends a mark as edits happen.
 * changedColumns hands those values to the upload only while the row still matches the mark's
 * saved text. uploadedBefore and keepOnly adjust or prune the marks after uploads. loadFrom and
 * storeIn read and write the whole set at once through awaitInline.
 */
#include "app/data/sync/series_edit_marks.h"

#include "app/data/local/await_inline.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

using nlohmann::json;

namespace {

// The row as the marks compare it: its wire form, whoever signs in.
json wireOf(const TaskRow& row) { return json(taskToWire(row, "")); }

}  // namespace

SeriesEditMarks SeriesEditMarks::parse(const std::optional<std::string>& stored) {
  SeriesEditMarks marks;
  // Unparseable or non-object text is dropped silently and gives no marks.
  if (!stored || stored->empty()) return marks;
  json parsed = json::parse(*stored, nullptr, false);
  if (parsed.is_object()) marks._marks = std::move(parsed);
  return marks;
}

SeriesEditMarks SeriesEditMarks::loadFrom(const SettingsDao& settings) {
  return parse(awaitInline(settings.get(std::string(settings_keys::kSeriesEditMarks))));
}

void SeriesEditMarks::storeIn(const SettingsDao& settings) const {
  // No marks are stored as an empty string, which parse reads back as none.
  awaitInline(settings.set(std::string(settings_keys::kSeriesEditMarks), empty() ? std::string() : text()));
}

void SeriesEditMarks::note(const TaskRow& before, const TaskRow& after) {
  const json was = wireOf(before);
  const json now = wireOf(after);
  json changed = json::object();
  // A row not in step with the backend keeps its mark only if it is still exactly what the last
  // marked edit left. In that case the earlier pre-edit values are extended rather than replaced.
  if (!before.syncedAt) {
    const auto mark = _marks.find(before.id);
    if (mark == _marks.end() || mark->value("row", "") != was.dump()) {
      _marks.erase(before.id);
      return;
    }
    changed = mark->value("was", json::object());
  }
  for (const auto& [column, value] : now.items()) {
    // Only a column's first pre-edit value is kept, and updated_at never counts as a change.
    if (column != "updated_at" && value != was.at(column) && !changed.contains(column)) changed[column] = was.at(column);
  }
  _marks[before.id] = json{{"was", std::move(changed)}, {"row", now.dump()}};
}

std::optional<json> SeriesEditMarks::changedColumns(const TaskRow& row) const {
  const auto mark = _marks.find(row.id);
  if (mark == _marks.end() || !mark->is_object() || mark->value("row", "") != wireOf(row).dump()) return std::nullopt;
  const auto was = mark->find("was");
  if (was == mark->end() || !was->is_object()) return std::nullopt;
  return *was;
}

void SeriesEditMarks::uploadedBefore(const std::string& id, const json& sent, const json& stored) {
  const auto mark = _marks.find(id);
  if (mark == _marks.end() || !mark->is_object()) return;
  const auto was = mark->find("was");
  if (was == mark->end() || !was->is_object()) return;
  for (auto& [column, value] : was->items()) {
    // Only columns the backend still holds as sent take the sent value. The others keep their
    // older pre-edit value.
    if (sent.contains(column) && stored.contains(column) && sameWireValue(stored.at(column), sent.at(column))) {
      value = sent.at(column);
    }
  }
}

bool SeriesEditMarks::keepOnly(const std::set<std::string>& ids) {
  bool dropped = false;
  for (auto mark = _marks.begin(); mark != _marks.end();) {
    if (ids.contains(mark.key())) {
      ++mark;
    } else {
      mark = _marks.erase(mark);
      dropped = true;
    }
  }
  return dropped;
}

}  // namespace kelvara
