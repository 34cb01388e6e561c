// The runner's show at the first frame, in this process, with an entry point of the test's own
// that shows or hides the window the way the application library's start-up and tray do.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/host_api.h"
#include "runner/generated_plugin_registrant.h"
#include "runner/my_application.h"

namespace {
std::function<void(kelvara::engine::View&)> gEntryPoint;
}  // namespace

// Stand-ins for the generated registrant and the application library's entry point.
void register_plugins(kelvara::engine::PluginRegistry*) {}
extern "C" void kelvara_app_main(kelvara::engine::View& view) { gEntryPoint(view); }

namespace kelvara::testing {
namespace {

struct Case {
  const char* what;
  bool libraryShows;  // start-up shows the window before the first frame
  bool libraryHides;  // and a tray activation hides it again, still before the first frame
  bool visibleAfterFirstFrame;
};

// Runs the application with an entry point that does what `c` says to the window and then
// attaches a root; the window's visibility right after the first frame is the answer.
std::optional<bool> visibilityAfterFirstFrame(const Case& c) {
  std::optional<bool> visible;
  gEntryPoint = [&](engine::View& view) {
    GtkWidget* window = GTK_WIDGET(view.window());
    if (c.libraryShows) gtk_widget_show(window);
    if (c.libraryHides) gtk_widget_hide(window);
    // Connected after the runner's handler, so this one sees what the runner did.
    g_signal_connect_swapped(view.widget(), "first-frame", G_CALLBACK(+[](std::optional<bool>* seen, GtkWidget* v) {
                               GtkWidget* top = gtk_widget_get_toplevel(v);
                               *seen = gtk_widget_get_visible(top);
                               g_idle_add(+[](gpointer w) -> gboolean {
                                 gtk_widget_destroy(GTK_WIDGET(w));  // ends the run
                                 return G_SOURCE_REMOVE;
                               }, top);
                             }),
                             &visible);
    view.setRoot(gtk_label_new("root"));
  };
  MyApplication* app = my_application_new();
  // Each case runs on its own; no single-instance negotiation with an earlier case's run.
  g_application_set_flags(G_APPLICATION(app),
                          static_cast<GApplicationFlags>(g_application_get_flags(G_APPLICATION(app)) |
                                                         G_APPLICATION_NON_UNIQUE));
  char name[] = "kelvara";
  char* argv[] = {name, nullptr};
  g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  gEntryPoint = nullptr;
  return visible;
}

TEST(RunnerFirstFrame, ShowsAWindowNobodyShowedAndLeavesOneTheLibraryHid) {
  const Case cases[] = {
      {"never shown: the first frame shows it", false, false, true},
      {"shown by start-up: it stays shown", true, false, true},
      {"hidden to the tray before the first frame: it stays hidden", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<bool> visible = visibilityAfterFirstFrame(c);
    ASSERT_TRUE(visible.has_value()) << "the first frame came";
    EXPECT_EQ(*visible, c.visibleAfterFirstFrame);
  }
}

}  // namespace
}  // namespace kelvara::testing
