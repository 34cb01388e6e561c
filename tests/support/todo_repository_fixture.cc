/*
 * Extends the store fixture with a TaskRepository over the test database. The repository gets the
 * fake auth, the fake clock in two constructor positions, and a recording reminder scheduler, and
 * the fixture adds helpers for arranging and reading rows. The constructor counts every event on
 * the repository's writes stream, and takeWrites() drains the loop, returns that count and resets
 * it. The insert helpers fill defaults for absent fields and write straight to the database rather
 * than through `repo`. The readers use a task DAO or raw selects.
 */
#include "tests/support/todo_repository_fixture.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/base/run_loop.h"
#include "app/data/local/table_statements.h"

namespace kelvara::testing {

TodoRepositoryTest::TodoRepositoryTest() {
  // The listener captures `this` and only bumps the counter. The subscription is kept as a member
  // so it stays active for the fixture's lifetime.
  _writesSubscription = repo.writes().listen([this] { ++_writes; });
}

int TodoRepositoryTest::takeWrites() {
  // Draining first lets deliveries queued by earlier writes reach the counter before it is read
  // and reset to 0.
  drainMainLoop();
  return std::exchange(_writes, 0);
}

TaskRow TodoRepositoryTest::todo(const std::string& id) {
  auto found = await(repo.getById(id));
  if (!found) throw std::runtime_error("no todo " + id);
  return *found;
}

TaskSeriesRow TodoRepositoryTest::seriesRow(const std::string& id) {
  auto found = await(repo.getSeries(id));
  if (!found) throw std::runtime_error("no series " + id);
  return *found;
}

void TodoRepositoryTest::insertTodo(std::string id, TasksCompanion rest) {
  if (!rest.title.present()) rest.title = "todo " + id;
  if (!rest.createdAt.present()) rest.createdAt = now();
  if (!rest.updatedAt.present()) rest.updatedAt = now();
  // The argument always sets the id, even when `rest` carried one.
  rest.id = std::move(id);
  await(db().insert(std::move(rest)));
}

void TodoRepositoryTest::insertSeries(std::string id, TaskSeriesCompanion rest) {
  if (!rest.title.present()) rest.title = "series " + id;
  if (!rest.repeatType.present()) rest.repeatType = "daily";
  if (!rest.createdAt.present()) rest.createdAt = now();
  if (!rest.updatedAt.present()) rest.updatedAt = now();
  rest.id = std::move(id);
  await(db().insert(std::move(rest)));
}

void TodoRepositoryTest::insertOccurrence(std::string id, std::string seriesId, std::string date, TasksCompanion rest) {
  // A due date given in `rest` is kept. The series id and occurrence date are always set from the
  // arguments, and insertTodo then fills the title and times.
  if (!rest.dueDate.present()) rest.dueDate = date;
  rest.seriesId = std::move(seriesId);
  rest.occurrenceDate = std::move(date);
  insertTodo(std::move(id), std::move(rest));
}

std::vector<TaskRow> TodoRepositoryTest::occurrencesOf(const std::string& seriesId) {
  // A DAO is built for each call over the same database and fake clock.
  TaskDao dao(db(), time);
  return await(dao.getOccurrences(seriesId));
}

std::vector<TaskRow> TodoRepositoryTest::childrenOf(const std::string& parentId) {
  TaskDao dao(db(), time);
  auto children = await(dao.getChildren(parentId));
  // std::sort is not stable, so children that share a sortOrder come out in no fixed order.
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  return children;
}

std::vector<TaskRow> TodoRepositoryTest::allTodos() {
  // With no WHERE clause, every row is returned, including rows marked deleted.
  return await(db().run([](Connection& c) { return selectRows<TasksTable>(c, "ORDER BY id"); }));
}

std::vector<TaskSeriesRow> TodoRepositoryTest::allSeries() {
  return await(db().run([](Connection& c) { return selectRows<TaskSeriesTable>(c, "ORDER BY id"); }));
}

std::vector<std::string> idsOf(const std::vector<TaskRow>& rows) {
  // Ids are returned in the order of the rows given.
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

}  // namespace kelvara::testing
