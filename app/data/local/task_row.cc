/*
 * Builds, copies and prints change sets and rows of `tasks`. insert fills the required columns
 * into a companion the caller has already set up. copyWith replaces only the slots its Changes
 * argument carries. Column listing and printing are handed to the generic table mapping, which
 * walks TasksTable's column tuple.
 */
#include "app/data/local/task_row.h"

#include "app/data/local/table_mapping.h"

namespace kelvara {

// The id, title and two instant slots of `rest` are overwritten by the arguments, even if the
// caller had already set them.
TasksCompanion TasksCompanion::insert(std::string id, std::string title, Instant createdAt, Instant updatedAt,
                                      TasksCompanion rest) {
  rest.id = std::move(id);
  rest.title = std::move(title);
  rest.createdAt = createdAt;
  rest.updatedAt = updatedAt;
  return rest;
}

TasksCompanion TasksCompanion::copyWith(const TasksCompanionChanges& changes) const {
  TasksCompanion copy = *this;
  changes.updatedAt.applyTo(copy.updatedAt);
  changes.syncedAt.applyTo(copy.syncedAt);
  changes.dueDate.applyTo(copy.dueDate);
  changes.dueTime.applyTo(copy.dueTime);
  changes.reminderAt.applyTo(copy.reminderAt);
  changes.seriesId.applyTo(copy.seriesId);
  changes.occurrenceDate.applyTo(copy.occurrenceDate);
  // The copy's rowid slot is reset to absent, whatever the source held.
  copy.rowid = absent;
  return copy;
}

std::vector<std::pair<std::string_view, SqlValue>> TasksCompanion::toColumns() const {
  return changeSetColumns<TasksTable>(*this);
}

std::ostream& operator<<(std::ostream& out, const TaskRow& row) { return printRow<TasksTable>(out, row); }
std::ostream& operator<<(std::ostream& out, const TasksCompanion& change) {
  return printChangeSet<TasksTable>(out, change);
}

}  // namespace kelvara
