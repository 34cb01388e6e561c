/*
 * Remembers, for one signed-in user at a time, the wire text of each (table, key) row that could
 * not go up; a row is held back only while its text stays the same.
 */
#include "app/data/sync/unsendable_rows.h"

namespace kelvara {

void UnsendableRows::forUser(const std::string& userId) {
  if (userId == _userId) return;
  _rows.clear();
  _userId = userId;
}

void UnsendableRows::note(const std::string& table, const std::string& key, std::string wire) {
  _rows.insert_or_assign({table, key}, std::move(wire));
}

bool UnsendableRows::holds(const std::string& table, const std::string& key, const std::string& wire) {
  const auto found = _rows.find({table, key});
  if (found == _rows.end()) return false;
  if (found->second == wire) return true;
  // A row whose text changed is dropped, so it is sent again and noted anew if refused once more.
  _rows.erase(found);
  return false;
}

}  // namespace kelvara
