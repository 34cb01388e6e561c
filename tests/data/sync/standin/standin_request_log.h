#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/backend_fixture.h"

namespace kelvara::testing {

// The value of query pair `name` in a logged request ("eq.…" for a filter), or "".
inline std::string loggedQuery(const nlohmann::json& entry, const std::string& name) {
  for (const auto& pair : entry.at("query")) {
    if (pair[0] == name) return pair[1].get<std::string>();
  }
  return "";
}

// The page reads of `table` in the shared stand-in's log from entry `from` on: the program's reads
// (not the second device's), not those of one row by its key.
inline std::vector<nlohmann::json> pageReadsFrom(const std::string& table, size_t from) {
  std::vector<nlohmann::json> found;
  const nlohmann::json log = BackendFixture::shared().requests();
  for (size_t i = from; i < log.size(); ++i) {
    const nlohmann::json& entry = log[i];
    if (entry.value("kind", "") == "http" && entry.value("method", "") == "GET" &&
        entry.value("path", "") == "/rest/v1/" + table && !entry.at("headers").contains("x-client-info") &&
        loggedQuery(entry, "id").empty()) {
      found.push_back(entry);
    }
  }
  return found;
}

}  // namespace kelvara::testing
