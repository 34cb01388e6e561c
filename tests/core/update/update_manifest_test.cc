/*
 * Table tests of parseUpdateManifest on parsed JSON and a current build number, plus
 * updateNotesFor's choice of note language. A record comes out only when buildNumber is an integer
 * strictly above the current build and display is a string; extra keys are ignored. Notes survive
 * only as trimmed, non-empty strings inside an object, and a notes value of another kind leaves
 * them empty rather than voiding the record. updateNotesFor takes the asked language, then
 * English, then Chinese, and otherwise gives none.
 */
#include "app/core/update/update_manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kelvara {
namespace {

// A manifest text, the current build to compare it with, and the record expected, or none.
struct ManifestCase {
  const char* name;
  const char* manifest;
  int64_t currentBuild;
  std::optional<UpdateRecord> expected;
};

class UpdateManifest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(UpdateManifest, NamesOnlyANewerUsableRelease) {
  // Every manifest in the table is valid JSON, so the parse succeeds and only parseUpdateManifest
  // is being judged.
  EXPECT_EQ(parseUpdateManifest(nlohmann::json::parse(GetParam().manifest), GetParam().currentBuild),
            GetParam().expected);
}

// The value 18446744073709551615 is the largest unsigned 64-bit number. 8.0 is a floating-point
// number, not an integer, and "8" is a string, so none of these three passes as a build number.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateManifest,
    ::testing::Values(
        ManifestCase{"OneHigher", R"({"buildNumber": 8, "display": "1.1.0", "extra": true})", 7,
                     UpdateRecord{8, "1.1.0", {}}},
        ManifestCase{"Equal", R"({"buildNumber": 7, "display": "1.0.0"})", 7, std::nullopt},
        ManifestCase{"Older", R"({"buildNumber": 6, "display": "0.9.0"})", 7, std::nullopt},
        ManifestCase{"DisplayMissing", R"({"buildNumber": 8})", 7, std::nullopt},
        ManifestCase{"DisplayANumber", R"({"buildNumber": 8, "display": 1.1})", 7, std::nullopt},
        ManifestCase{"BuildAFraction", R"({"buildNumber": 8.0, "display": "1.1.0"})", 7, std::nullopt},
        ManifestCase{"BuildAString", R"({"buildNumber": "8", "display": "1.1.0"})", 7, std::nullopt},
        ManifestCase{"BuildBeyond64Bits", R"({"buildNumber": 18446744073709551615, "display": "x"})", 7,
                     std::nullopt},
        ManifestCase{"NotesTrimmedEmptyAndOtherTypesLeftOut",
                     R"({"buildNumber": 8, "display": "1.1.0", "notes": {"en": " word ", "zh": "  ", "x": 3}})", 7,
                     UpdateRecord{8, "1.1.0", {{"en", "word"}}}},
        ManifestCase{"NotesNotAnObject", R"({"buildNumber": 8, "display": "1.1.0", "notes": ["en", "word"]})", 7,
                     UpdateRecord{8, "1.1.0", {}}},
        ManifestCase{"NotAnObject", R"([{"buildNumber": 8, "display": "1.1.0"}])", 7, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateNotes, TheLanguageThenEnglishThenChinese) {
  const UpdateRecord english{8, "1.1", {{"en", "Faster sync"}}};
  const UpdateRecord chinese{8, "1.1", {{"zh", "同步更快"}}};
  const UpdateRecord both{8, "1.1", {{"en", "Faster sync"}, {"zh", "同步更快"}}};
  const UpdateRecord french{8, "1.1", {{"fr", "Plus rapide"}}};
  EXPECT_EQ(updateNotesFor(english, "zh"), "Faster sync");
  EXPECT_EQ(updateNotesFor(chinese, "en"), "同步更快");
  EXPECT_EQ(updateNotesFor(both, "zh"), "同步更快");
  EXPECT_EQ(updateNotesFor(both, "en"), "Faster sync");
  // French notes asked for in Chinese give none: the asked language is missing, and so are both
  // fallbacks.
  EXPECT_EQ(updateNotesFor(french, "zh"), std::nullopt);
  EXPECT_EQ(updateNotesFor(french, "fr"), "Plus rapide");
  EXPECT_EQ(updateNotesFor(UpdateRecord{8, "1.1", {}}, "en"), std::nullopt);
}

}  // namespace
}  // namespace kelvara
