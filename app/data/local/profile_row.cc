/*
 * Builds profile change sets, checks the nickname length before writes, and prints rows and change
 * sets through the generic table mapping. Lengths are counted in UTF-16 code units using GLib's
 * UTF-8 helpers, and the limits come from kNicknameMinLength and kNicknameMaxLength.
 */
#include "app/data/local/profile_row.h"

#include <glib.h>

#include "app/data/local/table_mapping.h"

namespace kelvara {
namespace {

// Length in UTF-16 code units of valid UTF-8 text: characters beyond the BMP count twice.
size_t utf16Length(const std::string& text) {
  size_t units = 0;
  // Steps one whole character at a time, so the text must be valid UTF-8; checkValues validates it
  // before calling.
  for (const char* p = text.c_str(); p < text.c_str() + text.size(); p = g_utf8_next_char(p)) {
    // Example: "a😀" is two characters but 3 units, since U+1F600 is above 0xFFFF.
    units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  }
  return units;
}

}  // namespace

ProfilesCompanion ProfilesCompanion::insert(std::string userId, std::string nickname, Instant createdAt,
                                            Instant updatedAt, ProfilesCompanion rest) {
  rest.userId = std::move(userId);
  rest.nickname = std::move(nickname);
  rest.createdAt = createdAt;
  rest.updatedAt = updatedAt;
  // The required slots overwrite whatever `rest` held for them.
  return rest;
}

std::vector<std::pair<std::string_view, SqlValue>> ProfilesCompanion::toColumns() const {
  return changeSetColumns<ProfilesTable>(*this);
}

void ProfilesTable::checkValues(const ProfilesCompanion& change, std::vector<IntegrityError::Failure>& failures) {
  if (!change.nickname.present()) return;
  const std::string& nickname = change.nickname.value();
  if (!g_utf8_validate_len(nickname.data(), nickname.size(), nullptr)) return;  // reported as not UTF-8
  const size_t length = utf16Length(nickname);
  // An empty nickname has length 0 and fails the minimum; 21 units fail the maximum.
  if (length < kNicknameMinLength) {
    failures.push_back({"nickname", "Must at least be 1 characters long."});
  } else if (length > kNicknameMaxLength) {
    failures.push_back({"nickname", "Must at most be 20 characters long."});
  }
}

std::ostream& operator<<(std::ostream& out, const Profile& row) { return printRow<ProfilesTable>(out, row); }
std::ostream& operator<<(std::ostream& out, const ProfilesCompanion& change) {
  return printChangeSet<ProfilesTable>(out, change);
}

}  // namespace kelvara
