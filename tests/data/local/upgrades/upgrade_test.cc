/*
 * Implements the upgrade fixture. build writes the legacy file at the store's path before any
 * opening. openAndUpgrade stamps the Unix seconds around the store's first job, and rowsAre checks
 * rows against that interval.
 */
#include "tests/data/local/upgrades/upgrade_test.h"

#include "app/base/time.h"

namespace kelvara::testing {

void UpgradeTest::build(const std::vector<std::string_view>& scripts, std::string_view extraSql) {
  buildLegacyFile(dbPath(), scripts, extraSql);
}

void UpgradeTest::openAndUpgrade() {
  _openedFrom = toUnixSeconds(SystemClock().now());
  // The job does nothing itself; running it makes the store open, and so upgrade, the file.
  await(db().run([](Connection&) {}));
  _openedTo = toUnixSeconds(SystemClock().now());
}

std::vector<Cells> UpgradeTest::rows(std::string sql) {
  return await(db().run([sql = std::move(sql)](Connection& c) { return queryRows(c, sql); }));
}

::testing::AssertionResult UpgradeTest::rowsAre(std::string sql, const std::vector<ExpectedRow>& expected) {
  return rowsMatch(rows(std::move(sql)), expected, _openedFrom, _openedTo);
}

}  // namespace kelvara::testing
