#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvara {

// A newer release than the running one, as the downloads host describes it.
struct UpdateRecord {
  int64_t buildNumber = 0;
  std::string display;                      // the version as shown, plain text
  std::map<std::string, std::string> notes;  // release notes by language code, plain text

  bool operator==(const UpdateRecord&) const = default;
};

// The release named by a decoded manifest object when it is newer than `currentBuild`:
// "buildNumber" must be a JSON integer and "display" a string (else none); notes are the
// string entries of a "notes" object, trimmed, empty ones left out. Other keys are ignored.
std::optional<UpdateRecord> parseUpdateManifest(const nlohmann::json& manifest, int64_t currentBuild);

// The note for `languageCode`, else the English one, else the Chinese one, else none.
std::optional<std::string> updateNotesFor(const UpdateRecord& update, std::string_view languageCode);

}  // namespace kelvara
