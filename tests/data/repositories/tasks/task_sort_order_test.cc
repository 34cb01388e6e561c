#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

using testing::TodoRepositoryTest;

// A sibling already in the group, as stored.
struct Sibling {
  // The stored order value. The flags default to false and the owner to none, so `{0}` is a plain
  // unpinned sibling at 0.
  int64_t sortOrder;
  bool pinned = false;
  bool completed = false;
  bool deleted = false;
  std::optional<std::string> owner;
};

class SortOrderTest : public TodoRepositoryTest {
 public:
  // Stores the siblings under `parent` (or at the top level when none).
  void addSiblings(const std::optional<std::string>& parent, const std::vector<Sibling>& siblings) {
    for (const auto& s : siblings) {
      // `_next` grows across every call in a test, so the sibling ids s1, s2, … never repeat
      // between cases.
      insertTodo("s" + std::to_string(++_next), {.isCompleted = s.completed,
                                                 .isPinned = s.pinned,
                                                 .sortOrder = s.sortOrder,
                                                 .userId = s.owner,
                                                 .deletedAt = s.deleted ? std::optional<Instant>(now()) : std::nullopt,
                                                 .parentId = parent});
    }
  }

 private:
  int _next = 0;
};

// An empty group starts at 0. Otherwise the new order is the lowest counted sibling minus 1000:
// siblings 0 and -1000 give -2000. Pinned and deleted siblings are skipped, while completed ones
// and those of other owners count, so 500 gives -500.
TEST_F(SortOrderTest, ANewTodoGoesOneStepBelowTheLowestUnpinnedSibling) {
  struct Case {
    const char* name;
    std::vector<Sibling> siblings;
    int64_t expected;
  };
  const std::vector<Case> cases = {
      {"empty group", {}, 0},
      {"below the lowest", {{0}, {-1000}}, -2000},
      {"pinned siblings do not count", {{0}, {-50'000, true}}, -1000},
      {"completed siblings count", {{0}, {-7000, false, true}}, -8000},
      {"deleted siblings do not count", {{0}, {-20'000, false, false, true}}, -1000},
      {"siblings of other owners count", {{500, false, false, false, "u2"}}, -500},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parent = "parent-" + std::to_string(++n);
    insertTodo(parent);
    addSiblings(parent, c.siblings);
    EXPECT_EQ(await(repo.create("child", {.parentId = parent})).sortOrder, c.expected);
  }
}

// Each child sees the ones before it: an empty group gives 0, then -1000, then -2000.
TEST_F(SortOrderTest, ChildrenPlantedOneAfterAnotherStepDownFromZero) {
  insertTodo("parent");
  std::vector<int64_t> orders;
  for (int i = 0; i < 3; ++i)
    orders.push_back(await(repo.create("child", {.parentId = std::string("parent")})).sortOrder);
  EXPECT_EQ(orders, (std::vector<int64_t>{0, -1000, -2000}));
  // Top-level todos are their own group.
  EXPECT_EQ(await(repo.create("top")).sortOrder, -1000) << "the parent itself sits at 0";
}

// The new order is the highest order among the joined group's counted siblings plus 1000, or 0
// when that group is empty. For example, pinned 0 and 2000 give 3000, and unpinning next to -3000
// gives -2000. Completed siblings count and deleted ones do not.
TEST_F(SortOrderTest, APinChangeMovesTheTodoToTheEndOfTheGroupItJoins) {
  struct Case {
    const char* name;
    bool pin;
    std::vector<Sibling> siblings;
    int64_t expected;
  };
  const std::vector<Case> cases = {
      {"no pinned sibling", true, {{4000}}, 0},
      {"after the last pinned one", true, {{0, true}, {2000, true}, {9000}}, 3000},
      {"completed pinned siblings count", true, {{5000, true, true}}, 6000},
      {"deleted pinned siblings do not count", true, {{9000, true, false, true}, {1000, true}}, 2000},
      {"unpinning joins the unpinned group", false, {{-3000}, {7000, true}}, -2000},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parent = "parent-" + std::to_string(++n);
    insertTodo(parent);
    addSiblings(parent, c.siblings);
    const std::string id = "moving-" + std::to_string(n);
    insertTodo(id, {.isPinned = !c.pin, .sortOrder = int64_t{-99'000}, .parentId = parent});
    // The clock moves, so `updatedAt == now()` proves the toggle stamped the row.
    time.advance(std::chrono::seconds(1));
    await(repo.togglePin(id, c.pin));
    const TaskRow moved = todo(id);
    EXPECT_EQ(moved.isPinned, c.pin);
    EXPECT_EQ(moved.sortOrder, c.expected);
    EXPECT_EQ(moved.updatedAt, now());
    EXPECT_FALSE(moved.syncedAt);
    EXPECT_EQ(takeWrites(), 1);
  }
  EXPECT_TRUE(reminders.calls.empty()) << "pins leave reminders alone";
}

TEST_F(SortOrderTest, ReorderingNumbersPinnedAndUnpinnedSiblingsApart) {
  insertTodo("P1", {.isPinned = true, .sortOrder = int64_t{70}, .syncedAt = now()});
  insertTodo("U1", {.sortOrder = int64_t{80}, .syncedAt = now()});
  insertTodo("P2", {.isPinned = true, .sortOrder = int64_t{90}, .syncedAt = now()});
  insertTodo("U2", {.sortOrder = int64_t{10}, .syncedAt = now()});
  time.advance(std::chrono::seconds(5));
  // In list order the pinned rows get 0 and 1000, and independently the unpinned rows get 0 and
  // 1000, whatever they held before (70, 80, 90, 10). Every row is stamped and unsynced, with one
  // announcement for the whole batch.
  await(repo.reorderSiblings({todo("P1"), todo("U1"), todo("P2"), todo("U2")}));
  EXPECT_EQ(takeWrites(), 1);
  const std::vector<std::pair<std::string, int64_t>> expected = {{"P1", 0}, {"U1", 0}, {"P2", 1000}, {"U2", 1000}};
  for (const auto& [id, order] : expected) {
    const TaskRow row = todo(id);
    EXPECT_EQ(row.sortOrder, order) << id;
    EXPECT_EQ(row.updatedAt, now()) << id;
    EXPECT_FALSE(row.syncedAt) << id;
  }
  await(repo.reorderSiblings({}));
  EXPECT_EQ(takeWrites(), 1) << "an empty reorder is still announced";
}

}  // namespace
}  // namespace kelvara
