/*
 * Turns a decoded update manifest into an UpdateRecord when it names a newer build than the
 * running one, and picks the release note for a language from such a record.
 */
#include "app/core/update/update_manifest.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "app/base/utf8_text.h"

namespace kelvara {

std::optional<UpdateRecord> parseUpdateManifest(const nlohmann::json& manifest, int64_t currentBuild) {
  if (!manifest.is_object()) return std::nullopt;
  const auto build = manifest.find("buildNumber");
  const auto display = manifest.find("display");
  if (build == manifest.end() || !build->is_number_integer()) return std::nullopt;
  if (display == manifest.end() || !display->is_string()) return std::nullopt;
  // An unsigned value beyond the int64_t range could not be held as a build number, so it is
  // refused before being read as int64_t.
  if (build->is_number_unsigned() && build->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;  // beyond any build number we could be running
  }
  UpdateRecord update{build->get<int64_t>(), display->get<std::string>(), {}};
  // An equal build is not newer: running build 42 with a manifest naming 42 gives none.
  if (currentBuild >= update.buildNumber) return std::nullopt;

  const auto notes = manifest.find("notes");
  if (notes != manifest.end() && notes->is_object()) {
    for (const auto& [code, note] : notes->items()) {
      if (!note.is_string()) continue;
      std::string text = trimWhitespace(note.get<std::string>());
      if (!text.empty()) update.notes.emplace(code, std::move(text));
    }
  }
  return update;
}

std::optional<std::string> updateNotesFor(const UpdateRecord& update, std::string_view languageCode) {
  // Codes are tried in order and the first present wins: with "fr" asked for but missing, an "en"
  // note is used.
  for (const std::string_view code : {languageCode, std::string_view("en"), std::string_view("zh")}) {
    if (const auto found = update.notes.find(std::string(code)); found != update.notes.end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace kelvara
