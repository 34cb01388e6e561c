/*
 * Ties Setting and SettingsCompanion to the generic mapping templates, which read the key and
 * value columns from SettingsTable to list a change set's columns or print either type.
 */
#include "app/data/local/setting_row.h"

#include "app/data/local/table_mapping.h"

namespace kelvara {

std::vector<std::pair<std::string_view, SqlValue>> SettingsCompanion::toColumns() const {
  return changeSetColumns<SettingsTable>(*this);
}

std::ostream& operator<<(std::ostream& out, const Setting& row) { return printRow<SettingsTable>(out, row); }
std::ostream& operator<<(std::ostream& out, const SettingsCompanion& change) {
  return printChangeSet<SettingsTable>(out, change);
}

}  // namespace kelvara
