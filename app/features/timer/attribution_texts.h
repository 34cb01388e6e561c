#pragma once

#include <string>

namespace kelvara {

class AppLocalizations;

// The attribution sheet's own texts, English or Chinese by the active strings.
struct AttributionTexts {
  std::string title;
  std::string prompt;
  std::string composerHint;
  std::string noteHint;
  std::string notLinked;
  std::string completedHeader(int count) const;
  std::string futureHeader(int count) const;
  std::string newTodo;
  std::string todoName;
  std::string add;
  std::string edit;
  std::string addSub;
  std::string abandon;
  std::string harvest;
  std::string discardTitle;
  std::string discardText;
  std::string discardYes;
  std::string discardNo;
  bool chinese = false;
};

AttributionTexts attributionTexts(const AppLocalizations& strings);

}  // namespace kelvara
