/*
 * Supplies a temporary-directory holder and a database test base. TempDir makes a uniquely named
 * directory under the system temporary folder and deletes it recursively when destroyed. StoreTest
 * builds its members in declaration order: the directory, then a fake clock pinned to a fixed
 * local instant, then a database on a file in that directory. Each helper runs one database task
 * to completion on the main loop. The destructor closes the database and drains the loop, so no
 * queued work outlives the fixture.
 */
#include "tests/support/store_fixture.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvara::testing {
namespace {

// Only real directories are recursed into. A symlink, even one to a directory, is unlinked itself,
// so the walk never leaves the tree. Entries go first so that the final rmdir meets an empty
// directory. If the directory cannot be opened, the rmdir is still attempted.
void removeTree(const std::string& path) {
  if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      const std::string child = path + "/" + name;
      if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        removeTree(child);
      } else {
        g_unlink(child.c_str());
      }
    }
    g_dir_close(dir);
  }
  g_rmdir(path.c_str());
}

}  // namespace

TempDir::TempDir() {
  GError* error = nullptr;
  // The XXXXXX is replaced with random characters, and the directory is made under GLib's
  // temporary folder.
  gchar* path = g_dir_make_tmp("kelvara-store-XXXXXX", &error);
  if (!path) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot make a temporary directory: " + message);
  }
  _path = path;
  g_free(path);
}

TempDir::~TempDir() { removeTree(_path); }

std::string readFileBytes(const std::string& path) {
  // A file that cannot be opened yields no characters, so the result is the empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// `_dir` is declared before `_db`, so dbPath() names an existing directory by the time the
// database opens its file.
StoreTest::StoreTest() : time(localInstant(2025, 3, 5, 10, 0, 0)), _db(std::make_unique<AppDatabase>(dbPath())) {}

StoreTest::~StoreTest() {
  // Closing first and draining after lets whatever the close posts to the main loop run while the
  // fixture's members still exist.
  if (_db) _db->close();
  drainMainLoop();
}

int64_t StoreTest::exec(std::string sql, std::vector<SqlValue> params) {
  return await(db().execute(std::move(sql), std::move(params)));
}

std::optional<int64_t> StoreTest::queryInteger(std::string sql, std::vector<SqlValue> params) {
  return await(db().run([sql = std::move(sql), params = std::move(params)](Connection& c) {
    return selectInteger(c, sql, params);
  }));
}

std::optional<std::string> StoreTest::queryText(std::string sql, std::vector<SqlValue> params) {
  return await(db().run([sql = std::move(sql), params = std::move(params)](Connection& c) {
    Statement statement = c.prepare(sql);
    statement.bindAll(params);
    // Only the first column of the first row is read. No row and a NULL both give nullopt.
    if (!statement.step() || statement.isNull(0)) return std::optional<std::string>();
    return std::optional<std::string>(statement.text(0));
  }));
}

int64_t StoreTest::countRows(std::string_view table) {
  // The table name is quoted as an identifier. COUNT(*) always returns one row, so -1 appears only
  // when no integer came back.
  return queryInteger("SELECT COUNT(*) FROM " + quoted(table)).value_or(-1);
}

int64_t StoreTest::totalChanges() {
  return await(db().run([](Connection& c) { return c.totalChanges(); }));
}

void StoreTest::settle() {
  // A notice is queued before its writer resumes; the reload it starts is queued on the
  // worker before our round trip, and delivered before that round trip's answer.
  for (int round = 0; round < 3; ++round) {
    // Each round delivers what is queued, then sends an empty task to the worker. Its answer
    // arrives only after work queued before it, so three rounds cover a notice, the reload it
    // starts, and that reload's own notice.
    drainMainLoop();
    await(db().run([](Connection&) {}));
  }
  drainMainLoop();
}

}  // namespace kelvara::testing
