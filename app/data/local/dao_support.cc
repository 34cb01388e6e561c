#include "app/data/local/dao_support.h"

#include <nlohmann/json.hpp>

namespace kelvara::dao {

SqlValue idListValue(const std::vector<std::string>& ids) {
  // Ids are UTF-8 (the integrity check refuses anything else); a stray invalid one matches nothing.
  return nlohmann::json(ids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SqlValue keyListValue(const std::vector<std::vector<std::string>>& keys) {
  return nlohmann::json(keys).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kelvara::dao
