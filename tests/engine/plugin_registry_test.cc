/*
 * Checks PluginRegistry lookups, replacement and teardown. Plugins are shared objects registered
 * under a name and fetched by interface, either under that interface's default name or an explicit
 * one. find returns null when nothing matches, and require throws MissingPluginError naming the
 * plugin. FakeTray records its name into a shared vector when destroyed, so tests can see when and
 * in what order the registry lets a plugin go.
 */
#include "engine/plugin_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/plugin_interfaces.h"

namespace kelvara::engine {
namespace {

class FakeTray : public TrayEvents {
 public:
  explicit FakeTray(std::vector<std::string>* destroyed = nullptr, std::string name = {})
      : _destroyed(destroyed), _name(std::move(name)) {}
  // Records the name only when a vector was given, so plain FakeTrays can be registered without
  // tracking.
  ~FakeTray() override {
    if (_destroyed) _destroyed->push_back(_name);
  }
  // Returns an empty Connection; these tests never raise tray events.
  Connection listen(std::function<void(TrayEvent)>) override { return {}; }

 private:
  std::vector<std::string>* _destroyed;
  std::string _name;
};

class FakeSqlite : public SqliteLibrary {
 public:
  std::string version() const override { return "fake"; }
};

TEST(PluginRegistryTest, FindsAPluginByItsNameAndInterface) {
  PluginRegistry registry;
  registry.add("sqlite", std::make_shared<FakeSqlite>());
  // find<SqliteLibrary>() with no name finds the plugin added as "sqlite", the name the registry
  // uses for that interface.
  ASSERT_NE(registry.find<SqliteLibrary>(), nullptr);
  EXPECT_EQ(registry.require<SqliteLibrary>()->version(), "fake");
  EXPECT_TRUE(registry.contains("sqlite"));
}

TEST(PluginRegistryTest, AMissingPluginRaisesANoImplementationError) {
  PluginRegistry registry;
  registry.add("tray", std::make_shared<FakeTray>());
  EXPECT_EQ(registry.find<WindowManager>(), nullptr);
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string plugin;
  };
  const std::vector<Case> cases = {
      {"not registered", [&] { registry.require<WindowManager>(); }, "window_manager"},
      {"unknown name", [&] { registry.require<TrayEvents>("home_widget"); }, "home_widget"},
      {"another interface under the name", [&] { registry.require<SqliteLibrary>("tray"); }, "tray"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const MissingPluginError& e) {
      EXPECT_EQ(e.pluginName(), c.plugin) << c.what;
      EXPECT_EQ(std::string(e.what()), "No implementation found for plugin \"" + c.plugin + "\"") << c.what;
    }
  }
}

TEST(PluginRegistryTest, ALaterRegistrationReplacesTheEarlierOneInPlace) {
  std::vector<std::string> destroyed;
  PluginRegistry registry;
  registry.add("tray", std::make_shared<FakeTray>(&destroyed, "first"));
  registry.add("sqlite", std::make_shared<FakeSqlite>());
  registry.add("tray", std::make_shared<FakeTray>(&destroyed, "fake"));
  // The registry held the only reference to the first tray, so replacing it destroyed it at once.
  EXPECT_EQ(destroyed, std::vector<std::string>{"first"});
  // A replacement keeps the slot of the first registration, so "tray" stays ahead of "sqlite".
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"tray", "sqlite"}));
}

TEST(PluginRegistryTest, ClearingDropsThePluginsLastRegisteredFirst) {
  std::vector<std::string> destroyed;
  {
    PluginRegistry registry;
    for (const char* name : {"a", "b", "c"}) registry.add(name, std::make_shared<FakeTray>(&destroyed, name));
  }
  // Plugins are released in reverse order of registration when the registry is destroyed.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(PluginRegistryTest, ARegistrarPublishesUnderItsPluginsName) {
  PluginRegistry registry;
  {
    // The registrar is scoped; what it publishes stays in the registry after the registrar is
    // gone.
    auto registrar = registry.registrarForPlugin("sqlite");
    EXPECT_EQ(registrar->pluginName(), "sqlite");
    EXPECT_EQ(registrar->window(), nullptr);  // a registry outside a view has no window
    registrar->publish(std::make_shared<FakeSqlite>());
  }
  EXPECT_EQ(registry.names(), std::vector<std::string>{"sqlite"});
}

}  // namespace
}  // namespace kelvara::engine
