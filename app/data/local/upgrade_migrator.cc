/*
 * Finds a named index in kIndexes and runs its stored statement.
 */
#include "app/data/local/upgrade_migrator.h"

#include <stdexcept>

namespace kelvara {

void createIndex(Connection& connection, std::string_view indexName) {
  for (const auto& index : kIndexes) {
    if (index.name == indexName) {
      connection.execute(index.statement);
      return;
    }
  }
  // An unknown name throws logic_error instead of being skipped.
  throw std::logic_error("no index named " + std::string(indexName));
}

}  // namespace kelvara
