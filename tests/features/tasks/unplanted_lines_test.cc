#include "app/features/tasks/unplanted_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

// What the add bar reports, step by step: a failed line with the field empty or holding text,
// or the field becoming empty; and the line each step puts into the field.
TEST(UnplantedLinesTest, EveryFailedLineComesBackInTurn) {
  struct Step {
    std::optional<std::string> failed;  // none: the field became empty
    bool fieldEmpty;
    std::optional<std::string> intoField;
    size_t waiting;
  };
  const std::vector<Step> steps{
      {std::nullopt, true, std::nullopt, 0},  // nothing failed yet
      {"A", true, "A", 0},
      {"B", false, std::nullopt, 1},  // the field holds A
      {"C", false, std::nullopt, 2},  // and still does
      {std::nullopt, true, "B", 1},   // A planted or deleted by hand
      {"A", false, std::nullopt, 2},  // A failed again behind B
      {std::nullopt, true, "C", 1},
      {std::nullopt, true, "A", 0},
      {std::nullopt, true, std::nullopt, 0},
  };
  UnplantedLines lines;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    const auto into = step.failed ? lines.failed(*step.failed, step.fieldEmpty) : lines.takeForEmptyField();
    EXPECT_EQ(into, step.intoField);
    EXPECT_EQ(lines.waiting(), step.waiting);
  }
}

TEST(UnplantedLinesTest, TheMessageNamesTheTodoInEitherLanguage) {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  EXPECT_EQ(unplantedMessage(en, " #work Call mum ", "database is locked", false),
            "“#work Call mum” was not planted: database is locked");
  EXPECT_EQ(unplantedMessage(en, "Call mum", "database is locked", true),
            "“Call mum” was not planted: database is locked. It comes back once the field is empty.");
  EXPECT_EQ(unplantedMessage(zh, "读书", "database is locked", false), "“读书”没有埋下：database is locked");
  EXPECT_EQ(unplantedMessage(zh, "读书", "database is locked", true),
            "“读书”没有埋下：database is locked。输入框清空后它会自动填回。");
}

}  // namespace
}  // namespace kelvara
