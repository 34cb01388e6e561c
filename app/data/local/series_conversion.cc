#include "app/data/local/series_conversion.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/data/local/series_conversion_legacy_task.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/models/calendar_date.h"
#include "app/data/models/series_timing.h"

namespace kelvara {
namespace {

// The 17 placeholders match the bindAll list in writeSeries in order, and synced_at is fixed to
// NULL; OR REPLACE lets a key that is already present overwrite the row instead of failing.
constexpr std::string_view kInsertSeries =
    "INSERT OR REPLACE INTO task_series (id, user_id, title, notes, estimated_pomodoros, tags, repeat_type, "
    "repeat_days, due_time, reminder_days_before, reminder_time, ends_on, max_count, ended_at, created_at, "
    "updated_at, deleted_at, synced_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL)";
// Six values are bound in updateRow's order, with the row id last.
constexpr std::string_view kUpdateTask =
    "UPDATE tasks SET series_id = ?, occurrence_date = ?, due_date = ?, due_time = ?, deleted_at = ? WHERE id = ?";

using RowIndex = size_t;

// The old rows sorted into templates, instances grouped by the todo they repeat, and the
// repeating todos themselves, each in reading order.
struct LegacyKinds {
  // Maps a template id to its first row; a later template with the same id is ignored.
  std::map<std::string, RowIndex> templates;
  // Keyed by repeatTemplateId, the series id the instances point to, even when no template row
  // carries it.
  std::map<std::string, std::vector<RowIndex>> instances;
  std::map<std::string, RowIndex> roots;
  // Series ids without repeats: template ids, instance keys, root ids, by first appearance.
  std::vector<std::string> seriesKeys;
};

// A top-level repeating todo that is no instance and no template; a completed one only
// when something still repeats it.
bool isRepeatingRoot(const LegacyTask& t, const LegacyKinds& kinds) {
  return !t.isTemplate && !t.parentId && !t.repeatTemplateId && t.repeats() &&
         (!t.isCompleted || kinds.instances.contains(t.id));
}

LegacyKinds sortIntoKinds(const std::vector<LegacyTask>& rows) {
  LegacyKinds kinds;
  std::vector<std::string> templateOrder, instanceOrder, rootOrder;
  for (RowIndex i = 0; i < rows.size(); ++i) {
    const LegacyTask& t = rows[i];
    if (t.isTemplate) {
      if (kinds.templates.emplace(t.id, i).second) templateOrder.push_back(t.id);
    } else if (t.isInstance()) {
      // operator[] creates the group the first time a key is seen, and that is when the key joins
      // instanceOrder.
      auto& group = kinds.instances[*t.repeatTemplateId];
      if (group.empty()) instanceOrder.push_back(*t.repeatTemplateId);
      group.push_back(i);
    }
  }
  // The root test needs the complete instance groups, so roots come last.
  for (RowIndex i = 0; i < rows.size(); ++i) {
    if (isRepeatingRoot(rows[i], kinds) && kinds.roots.emplace(rows[i].id, i).second) rootOrder.push_back(rows[i].id);
  }
  std::set<std::string> seen;
  // Example: template A, an instance group under A and root B give seriesKeys [A, B]; `seen` drops
  // A the second time.
  for (const auto* order : {&templateOrder, &instanceOrder, &rootOrder}) {
    for (const auto& key : *order) {
      if (seen.insert(key).second) kinds.seriesKeys.push_back(key);
    }
  }
  return kinds;
}

// Where an old row ends up: its series and the day it stands for there.
struct Link {
  std::string seriesId;
  std::optional<std::string> occurrenceDay;
};

class SeriesConversion {
 public:
  // Members are initialised in declaration order: `_report` exists before readLegacyTasks fills
  // it, and `_kinds` is built after `_rows`.
  SeriesConversion(Connection& connection, int64_t now)
      : _connection(connection),
        _now(now),
        _rows(readLegacyTasks(connection, _report)),
        _kinds(sortIntoKinds(_rows)),
        _links(_rows.size()) {}

  void run() {
    Statement insertSeries = _connection.prepare(kInsertSeries);
    // All series go first, because updateRow needs the `_links` that writeSeries sets.
    for (const auto& key : _kinds.seriesKeys) writeSeries(insertSeries, key);
    Statement updateTask = _connection.prepare(kUpdateTask);
    for (RowIndex i = 0; i < _rows.size(); ++i) updateRow(updateTask, i);
    report();
  }

 private:
  const LegacyTask* find(const std::map<std::string, RowIndex>& byId, const std::string& key) const {
    const auto it = byId.find(key);
    return it == byId.end() ? nullptr : &_rows[it->second];
  }

