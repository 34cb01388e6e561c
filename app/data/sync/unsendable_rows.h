#pragma once

#include <map>
#include <string>
#include <utility>

namespace kelvara {

// Rows the backend can never take as they are: a value it cannot read, a key another account
// holds, a legacy id, or a newer backend row this version cannot read. Such a row stays pending
// but is not sent again until it changes or the program starts again. Kept for one signed-in
// user at a time.
class UnsendableRows {
 public:
  // Forgets every row when `userId` is not the user of the rows noted.
  void forUser(const std::string& userId);
  // Row `key` of `table`, in its wire text `wire`, cannot go up.
  void note(const std::string& table, const std::string& key, std::string wire);
  // Whether the row was noted in exactly this wire text; a row that changed is forgotten.
  bool holds(const std::string& table, const std::string& key, const std::string& wire);

 private:
  std::string _userId;
  std::map<std::pair<std::string, std::string>, std::string> _rows;
};

}  // namespace kelvara
