// The runner's activation in this process, with a plugin registration that fails.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runner/generated_plugin_registrant.h"
#include "runner/my_application.h"
#include "tests/runner/runner_harness.h"

// Stands in for the generated registrant: the first plugin refuses to start.
void register_plugins(kelvara::engine::PluginRegistry*) { throw std::runtime_error("the plugin refused to start"); }

namespace kelvara::testing {
namespace {

TEST(RunnerActivation, AFailureWhileTheWindowIsMadeIsLoggedAndEndsTheRunWithStatusOne) {
  PrivateBus bus;
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  MyApplication* app = my_application_new();
  char name[] = "kelvara";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  g_application_run(G_APPLICATION(app), 1, argv);  // returns: no window holds the run
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(my_application_startup_failed(app)) << "main() then ends with status 1";
  EXPECT_NE(log.find("Unhandled error in application start-up: the plugin refused to start"), std::string::npos)
      << log;
  EXPECT_EQ(gtk_application_get_windows(GTK_APPLICATION(app)), nullptr) << "no half-made window is left";
  g_object_unref(app);
}

}  // namespace
}  // namespace kelvara::testing
