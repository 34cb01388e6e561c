/*
 * Tests the pull cursor, which is a stamp optionally followed by a JSON array of key texts. The
 * tests cover reading stored cursor texts back, writing a cursor out and reading it again, and
 * deciding whether a row or another cursor lies after it. A last test covers comparing instants
 * only at whole stored seconds.
 */
#include "app/data/sync/sync_pull_cursor.h"

#include <gtest/gtest.h>

#include "app/data/local/stored_precision.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using testing::utcInstant;

// The stamp has a full six-digit microsecond fraction, so the texts and the round trip below show
// that no fractional digit is lost.
const Instant kStamp = utcInstant(2026, 3, 1, 9, 5, 0) + Micros(123456);

TEST(PullCursorTest, StoredTextsReadBack) {
  struct Case {
    const char* text;
    std::optional<PullCursor> read;
  };
  // The key array may follow the stamp with or without a space, and a comma inside a quoted key
  // stays part of that key. An empty array, a non-text element or an unclosed array reads as
  // nothing at all, not as the stamp alone.
  const Case cases[] = {
      {"2026-03-01T09:05:00.123456Z", PullCursor{kStamp, {}}},  // a stamp alone, as older versions stored it
      {"2026-03-01 09:05:00.123456+00:00", PullCursor{kStamp, {}}},
      {"2026-03-01T09:05:00.123456Z [\"b\"]", PullCursor{kStamp, {"b"}}},
      {"2026-03-01T09:05:00.123456Z [\"s\",\"t\"]", PullCursor{kStamp, {"s", "t"}}},
      {"2026-03-01T09:05:00.123456Z[\"a,b\"]", PullCursor{kStamp, {"a,b"}}},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2026-03-01T09:05:00.123456Z []", std::nullopt},
      {"2026-03-01T09:05:00.123456Z [1]", std::nullopt},
      {"2026-03-01T09:05:00.123456Z [\"b\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parsePullCursor(c.text), c.read);
  }
  // The second cursor has a double quote inside a key, so formatting has to escape it for the text
  // to read back as the same keys.
  for (const PullCursor& cursor : {PullCursor{kStamp, {}}, PullCursor{kStamp, {"s", "t\"q"}}}) {
    EXPECT_EQ(parsePullCursor(formatPullCursor(cursor)), cursor);
  }
  EXPECT_EQ(formatPullCursor({kStamp, {"b"}}), "2026-03-01T09:05:00.123456Z [\"b\"]");
}

TEST(PullCursorTest, RowsAfterACursorAndCursorsPastOneAnother) {
  const PullCursor stampAlone{kStamp, {}};
  const PullCursor pair{kStamp, {"m"}};
  // Rows are ordered by stamp first and key second. A cursor with no keys takes in every row of
  // its stamp, whatever the key, so only a later stamp is after it.
  EXPECT_FALSE(rowAfter(kStamp, {"z"}, stampAlone)) << "a stamp alone covers all its rows";
  EXPECT_TRUE(rowAfter(kStamp + Micros(1), {"a"}, stampAlone));
  // With keys, a row at the same stamp is after the cursor only when its key sorts past the
  // cursor's key: "m" is not after "m", but "n" is.
  EXPECT_FALSE(rowAfter(kStamp, {"m"}, pair));
  EXPECT_TRUE(rowAfter(kStamp, {"n"}, pair));
  EXPECT_FALSE(rowAfter(kStamp - Micros(1), {"z"}, pair));

  // A stamp alone covers more rows than the same stamp with a key, so it counts as past that pair,
  // but the pair is not past it. Equal cursors are not past each other.
  EXPECT_TRUE(cursorPast(stampAlone, pair));
  EXPECT_FALSE(cursorPast(pair, stampAlone));
  EXPECT_TRUE(cursorPast(PullCursor{kStamp, {"n"}}, pair));
  EXPECT_FALSE(cursorPast(pair, pair));
  EXPECT_TRUE(cursorPast(PullCursor{kStamp + Micros(1), {"a"}}, stampAlone));
}

// Only the whole second counts: 999999 µs past a second is not newer than the second itself, while
// the next whole second is newer.
TEST(StoredPrecisionTest, OnlyALaterStoredSecondIsNewer) {
  const Instant second = utcInstant(2026, 3, 1, 9, 5, 0);
  EXPECT_FALSE(newerAtStoredPrecision(second + Micros(999999), second));
  EXPECT_FALSE(newerAtStoredPrecision(second, second + Micros(500000)));
  EXPECT_TRUE(newerAtStoredPrecision(second + std::chrono::seconds(1), second + Micros(999999)));
  EXPECT_FALSE(newerAtStoredPrecision(second - Micros(1), second));
}

}  // namespace
}  // namespace kelvara
