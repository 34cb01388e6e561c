#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/history/core/history_rankings.h"
#include "tests/features/history/history_test_rows.h"

namespace kelvara {
namespace {

using testing::addTodo;
using testing::localInstant;
using testing::todoRow;
using testing::workSession;

const InstantRange kToday{localInstant(2026, 3, 11), localInstant(2026, 3, 11, 23, 59, 59)};
const Instant kInToday = localInstant(2026, 3, 11, 9);

// Sessions inside today unless said otherwise, each linked to the listed todos.
void addSession(HistoryRows& rows, const std::string& id, std::vector<std::string> todos, Instant at = kInToday) {
  rows.workSessions.push_back(workSession(id, at));
  if (!todos.empty()) rows.taskIdsBySession[id] = std::move(todos);
}

std::vector<TagBar> bars(std::initializer_list<std::pair<const char*, int>> entries) {
  std::vector<TagBar> out;
  for (const auto& [tag, count] : entries)
    out.push_back({tag ? std::optional<std::string>(tag) : std::nullopt, count});
  return out;
}

TEST(HistoryTagBarsTest, CountsPerTagWithParentsTagsAndUntaggedLast) {
  HistoryRows rows;
  addTodo(rows, todoRow("plain"));
  addTodo(rows, todoRow("plain2", ""));
  addTodo(rows, todoRow("work", "work,deep"));
  addTodo(rows, todoRow("home", ",,home,"));
  addTodo(rows, todoRow("parent", "b"));
  addTodo(rows, todoRow("child", "a", "parent"));
  addTodo(rows, todoRow("orphan", "x", "gone"));
  addTodo(rows, todoRow("bare-child", "y", "plain"));

  addSession(rows, "s1", {"plain", "plain2"});  // two untagged todos: 2 untagged
  addSession(rows, "s2", {"home"});
  addSession(rows, "s3", {"work"});
  addSession(rows, "s4", {"child"});  // counts under the parent's b, not a
  addSession(rows, "s5", {"orphan", "missing"});  // parent not loaded, id not loaded: skipped
  addSession(rows, "s6", {});  // no links, no own todo: buckets only
  rows.workSessions.push_back(workSession("s7", kInToday, "plain"));  // its own todo
  addSession(rows, "s8", {"bare-child"});  // parent without tags: untagged
  addSession(rows, "outside", {"work"}, localInstant(2026, 3, 10, 23, 59, 59));

  // home, work, deep and b tie at 1 and keep the order they were first counted in.
  EXPECT_EQ(computeTagBars(rows, kToday),
            bars({{"home", 1}, {"work", 1}, {"deep", 1}, {"b", 1}, {nullptr, 4}}));

  addSession(rows, "s9", {"work"});
  EXPECT_EQ(computeTagBars(rows, kToday),
            bars({{"work", 2}, {"deep", 2}, {"home", 1}, {"b", 1}, {nullptr, 4}}));
  EXPECT_TRUE(computeTagBars(HistoryRows{}, kToday).empty());
}

TEST(HistoryTopTenTest, RanksTodosBySessionsAndFillsEveryField) {
  HistoryRows rows;
  TaskRow parent = todoRow("parent", "b");
  parent.title = "Parent";
  addTodo(rows, parent);
  TaskRow child = todoRow("child", "a", "parent");
  child.isCompleted = true;
  child.completedAt = localInstant(2026, 3, 11, 10);
  addTodo(rows, child);
  addTodo(rows, todoRow("lost-child", "z", "gone"));
  addTodo(rows, todoRow("own", "t1,t2"));
  // Eleven more todos with one session each, first counted in the order 0…10.
  for (int i = 0; i < 11; ++i) {
    addTodo(rows, todoRow("n" + std::to_string(i)));
    addSession(rows, "single" + std::to_string(i), {"n" + std::to_string(i)});
  }
  for (int i = 0; i < 3; ++i) addSession(rows, "c" + std::to_string(i), {"child"});
  addSession(rows, "o1", {"own", "missing"});
  addSession(rows, "o2", {"own"});
  addSession(rows, "lost", {"lost-child"});
  addSession(rows, "before", {"n10"}, localInstant(2026, 3, 10, 12));

  const auto top = computeTopPotatoes(rows, kToday);
  ASSERT_EQ(top.size(), 10u);
  std::vector<std::string> titles;
  for (const auto& row : top) titles.push_back(row.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"todo child", "todo own", "todo n0", "todo n1", "todo n2", "todo n3",
                                              "todo n4", "todo n5", "todo n6", "todo n7"}));
  for (size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].rank, static_cast<int>(i) + 1);

  RankRow expectedChild;
  expectedChild.rank = 1;
  expectedChild.title = "todo child";
  expectedChild.count = 3;
  expectedChild.createdAt = child.createdAt;
  expectedChild.completedAt = child.completedAt;
  expectedChild.isCompleted = true;
  expectedChild.parentTitle = "Parent";
  expectedChild.parentTags = {"b"};
  EXPECT_EQ(top[0], expectedChild);
  EXPECT_EQ(top[1].count, 2);
  EXPECT_EQ(top[1].tags, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(top[1].parentTitle, std::nullopt);
  EXPECT_FALSE(top[1].isCompleted);

  // A sub-todo whose parent was not loaded shows no parent and no tags of its own.
  HistoryRows lost;
  addTodo(lost, todoRow("lost-child", "z", "gone"));
  addSession(lost, "l", {"lost-child"});
  const auto lone = computeTopPotatoes(lost, kToday);
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].parentTitle, std::nullopt);
  EXPECT_TRUE(lone[0].tags.empty());
  EXPECT_TRUE(computeTopPotatoes(HistoryRows{}, kToday).empty());
}

}  // namespace
}  // namespace kelvara
