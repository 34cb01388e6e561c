#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/run_loop.h"
#include "app/base/task.h"
#include "app/data/local/app_database.h"
#include "tests/support/fake_time.h"

namespace kelvara::testing {

// A fresh temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return _path; }
  std::string file(std::string_view name) const { return _path + "/" + std::string(name); }

 private:
  std::string _path;
};

// The whole content of a file ("" when it does not exist), to prove a file was left alone.
std::string readFileBytes(const std::string& path);

// A database file in a temporary directory, a fake clock, and helpers that run the main
// loop until the database has answered.
class StoreTest : public ::testing::Test {
 public:
  StoreTest();
  ~StoreTest() override;

  AppDatabase& db() { return *_db; }
  std::string dbPath() const { return _dir.file("kelvara_db.sqlite"); }
  // A second database object over the same file.
  std::unique_ptr<AppDatabase> openAnother() const { return std::make_unique<AppDatabase>(dbPath()); }

  template <typename T>
  T await(Task<T> task) {
    return runUntilComplete(std::move(task));
  }

  // Raw SQL through the test's database, for arranging and inspecting rows.
  int64_t exec(std::string sql, std::vector<SqlValue> params = {});
  std::optional<int64_t> queryInteger(std::string sql, std::vector<SqlValue> params = {});
  std::optional<std::string> queryText(std::string sql, std::vector<SqlValue> params = {});
  int64_t countRows(std::string_view table);
  int64_t totalChanges();

  // Lets every posted change notice, and the reloads it caused, be delivered.
  void settle();

  // Instants of the fake clock in whole seconds, as the store keeps them.
  Instant now() const { return time.now(); }

  TempDir _dir;
  FakeTime time;
  std::unique_ptr<AppDatabase> _db;
};

}  // namespace kelvara::testing
