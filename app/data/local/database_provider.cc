/*
 * Supplies the AppDatabase through dbProvider or a path override, and in both cases closes it when
 * the container disposes it.
 */
#include "app/data/local/database_provider.h"

#include <utility>

namespace kelvara {
namespace {

std::shared_ptr<AppDatabase> keptUntilDisposed(Ref& ref, std::shared_ptr<AppDatabase> db) {
  // The captured shared_ptr keeps the database alive until disposal closes it.
  ref.onDispose([db] { db->close(); });
  return db;
}

}  // namespace

const Provider<std::shared_ptr<AppDatabase>> dbProvider{
    "db", [](Ref& ref) { return keptUntilDisposed(ref, std::make_shared<AppDatabase>()); }};

Override dbProviderAt(std::string path) {
  return dbProvider.overrideWith(
      [path = std::move(path)](Ref& ref) { return keptUntilDisposed(ref, std::make_shared<AppDatabase>(path)); });
}

}  // namespace kelvara
