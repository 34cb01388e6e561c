#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/store_fixture.h"
#include "tests/support/upgrade_fixture.h"

namespace kelvara::testing {

// A store test whose file starts as an older release left it.
class UpgradeTest : public StoreTest {
 protected:
  // Builds the file from fixture scripts (and extra statements) before the store opens it.
  void build(const std::vector<std::string_view>& scripts, std::string_view extraSql = {});
  // Opens the file with the store, which upgrades it, and notes the time around the opening.
  void openAndUpgrade();
  std::vector<Cells> rows(std::string sql);
  // The query's rows against the expected ones; stamps of the upgrade must fall in its time.
  ::testing::AssertionResult rowsAre(std::string sql, const std::vector<ExpectedRow>& expected);

  int64_t _openedFrom = 0;
  int64_t _openedTo = 0;
};

inline const ExpectedCell kUpgradeTime = ExpectedCell::upgradeTime();

}  // namespace kelvara::testing
