/*
 * Builds the attribution sheet's texts in English or Chinese, choosing by whether the active
 * localisation is the Chinese one. The two headers that carry a count are built on demand from the
 * `chinese` flag, which the factory sets only in the Chinese case.
 */
#include "app/features/timer/attribution_texts.h"

#include "app/l10n/app_localizations_zh.h"

namespace kelvara {

// The count is put in brackets after the words; for example, 3 gives "Completed during this
// pomodoro (3)".
std::string AttributionTexts::completedHeader(int count) const {
  const std::string n = std::to_string(count);
  return chinese ? "番茄期间完成的土豆（" + n + "）" : "Completed during this pomodoro (" + n + ")";
}

// The count follows a middle dot; in English, 2 gives "Future · 2".
std::string AttributionTexts::futureHeader(int count) const {
  const std::string n = std::to_string(count);
  return chinese ? "未来 · " + n + " 个" : "Future · " + n;
}

// Aggregate initialisation fills the 16 string fields in declaration order, from title to
// discardNo, skipping the member functions, so each list must keep that order. `chinese` comes
// after the strings, so it is set separately and is left false in the English case.
AttributionTexts attributionTexts(const AppLocalizations& strings) {
  if (isChineseStrings(strings)) {
    AttributionTexts t{"恭喜收获一个番茄！🍅", "这个番茄属于哪个土豆？", "点击下方土豆，可在名称后加备注", "备注",
                       "不属于任何土豆", "新增土豆", "土豆名称", "添加", "编辑", "添加小土豆", "放弃番茄", "收获番茄",
                       "这个番茄还未提交", "关闭后会作废,不进入仓库", "确认作废", "返回提交"};
    t.chinese = true;
    return t;
  }
  return AttributionTexts{"You harvested a tomato! 🍅",
                          "Which todo does this tomato belong to?",
                          "Tap a todo below; you can add a note after its name.",
                          "Note",
                          "Not linked to any todo",
                          "New todo",
                          "Todo name",
                          "Add",
                          "Edit",
                          "Add sub-todo",
                          "Abandon",
                          "Harvest",
                          "Tomato not yet submitted",
                          "Closing will discard it; it won't enter the warehouse.",
                          "Discard tomato",
                          "Back to submit"};
}

}  // namespace kelvara
