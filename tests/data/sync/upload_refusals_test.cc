/*
 * Feeds UploadRefusals scripted runs of row outcomes and checks when it reports a stop and how
 * many lines it writes to stderr. Each case walks its outcomes in order, calling noteUploaded for
 * an upload and noteRefused for a refusal, and stops at the first refusal that returns true. The
 * UploadRefusals object lives in its own inner scope so it is destroyed before stderr is read
 * back, since held lines are written when it goes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/sync/upload_refusals.h"

namespace kelvara {
namespace {

// One row's outcome: uploaded (empty kind and why), or refused with its kind ("" for a
// row's own refusal).
struct Outcome {
  bool uploaded;
  std::string alike;
};

// Splits captured text on '\n'. A trailing newline adds no empty last entry, a final line without
// one is still kept, and an empty log gives no entries. For example, "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& log) {
  std::vector<std::string> found;
  size_t pos = 0;
  while (pos < log.size()) {
    const size_t end = log.find('\n', pos);
    found.push_back(log.substr(pos, end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return found;
}

TEST(UploadRefusals, ThreeAlikeInARowStopWithOneMessageAndOthersAreLoggedEach) {
  const Outcome up{true, ""};
  const Outcome forbidden{false, "403 42501 policy"};
  const Outcome missingColumn{false, "400 PGRST204 column"};
  const Outcome own{false, ""};
  struct Case {
    const char* name;
    std::vector<Outcome> outcomes;
    int stopsAt;  // the row whose refusal stops the uploads (1-based); 0: none does
    // The number of written lines expected to contain "refused, kept pending". The first case
    // expects 0 because its three alike refusals end in the single stop message; the last case
    // expects 1 for the held line of the earlier, different kind.
    int refusedLines;
  };
  const Case cases[] = {
      {"three alike in a row", {forbidden, forbidden, forbidden}, 3, 0},
      {"an upload between ends the run of them", {forbidden, forbidden, up, forbidden, forbidden, up}, 0, 4},
      {"another kind between ends it", {forbidden, forbidden, missingColumn, forbidden, forbidden}, 0, 5},
      {"a row's own refusal never counts", {own, own, own, own}, 0, 4},
      {"held lines before a stop of another kind are written", {missingColumn, forbidden, forbidden, forbidden}, 4,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    int stoppedAt = 0;
    {
      UploadRefusals refusals;
      // Once a refusal reports a stop, later outcomes are not fed, matching how a stop ends the
      // uploads.
      for (size_t i = 0; i < c.outcomes.size() && !stoppedAt; ++i) {
        const Outcome& o = c.outcomes[i];
        if (o.uploaded) {
          refusals.noteUploaded();
        } else if (refusals.noteRefused("tasks", "row-" + std::to_string(i + 1), o.alike, "why " + o.alike)) {
          stoppedAt = static_cast<int>(i + 1);
        }
      }
      // Checked while the object still exists, before the destructor writes held lines.
      EXPECT_EQ(refusals.stopped(), c.stopsAt != 0);
    }  // held lines are written when it goes
    const auto written = lines(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(stoppedAt, c.stopsAt);
    int refusedLines = 0;
    int stopLines = 0;
    for (const auto& line : written) {
      // The bool from each comparison adds 0 or 1, so a line is counted once whatever it contains.
      refusedLines += line.find("refused, kept pending") != std::string::npos;
      stopLines += line.find("uploads stopped") != std::string::npos;
    }
    EXPECT_EQ(refusedLines, c.refusedLines);
    EXPECT_EQ(stopLines, c.stopsAt ? 1 : 0);
  }
}

}  // namespace
}  // namespace kelvara
