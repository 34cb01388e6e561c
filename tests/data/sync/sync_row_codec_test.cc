/*
 * Tests the codec between backend JSON rows and local data. A received row becomes a change set
 * with every column present and stamped with the sync instant. A row that breaks a column rule is
 * refused with an error naming the table, the row id and the column. An uploaded row carries the
 * signed-in user and millisecond instants and leaves out local bookkeeping columns, and it reads
 * back to the same values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/data/models/parse_errors.h"
#include "app/data/sync/sync_row_codec.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using nlohmann::json;
using testing::utcInstant;

// Passed as the sync instant to every conversion; every received change set is expected to carry
// it as syncedAt.
const Instant kSynced = utcInstant(2026, 3, 1, 12, 0, 0);

// A complete task_series row as the backend sends it. It has one column the codec must skip,
// repeat days that are not in sorted order, and an updated_at written with a +01 offset and a
// quarter-second fraction.
json seriesRow() {
  return json{{"id", "s-1"},        {"user_id", "u-1"},     {"title", "Gym"},
              {"notes", nullptr},   {"estimated_pomodoros", nullptr},
              {"tags", "health"},   {"repeat_type", "weekly"}, {"repeat_days", {3, 1}},
              {"due_time", 420},    {"reminder_days_before", nullptr},
              {"reminder_time", nullptr}, {"ends_on", "2026-12-31"}, {"max_count", nullptr},
              {"ended_at", nullptr},
              {"created_at", "2026-02-01T09:00:00+00:00"},
              {"updated_at", "2026-02-02 10:00:00.25+01"},
              {"deleted_at", nullptr},  {"unknown_column", "ignored"}};
}

TEST(SyncRowCodec, ReceivedSeriesBecomeCompleteChangeSets) {
  const auto change = seriesFromWire(seriesRow(), kSynced);
  EXPECT_EQ(change.id.value(), "s-1");
  // repeat_days is kept as JSON text, and the days are not sorted on the way in.
  EXPECT_EQ(change.repeatDays.value(), "[3,1]");  // the order received
  // "10:00:00.25+01" is 09:00:00.25 in UTC, so the expected value is nine o'clock plus 250000 µs.
  EXPECT_EQ(change.updatedAt.value(), utcInstant(2026, 2, 2, 9, 0, 0) + Micros(250000));
  EXPECT_EQ(change.syncedAt.value(), kSynced);
  // present() tells a column that was sent as NULL apart from a column that was left out. Every
  // received column is present, even when its value is empty.
  EXPECT_TRUE(change.maxCount.present());  // every column given, NULL ones too
  EXPECT_EQ(change.maxCount.value(), std::nullopt);

  // A null and an empty array both come out as no repeat days at all.
  for (const json days : {json(nullptr), json::array()}) {
    json row = seriesRow();
    row["repeat_days"] = days;
    EXPECT_EQ(seriesFromWire(row, kSynced).repeatDays.value(), std::nullopt) << days;
  }
}

TEST(SyncRowCodec, RowsThatBreakTheReceivingRulesAreRefusedByName) {
  struct Case {
    const char* name;
    std::function<void(json&)> spoil;
    const char* key;
  };
  // Each case breaks exactly one column of an otherwise valid row. The key is the column name that
  // the error text has to contain.
  const Case cases[] = {
      {"required title missing", [](json& r) { r.erase("title"); }, "title"},
      {"title not a text", [](json& r) { r["title"] = 5; }, "title"},
      {"strict created_at unparseable", [](json& r) { r["created_at"] = "Feb 1"; }, "created_at"},
      {"updated_at missing", [](json& r) { r.erase("updated_at"); }, "updated_at"},
      {"due_time a fraction", [](json& r) { r["due_time"] = 4.5; }, "due_time"},
      {"notes a number", [](json& r) { r["notes"] = 1; }, "notes"},
      {"repeat_days of texts", [](json& r) { r["repeat_days"] = {"mon"}; }, "repeat_days"},
      {"repeat_days an object", [](json& r) { r["repeat_days"] = json::object(); }, "repeat_days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json row = seriesRow();
    c.spoil(row);
    try {
      seriesFromWire(row, kSynced);
      // Reached only when seriesFromWire did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const SyncRowError& e) {
      const std::string text = e.what();
      // The error names both the table and the row id, so a failed pull can be traced to one row.
      EXPECT_NE(text.find("task_series row s-1"), std::string::npos) << text;
      EXPECT_NE(text.find(c.key), std::string::npos) << text;
    }
  }
  // A lenient instant that does not parse is simply absent.
  json row = seriesRow();
  // ended_at is read leniently: an unparseable text becomes absent instead of refusing the row,
  // unlike the strict created_at.
  row["ended_at"] = "never";
  EXPECT_EQ(seriesFromWire(row, kSynced).endedAt.value(), std::nullopt);
}

TEST(SyncRowCodec, UploadsSendTheUserAndMillisecondInstantsButNeverLocalBookkeeping) {
  TaskRow todo;
  todo.id = "t-1";
  todo.title = "Write";
  todo.createdAt = utcInstant(2026, 3, 1, 8, 0, 0);
  todo.updatedAt = utcInstant(2026, 3, 1, 8, 5, 0);
  // The local owner differs from the user passed to taskToWire, so the check below shows that the
  // upload takes the signed-in user.
  todo.userId = std::string("someone-else");
  todo.syncedAt = todo.updatedAt;
  todo.lastRemindedAt = todo.updatedAt;
  todo.reminderAt = utcInstant(2026, 3, 2, 9, 30, 0);
  const auto wire = taskToWire(todo, "u-1");
  EXPECT_EQ(wire["user_id"], "u-1");
  // Instants are sent with exactly three fractional digits and a Z suffix. A column that is not
  // set goes out as JSON null.
  EXPECT_EQ(wire["reminder_at"], "2026-03-02T09:30:00.000Z");
  EXPECT_EQ(wire["completed_at"], nullptr);
  EXPECT_FALSE(wire.contains("synced_at"));
  EXPECT_FALSE(wire.contains("last_reminded_at"));
  // The 20 columns of the upload are all task columns except synced_at and last_reminded_at, which
  // stay on the device.
  EXPECT_EQ(wire.size(), 20u);

  // What goes up comes back as the same row.
  const auto back = taskFromWire(json::parse(wire.dump()), kSynced);
  // The upload is dumped to text and parsed again, so the round trip goes through the same text
  // the server would receive.
  EXPECT_EQ(back.reminderAt.value(), todo.reminderAt);
  EXPECT_EQ(back.updatedAt.value(), todo.updatedAt);
  // A column the wire does not carry is left not present in the change set, unlike a column that
  // is sent as NULL.
  EXPECT_FALSE(back.lastRemindedAt.present());

  TaskSeriesRow series;
  series.id = "s-1";
  series.title = "Gym";
  series.repeatType = "weekly";
  series.repeatDays = std::string("[1,3]");
  // repeatDays is stored as JSON text and sent as a real JSON array.
  EXPECT_EQ(seriesToWire(series, "u-1")["repeat_days"], json::parse("[1,3]"));
  series.repeatDays = std::string("[1,");
  // Repeat days whose text does not parse as JSON throw FormatError instead of being uploaded.
  EXPECT_THROW(seriesToWire(series, "u-1"), FormatError);
}

}  // namespace
}  // namespace kelvara
