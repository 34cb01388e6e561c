/*
 * Constructs, copies and prints change sets of `task_series`. insert fills the five required
 * columns into `rest`. copyWith applies only the Replace slots it is given. toColumns and the
 * stream operators delegate to the table mapping over TaskSeriesTable's column tuple.
 */
#include "app/data/local/task_series_row.h"

#include "app/data/local/table_mapping.h"

namespace kelvara {

TaskSeriesCompanion TaskSeriesCompanion::insert(std::string id, std::string title, std::string repeatType,
                                                Instant createdAt, Instant updatedAt, TaskSeriesCompanion rest) {
  rest.id = std::move(id);
  rest.title = std::move(title);
  rest.repeatType = std::move(repeatType);
  rest.createdAt = createdAt;
  rest.updatedAt = updatedAt;
  return rest;
}

TaskSeriesCompanion TaskSeriesCompanion::copyWith(const TaskSeriesCompanionChanges& changes) const {
  TaskSeriesCompanion copy = *this;
  // Only the repeat rule, its timing and end, and the updatedAt and syncedAt stamps can be
  // replaced. id, owner, title, notes, tags and the other slots stay as copied.
  changes.repeatType.applyTo(copy.repeatType);
  changes.repeatDays.applyTo(copy.repeatDays);
  changes.dueTime.applyTo(copy.dueTime);
  changes.reminderDaysBefore.applyTo(copy.reminderDaysBefore);
  changes.reminderTime.applyTo(copy.reminderTime);
  changes.endsOn.applyTo(copy.endsOn);
  changes.maxCount.applyTo(copy.maxCount);
  changes.endedAt.applyTo(copy.endedAt);
  changes.updatedAt.applyTo(copy.updatedAt);
  changes.syncedAt.applyTo(copy.syncedAt);
  // Every copy has an absent rowid, so no row number is carried over from the source.
  copy.rowid = absent;
  return copy;
}

std::vector<std::pair<std::string_view, SqlValue>> TaskSeriesCompanion::toColumns() const {
  return changeSetColumns<TaskSeriesTable>(*this);
}

std::ostream& operator<<(std::ostream& out, const TaskSeriesRow& row) {
  return printRow<TaskSeriesTable>(out, row);
}
std::ostream& operator<<(std::ostream& out, const TaskSeriesCompanion& change) {
  return printChangeSet<TaskSeriesTable>(out, change);
}

}  // namespace kelvara