  void writeSeries(Statement& insert, const std::string& key) {
    // A key can have a template, an instance group, a root, or several of these at once.
    const LegacyTask* templateRow = find(_kinds.templates, key);
    const auto rootIt = _kinds.roots.find(key);
    const std::optional<RowIndex> root =
        rootIt == _kinds.roots.end() ? std::nullopt : std::optional<RowIndex>(rootIt->second);

    std::vector<RowIndex> group;
    if (const auto it = _kinds.instances.find(key); it != _kinds.instances.end()) group = it->second;
    // The root joins the group last and is linked like the instances.
    if (root) group.push_back(*root);

    std::optional<std::string> firstInstanceDay;
    std::vector<RowIndex> open;
    for (const RowIndex m : group) {
      const LegacyTask& t = _rows[m];
      // The root's own day is kept out of firstInstanceDay, which historyDay compares against.
      if (m != root && t.occurrenceDay && (!firstInstanceDay || *t.occurrenceDay < *firstInstanceDay)) {
        firstInstanceDay = t.occurrenceDay;
      }
      // Only open members, neither deleted nor completed, compete to be the current occurrence.
      if (!t.deletedAt && !t.isCompleted) open.push_back(m);
    }
    // Stable: of open members on the same day, the first read becomes the current one.
    std::stable_sort(open.begin(), open.end(), [&](RowIndex a, RowIndex b) {
      // A member without a day sorts as the empty text, ahead of every date.
      return _rows[a].occurrenceDay.value_or("") < _rows[b].occurrenceDay.value_or("");
    });
    const LegacyTask* current = open.empty() ? nullptr : &_rows[open.front()];
    // The base is the template if there is one, else the root, else the first instance read; the
    // group is never empty in that last case.
    const LegacyTask& base = templateRow ? *templateRow : root ? _rows[*root] : _rows[group.front()];
    // The rule takes the current occurrence's own repeat settings first, then the base's; with
    // neither, the series has no rule.
    const LegacyTask* rule = current && current->repeats() ? current : base.repeats() ? &base : nullptr;
    const LegacyTask& fields = current ? *current : base;
    // A series with no open occurrence or no rule is written as ended at `_now`.
    const bool ended = !current || !rule;
    const LegacyTask& limits = rule ? *rule : base;

    const SeriesTiming timing = timingOf(fields);
    insert.reset();
    // Values follow kInsertSeries column order: tags fall back to the base's, the repeat type
    // defaults to daily when there is no rule, and only a template's deletion time carries over.
    insert.bindAll(std::vector<SqlValue>{
        key,
        sqlValueOf(base.userId),
        fields.title,
        sqlValueOf(fields.notes),
        sqlValueOf(fields.estimatedPomodoros),
        fields.tags ? sqlValueOf(fields.tags) : sqlValueOf(base.tags),
        rule ? SqlValue(*rule->repeatType) : SqlValue(std::string("daily")),
        rule ? sqlValueOf(repeatDaysOfConfig(rule->repeatConfig, _report)) : kSqlNull,
        sqlValueOf(timing.dueTime),
        sqlValueOf(timing.reminderDaysBefore),
        sqlValueOf(timing.reminderTime),
        sqlValueOf(limits.repeatEndDay),
        sqlValueOf(limits.repeatCount),
        ended ? SqlValue(_now) : kSqlNull,
        base.createdAt,
        _now,
        templateRow ? sqlValueOf(templateRow->deletedAt) : kSqlNull,
    });
    insert.run();

    // Without a rule, open members stay plain todos.
    for (const RowIndex m : group) {
      const LegacyTask& t = _rows[m];
      // Without a rule only completed members are linked; with one, every member is.
      if (!rule && !t.isCompleted) continue;
      std::optional<std::string> day;
      // A completed root is placed by historyDay; every other member takes its instance day, else
      // its due day, else its creation day.
      if (m == root && t.isCompleted) {
        day = t.historyDay(firstInstanceDay);
      } else {
        day = t.instanceDay ? t.instanceDay : t.dueDay ? t.dueDay : t.creationDay;
      }
      _links[m] = Link{key, day};
    }
  }

  SeriesTiming timingOf(const LegacyTask& fields) {
    std::optional<DateTime> dueDay;
    if (fields.dueDay) {
      try {
        // If parsing fails, only the due day is dropped; the minutes and the reminder still go to
        // fromOccurrence.
        dueDay = parseCalendarDate(*fields.dueDay);
      } catch (const std::exception&) {
        ++_report.unreadableInstants;  // a day of a year our texts cannot carry
      }
    }
    return SeriesTiming::fromOccurrence(dueDay, fields.dueMinutes, fields.reminderAt);
  }

  void updateRow(Statement& update, RowIndex i) {
    const LegacyTask& t = _rows[i];
    const std::optional<Link>& link = _links[i];
    const auto root = _kinds.roots.find(t.id);
    // Only the row stored as the root counts; a later row sharing its id does not.
    const bool completedRoot = t.isCompleted && root != _kinds.roots.end() && root->second == i;
    std::optional<int64_t> deletedAt = t.deletedAt;
    // A template becomes soft-deleted at `_now` unless it is already deleted.
    if (t.isTemplate && !deletedAt) deletedAt = _now;
    update.reset();
    // An unlinked row gets NULL series_id and occurrence_date; a completed root's due date becomes
    // its history day, and every other row keeps its own dueDay.
    update.bindAll(std::vector<SqlValue>{
        link ? SqlValue(link->seriesId) : kSqlNull,
        link ? sqlValueOf(link->occurrenceDay) : kSqlNull,
        completedRoot && link ? sqlValueOf(link->occurrenceDay) : sqlValueOf(t.dueDay),
        sqlValueOf(t.dueMinutes),
        sqlValueOf(deletedAt),
        t.id,
    });
    update.run();
  }

  // One line for the whole conversion, however many rows were affected.
  void report() const {
    std::string text;
    if (_report.malformedRepeatConfigs > 0) {
      text += " " + std::to_string(_report.malformedRepeatConfigs) +
              " malformed repeat configuration(s) were converted without repeat days.";
    }
    if (_report.unreadableInstants > 0) {
      text += " " + std::to_string(_report.unreadableInstants) +
              " stored time(s) beyond any calendar date were converted as absent.";
    }
    // Nothing is logged when both counts are zero.
    if (!text.empty()) debugLog("Converting repeating todos into series:" + text);
  }

  Connection& _connection;
  const int64_t _now;
  LegacyReadReport _report;
  const std::vector<LegacyTask> _rows;
  const LegacyKinds _kinds;
  std::vector<std::optional<Link>> _links;
};

}  // namespace

// The constructor does all the reading, and run then does all the writing.
void migrateTasksToSeries(Connection& connection, int64_t nowSeconds) {
  SeriesConversion(connection, nowSeconds).run();
}

}  // namespace kelvara
