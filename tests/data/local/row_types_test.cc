/*
 * Tests the row and companion types of the local schema: how insert forms and partial companions
 * become column lists, how copyWith keeps, replaces or clears a slot, how rows compare and print,
 * and how Instants are stored as whole seconds. A parameterised suite shows that IntegrityError
 * rejects bad companions before any SQL reaches the file. Reads go through selectRow on
 * TasksTable, and writes through db().insert or through updateRows inside db().run.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/data/local/app_database.h"
#include "app/data/local/schema.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;
using Columns = std::vector<std::pair<std::string_view, SqlValue>>;

template <typename T>
std::string text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

class RowTypesTest : public StoreTest {
 protected:
  // Returns the task with this id, or nullopt when there is none; the id is captured by value
  // because the lambda is handed to db().run to execute.
  std::optional<TaskRow> readTask(std::string id) {
    return await(db().run([id](Connection& c) { return selectRow<TasksTable>(c, "WHERE id = ?", {{id}}); }));
  }
};

TEST_F(RowTypesTest, TheTodoInsertFormWritesItsFourRequiredColumnsAndDefaultsTheRest) {
  const Instant t = fromUnixSeconds(1'700'000'000);
  const auto change = TasksCompanion::insert("a", "Write", t, t);
  // Only the four required arguments become columns, so every other column takes its table
  // default.
  EXPECT_EQ(change.toColumns(), (Columns{{"id", SqlValue("a")},
                                        {"title", SqlValue("Write")},
                                        {"created_at", SqlValue(int64_t{1'700'000'000})},
                                        {"updated_at", SqlValue(int64_t{1'700'000'000})}}));
  await(db().insert(change));
  const auto row = readTask("a");
  ASSERT_TRUE(row);
  TaskRow expected{.id = "a", .title = "Write", .createdAt = t, .updatedAt = t};
  EXPECT_EQ(*row, expected);
  // completed_pomodoros, is_completed, is_pinned and sort_order all default to 0, so their sum
  // over the single row is 0.
  EXPECT_EQ(queryInteger("SELECT completed_pomodoros + is_completed + is_pinned + sort_order FROM tasks"), 0);
}

TEST_F(RowTypesTest, InsertFormTakesOptionalSlotsInColumnOrder) {
  const Instant t = fromUnixSeconds(100);
  // Seven required arguments plus taskId make eight columns; the series form has five required
  // arguments plus repeatDays, making six.
  const auto change = PomodoroSessionsCompanion::insert("s", "work", t, 25, "running", t, t, {.taskId = "a"});
  EXPECT_EQ(change.toColumns().size(), 8u);
  EXPECT_EQ(change.taskId, Value<std::optional<std::string>>("a"));
  const auto series = TaskSeriesCompanion::insert("r", "Water plants", "weekly", t, t, {.repeatDays = "[1,3]"});
  EXPECT_EQ(series.toColumns().size(), 6u);
}

TEST_F(RowTypesTest, AnUpdateWritesPresentSlotsOnlyAndPresentNullClears) {
  const Instant t = fromUnixSeconds(100);
  await(db().insert(TasksCompanion::insert("a", "Write", t, t,
                                           {.notes = "keep", .syncedAt = fromUnixSeconds(150)})));
  // A companion lists only its present slots: updatedAt with a value, and syncedAt as a present
  // null that writes SQL NULL, while absent notes and title are not written at all.
  const TasksCompanion stamp{.updatedAt = fromUnixSeconds(200), .syncedAt = std::nullopt};
  EXPECT_EQ(stamp.toColumns(),
            (Columns{{"updated_at", SqlValue(int64_t{200})}, {"synced_at", kSqlNull}}));
  // updateRows returns the number of rows it changed, here the single row a.
  EXPECT_EQ(await(db().run([stamp](Connection& c) { return updateRows<TasksTable>(c, stamp, "WHERE id = 'a'"); })), 1);
  const auto row = readTask("a");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->notes, "keep");
  EXPECT_EQ(row->title, "Write");
  EXPECT_EQ(row->updatedAt, fromUnixSeconds(200));
  EXPECT_EQ(row->syncedAt, std::nullopt);
}

TEST_F(RowTypesTest, SeriesCopyWithCanMakeASlotAbsentOrNull) {
  const Instant t = fromUnixSeconds(100);
  const auto prepared = TaskSeriesCompanion{.endsOn = "2025-12-31", .updatedAt = t};
  // absent leaves the slot unset, nullopt makes it present but null, and slots not named in the
  // argument keep their prepared values, as moved and copyWith({}) show.
  const auto keep = prepared.copyWith({.endsOn = absent});
  const auto clear = prepared.copyWith({.endsOn = std::nullopt});
  const auto moved = prepared.copyWith({.maxCount = int64_t{3}, .updatedAt = fromUnixSeconds(200)});
  EXPECT_FALSE(keep.endsOn.present());
  EXPECT_EQ(clear.endsOn, Value<std::optional<std::string>>(std::nullopt));
  EXPECT_EQ(moved.endsOn, prepared.endsOn);
  EXPECT_EQ(moved.maxCount, Value<std::optional<int64_t>>(int64_t{3}));
  EXPECT_EQ(moved.updatedAt, Value<Instant>(fromUnixSeconds(200)));
  EXPECT_EQ(prepared.copyWith({}), prepared);

  await(db().insert(TaskSeriesCompanion::insert("r", "Water", "daily", t, t, {.endsOn = "2025-06-30"})));
  auto endsOn = [this] { return queryText("SELECT ends_on FROM task_series"); };
  // keep carries no ends_on, so the stored date survives; clear carries a present null, so ends_on
  // becomes NULL.
  await(db().run([keep](Connection& c) { updateRows<TaskSeriesTable>(c, keep, "WHERE id = 'r'"); }));
  EXPECT_EQ(endsOn(), "2025-06-30");
  await(db().run([clear](Connection& c) { updateRows<TaskSeriesTable>(c, clear, "WHERE id = 'r'"); }));
  EXPECT_EQ(endsOn(), std::nullopt);
}

TEST_F(RowTypesTest, TodoCopyWithReplacesOnlyTheGivenSlots) {
  const auto prepared = TasksCompanion{.title = "t", .dueDate = "2025-03-05", .dueTime = int64_t{540}};
  // Named slots win, including absent, which drops dueTime from the copy; title is not named and
  // carries over unchanged.
  const auto moved = prepared.copyWith({.syncedAt = std::nullopt, .dueDate = "2025-03-06", .dueTime = absent});
  EXPECT_EQ(moved.title, prepared.title);
  EXPECT_EQ(moved.dueDate, Value<std::optional<std::string>>("2025-03-06"));
  EXPECT_FALSE(moved.dueTime.present());
  EXPECT_EQ(moved.syncedAt, Value<std::optional<Instant>>(std::nullopt));
}

TEST_F(RowTypesTest, RowsAreEqualFieldByField) {
  const Instant t = fromUnixSeconds(100);
  await(db().insert(TasksCompanion::insert("a", "Write", t, t)));
  const auto first = readTask("a");
  const auto second = readTask("a");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);

  exec("UPDATE tasks SET synced_at = 5");
  const auto synced = readTask("a");
  // Changing only synced_at in the file is enough to make the reread row unequal, as is changing
  // reminderAt in a copy below.
  EXPECT_NE(*synced, *first);

  TaskRow reminded = *first;
  reminded.reminderAt = t;
  EXPECT_NE(reminded, *first);
}

TEST_F(RowTypesTest, SessionCopyWithChangesTheNoteAlone) {
  const PomodoroSession session{.id = "s", .note = "old", .type = "work", .status = "completed"};
  struct Case {
    Value<std::optional<std::string>> note;
    std::optional<std::string> expected;
  } cases[] = {{absent, "old"}, {std::nullopt, std::nullopt}, {"new", "new"}, {"", ""}};
  for (const auto& c : cases) {
    const auto copy = session.copyWith(c.note);
    EXPECT_EQ(copy.note, c.expected);
    // Putting the old note back and comparing with the original shows copyWith changed no other
    // field.
    auto rest = copy;
    rest.note = session.note;
    EXPECT_EQ(rest, session);
  }
  // With no argument copyWith returns an equal copy.
  EXPECT_EQ(session.copyWith(), session);
}

TEST_F(RowTypesTest, TextForms) {
  EXPECT_EQ(text(Setting{"locale", "en"}), "Setting(key: locale, value: en)");
  // Only the first 43 characters are compared, so the printed form of createdAt that follows is
  // left out.
  EXPECT_EQ(text(SessionAttribution{.sessionId = "s", .taskId = "t", .createdAt = fromUnixSeconds(0)})
                .substr(0, 43),
            "SessionAttribution(sessionId: s, taskId: t,");
  // Companion slots print as Value(x) when present and as Value.absent() when not.
  EXPECT_EQ(text(SettingsCompanion{.key = "locale"}),
            "SettingsCompanion(key: Value(locale), value: Value.absent(), rowid: Value.absent())");
  // Unset optional fields print as null and booleans as true or false.
  const std::string profile = text(Profile{.userId = "u", .nickname = "Nick", .anonymousInLeaderboard = true});
  EXPECT_NE(profile.find("country: null, nicknameUpdatedAt: null, anonymousInLeaderboard: true"), std::string::npos)
      << profile;
}

TEST_F(RowTypesTest, InstantsLoseTheirFractionOfASecond) {
  // 1234 s plus 999 ms is stored as 1234, so the fraction is dropped rather than rounded; a
  // completedAt of -1.5 s is stored as -1, truncated toward zero.
  const Instant t = fromUnixSeconds(1234) + std::chrono::milliseconds(999);
  await(db().insert(TasksCompanion::insert("a", "Write", t, t, {.completedAt = Instant(Micros(-1'500'000))})));
  EXPECT_EQ(queryInteger("SELECT created_at FROM tasks"), 1234);
  EXPECT_EQ(queryInteger("SELECT completed_at FROM tasks"), -1);  // towards zero, as milliseconds / 1000
  EXPECT_EQ(readTask("a")->createdAt, fromUnixSeconds(1234));
}

TEST_F(RowTypesTest, OutOfRangeStoredInstantsDoNotOverflow) {
  // Extreme raw seconds are written straight into the file; reading them back must give instants
  // beyond a trillion seconds with the same sign, with no wrap-around.
  exec("INSERT INTO tasks (id, title, created_at, updated_at, completed_at) VALUES ('a', 't', ?, ?, ?)",
       {int64_t{INT64_MAX}, int64_t{INT64_MIN}, int64_t{INT64_MAX}});
  const auto row = readTask("a");
  ASSERT_TRUE(row);
  EXPECT_GT(row->createdAt, fromUnixSeconds(1'000'000'000'000));
  EXPECT_LT(row->updatedAt, fromUnixSeconds(-1'000'000'000'000));
}

// One refused insert: its test name, the call expected to throw, the table it targets, and the
// single failure it must report.
struct RefusedInsert {
  const char* name;
  std::function<Task<void>(AppDatabase&)> insert;
  const char* table;
  IntegrityError::Failure failure;
};

class IntegrityCheckTest : public StoreTest, public ::testing::WithParamInterface<RefusedInsert> {};

// totalChanges taken before and after shows no statement modified the database, and the target
// table stays empty.
TEST_P(IntegrityCheckTest, RefusesBeforeAnySqlRuns) {
  const auto& param = GetParam();
  const int64_t before = totalChanges();
  try {
    await(param.insert(db()));
    FAIL() << "accepted";
  } catch (const IntegrityError& e) {
    // The error must carry exactly one failure, matching both the field name and the message.
    EXPECT_EQ(e.failures(), std::vector<IntegrityError::Failure>{param.failure}) << e.what();
    EXPECT_EQ(e.table(), param.table);
  }
  EXPECT_EQ(totalChanges(), before);
  EXPECT_EQ(countRows(param.table), 0);
}

const Instant kT = fromUnixSeconds(100);

INSTANTIATE_TEST_SUITE_P(
    Store, IntegrityCheckTest,
    ::testing::Values(
        RefusedInsert{"TodoWithoutTitle",
                      [](AppDatabase& db) { return db.insert(TasksCompanion{.id = "a", .createdAt = kT, .updatedAt = kT}); },
                      "tasks", {"title", "missing"}},
        RefusedInsert{"SeriesWithoutRepeatType",
                      [](AppDatabase& db) {
                        return db.insert(TaskSeriesCompanion{.id = "r", .title = "t", .createdAt = kT, .updatedAt = kT});
                      },
                      "task_series", {"repeatType", "missing"}},
        RefusedInsert{"SessionWithoutStatus",
                      [](AppDatabase& db) {
                        return db.insert(PomodoroSessionsCompanion{.id = "s",
                                                                   .type = "work",
                                                                   .startedAt = kT,
                                                                   .durationMinutes = int64_t{25},
                                                                   .createdAt = kT,
                                                                   .updatedAt = kT});
                      },
                      "pomodoro_sessions", {"status", "missing"}},
        RefusedInsert{"EmptyNickname",
                      [](AppDatabase& db) { return db.insert(ProfilesCompanion::insert("u", "", kT, kT)); }, "profiles",
                      {"nickname", "Must at least be 1 characters long."}},
        RefusedInsert{"NicknameOf21Characters",
                      [](AppDatabase& db) {
                        return db.insert(ProfilesCompanion::insert("u", std::string(21, 'x'), kT, kT));
                      },
                      "profiles", {"nickname", "Must at most be 20 characters long."}},
        RefusedInsert{"NicknameOf11EmojiIs22Utf16Units",
                      [](AppDatabase& db) {
                        std::string emoji;
                        for (int i = 0; i < 11; ++i) emoji += "\xF0\x9F\x8D\x85";
                        return db.insert(ProfilesCompanion::insert("u", emoji, kT, kT));
                      },
                      "profiles", {"nickname", "Must at most be 20 characters long."}},
        RefusedInsert{"TextThatIsNotUtf8",
                      [](AppDatabase& db) { return db.insert(SettingsCompanion{.key = "k", .value = "\xC3("}); },
                      "settings", {"value", "not valid UTF-8 text"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Twenty ASCII characters, ten four-byte sequences and a two-character name all fit within the
// 20-unit limit, so all three profiles are inserted.
TEST_F(RowTypesTest, NicknamesUpToTwentyUtf16UnitsAreAccepted) {
  std::string emoji;
  for (int i = 0; i < 10; ++i) emoji += "\xF0\x9F\x8D\x85";
  await(db().insert(ProfilesCompanion::insert("u1", std::string(20, 'x'), kT, kT)));
  await(db().insert(ProfilesCompanion::insert("u2", emoji, kT, kT)));
  await(db().insert(ProfilesCompanion::insert("u3", "番茄", kT, kT)));
  EXPECT_EQ(countRows("profiles"), 3);
}

TEST_F(RowTypesTest, SettingsInsertOrReplaceKeepsOneRowPerKey) {
  // insertOrReplace overwrites by primary key, leaving one locale row whose value is zh.
  await(db().insertOrReplace({.key = "locale", .value = "en"}));
  await(db().insertOrReplace({.key = "locale", .value = "zh"}));
  EXPECT_EQ(countRows("settings"), 1);
  EXPECT_EQ(queryText("SELECT value FROM settings"), "zh");
  // A plain insert on an existing key raises ConstraintError, a different type from the
  // IntegrityError raised for invalid companions.
  EXPECT_THROW(await(db().insert(SettingsCompanion{.key = "locale", .value = "en"})), ConstraintError);
}

}  // namespace
}  // namespace kelvara
