/*
 * Builds the list of schema entities once, tables from their column mappings and then the fixed
 * index statements, and runs each create statement in that order.
 */
#include "app/data/local/schema.h"

#include "app/data/local/sqlite_connection.h"
#include "app/data/local/table_mapping.h"

namespace kelvara {
namespace {

template <typename Table>
SchemaEntity tableEntity() {
  return {SchemaEntityKind::table, std::string(Table::name), createTableStatement<Table>()};
}

}  // namespace

const std::vector<SchemaEntity>& allSchemaEntities() {
  // Built on the first call and kept afterwards; initialisation of a function-local static is
  // thread-safe in C++11 and later.
  static const std::vector<SchemaEntity> entities = [] {
    // Tables come before indexes because every index statement names a table that must already
    // exist.
    std::vector<SchemaEntity> list{
        tableEntity<TasksTable>(),
        tableEntity<TaskSeriesTable>(),
        tableEntity<PomodoroSessionsTable>(),
        tableEntity<SessionAttributionsTable>(),
        tableEntity<SettingsTable>(),
        tableEntity<ProfilesTable>(),
    };
    for (const auto& index : kIndexes) {
      list.push_back({SchemaEntityKind::index, std::string(index.name), std::string(index.statement)});
    }
    return list;
  }();
  return entities;
}

void createSchema(Connection& connection) {
  for (const auto& entity : allSchemaEntities()) connection.execute(entity.createStatement);
}

}  // namespace kelvara
