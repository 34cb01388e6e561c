#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/base/glib_scheduler.h"
#include "app/core/home_widget/home_widget_plugin.h"

namespace kelvara::testing {

// A widget store in memory that records every call in order ("save key", "get key",
// "update name"). Calls complete later from the main loop, as a native plugin's would.
class RecordingHomeWidget final : public HomeWidgetPlugin {
 public:
  void saveWidgetData(const std::string& key, const std::string& value, Done done) override {
    calls.push_back("save " + key);
    values[key] = value;
    later([done, error = failSaves] { done(error); });
  }
  void getWidgetData(const std::string& key, ValueDone done) override {
    calls.push_back("get " + key);
    const auto found = values.find(key);
    std::optional<std::string> value;
    if (found != values.end()) value = found->second;
    later([done, value] { done(value, nullptr); });
  }
  void updateWidget(const std::string& providerName, Done done) override {
    calls.push_back("update " + providerName);
    later([done] { done(nullptr); });
  }

  std::optional<std::string> value(const std::string& key) const {
    const auto found = values.find(key);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  }

  std::vector<std::string> calls;
  std::map<std::string, std::string> values;
  std::exception_ptr failSaves;  // when set, every save answers with it

 private:
  static void later(std::function<void()> fn) { postToMainLoop(std::move(fn), PostPriority::normal); }
};

}  // namespace kelvara::testing
