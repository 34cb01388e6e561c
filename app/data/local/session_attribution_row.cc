/*
 * Ties SessionAttribution and its change set to the generic mapping templates, which walk the
 * column tuple of SessionAttributionsTable to list a change set's columns or print a row or change
 * set.
 */
#include "app/data/local/session_attribution_row.h"

#include "app/data/local/table_mapping.h"

namespace kelvara {

std::vector<std::pair<std::string_view, SqlValue>> SessionAttributionsCompanion::toColumns() const {
  return changeSetColumns<SessionAttributionsTable>(*this);
}

std::ostream& operator<<(std::ostream& out, const SessionAttribution& row) {
  return printRow<SessionAttributionsTable>(out, row);
}
std::ostream& operator<<(std::ostream& out, const SessionAttributionsCompanion& change) {
  return printChangeSet<SessionAttributionsTable>(out, change);
}

}  // namespace kelvara
