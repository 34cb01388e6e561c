/*
 * Runs a View inside a real GTK toplevel and checks, by pumping the main loop with waitFor, when
 * things happen: the project's entry point, the one-off "first-frame" signal, afterNextFrame
 * callbacks, start-up failure signals and lifecycle states. Each test builds its window through
 * makeView, and TearDown destroys it and drains pending events so idle or draw callbacks cannot
 * leak into the next test. Entry points are plain function pointers, so what they see or throw
 * passes through the globals gEntry and gFailure.
 */
#include "engine/view.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/plugin_interfaces.h"
#include "tests/support/plugin_test_env.h"
#include "tests/support/plugin_x11.h"

namespace kelvara::engine {
namespace {

using kelvara::testing::waitFor;

struct EntryRecord {
  int calls = 0;
  std::vector<std::string> arguments;
  std::vector<std::string> pluginsAtStart;
};
EntryRecord gEntry;

// Snapshots the arguments and the registered plugin names at the moment it runs, so a test can
// tell whether plugins added after create were already in place.
void recordingEntry(View& view) {
  ++gEntry.calls;
  gEntry.arguments = view.entrypointArguments();
  gEntry.pluginsAtStart = view.registry().names();
}

std::string gFailure;
// Throws whatever message the test put in gFailure, standing in for an application whose start-up
// fails.
void failingEntry(View&) { throw std::runtime_error(gFailure); }

class FakeSqlite : public SqliteLibrary {
 public:
  std::string version() const override { return "fake"; }
};

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelvara::testing::ensureGtk();
    // gEntry is a global that persists across tests, so it is reset for each one.
    gEntry = {};
  }
  void TearDown() override {
    if (_window) gtk_widget_destroy(_window);
    // Processes events still queued after the window is destroyed, before the next test starts.
    kelvara::testing::drainPending();
  }

  View& makeView(Project project = {}) {
    _window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(_window), 320, 240);
    View& view = View::create(std::move(project));
    // The view's widget is shown before it is added, so it becomes visible as soon as the window
    // is shown.
    gtk_widget_show(view.widget());
    gtk_container_add(GTK_CONTAINER(_window), view.widget());
    return view;
  }
  void showWindow() {
    gtk_widget_show(_window);
    // gtk_widget_show returns before the X server maps the window, so this waits until the server
    // reports it viewable.
    ASSERT_TRUE(waitFor([&] { return kelvara::testing::isViewableOnServer(GTK_WINDOW(_window)); }));
  }
  static int countFirstFrames(View& view, int* counter) {
    // The unary + turns the captureless lambda into a plain function pointer, and the swapped
    // connection passes `counter` as its first argument.
    g_signal_connect_swapped(view.widget(), "first-frame", G_CALLBACK(+[](int* n) { ++*n; }), counter);
    return 0;
  }

  GtkWidget* _window = nullptr;
};

TEST_F(ViewTest, TheEntryPointStartsFromTheMainLoopAfterThePluginsAreRegistered) {
  // The entry point is given two arguments and an empty third field.
  View& view = makeView({&recordingEntry, {"kelvara://open?tab=timer", "--x"}, ""});
  EXPECT_EQ(gEntry.calls, 0);  // not inside create
  // Added after create returns but before the main loop runs, yet it still shows up in
  // pluginsAtStart, because the entry point starts from the loop.
  view.registry().add("sqlite", std::make_shared<FakeSqlite>());
  ASSERT_TRUE(waitFor([] { return gEntry.calls == 1; }));
  EXPECT_EQ(gEntry.arguments, (std::vector<std::string>{"kelvara://open?tab=timer", "--x"}));
  EXPECT_EQ(gEntry.pluginsAtStart, std::vector<std::string>{"sqlite"});
  EXPECT_EQ(view.initialRoute(), "");
  EXPECT_EQ(View::fromWidget(view.widget()), &view);
  // Only the view's own widget maps back to the View; its parent window does not.
  EXPECT_EQ(View::fromWidget(_window), nullptr);
  EXPECT_EQ(view.window(), GTK_WINDOW(_window));
}

TEST_F(ViewTest, WhileHiddenTheFirstFrameComesOnceTheRootIsAttached) {
  View& view = makeView();
  int firstFrames = 0;
  countFirstFrames(view, &firstFrames);
  // A predicate that is never true makes waitFor simply pump the main loop for 100 ms.
  waitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(firstFrames, 0);  // no root, no frame

  view.setRoot(gtk_label_new("Kelvara"));
  // setRoot does not emit first-frame synchronously; it comes later from the main loop.
  EXPECT_EQ(firstFrames, 0);
  ASSERT_TRUE(waitFor([&] { return firstFrames == 1; }));
  EXPECT_TRUE(view.firstFrameDone());
  EXPECT_FALSE(gtk_widget_get_visible(_window));  // showing it is the host's job

  // Replacing the root after the first frame does not emit the signal again.
  view.setRoot(gtk_label_new("Another root"));
  waitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(firstFrames, 1);
}

TEST_F(ViewTest, OnAShownWindowTheFirstFrameFollowsAPaintOfTheRoot) {
  View& view = makeView();
  showWindow();
  bool painted = false;
  bool paintedAtFirstFrame = false;
  GtkWidget* root = gtk_drawing_area_new();
  // The draw handler returns FALSE so the area's normal drawing still continues after the flag is
  // set.
  g_signal_connect_swapped(root, "draw", G_CALLBACK(+[](bool* p) -> gboolean {
                             *p = true;
                             return FALSE;
                           }),
                           &painted);
  struct Probe {
    bool* painted;
    bool* seen;
  } probe{&painted, &paintedAtFirstFrame};
  g_signal_connect_swapped(view.widget(), "first-frame",
                           G_CALLBACK(+[](Probe* p) { *p->seen = *p->painted; }), &probe);
  view.setRoot(root);
  ASSERT_TRUE(waitFor([&] { return view.firstFrameDone(); }));
  EXPECT_TRUE(paintedAtFirstFrame);
}

TEST_F(ViewTest, AfterNextFrameRunsAfterAPaintOrFromIdleWhenUnmapped) {
  View& view = makeView();
  bool painted = false;
  GtkWidget* root = gtk_drawing_area_new();
  g_signal_connect_swapped(root, "draw", G_CALLBACK(+[](bool* p) -> gboolean {
                             *p = true;
                             return FALSE;
                           }),
                           &painted);
  view.setRoot(root);

  // The window is still hidden here, so the callback below has to run without any paint.
  int hiddenRuns = 0;
  view.afterNextFrame([&] { ++hiddenRuns; });
  EXPECT_EQ(hiddenRuns, 0);  // never inline
  ASSERT_TRUE(waitFor([&] { return hiddenRuns == 1; }));
  EXPECT_FALSE(painted);  // nothing can paint while hidden

  showWindow();
  ASSERT_TRUE(waitFor([&] { return painted; }));
  // Cleared so paintedBefore can only be true if a paint happened after this callback was
  // registered.
  painted = false;
  bool paintedBefore = false;
  int shownRuns = 0;
  view.afterNextFrame([&] {
    paintedBefore = painted;
    ++shownRuns;
  });
  EXPECT_EQ(shownRuns, 0);
  ASSERT_TRUE(waitFor([&] { return shownRuns == 1; }));
  EXPECT_TRUE(paintedBefore);
}

TEST_F(ViewTest, WaitingCallbacksAreDroppedWithTheView) {
  View& view = makeView();
  int runs = 0;
  view.afterNextFrame([&] { ++runs; });
  // std::exchange clears _window so TearDown does not destroy the window a second time.
  gtk_widget_destroy(std::exchange(_window, nullptr));
  waitFor([] { return false; }, std::chrono::milliseconds(100));
  // Destroying the window took the view with it, and the pending callback never ran.
  EXPECT_EQ(runs, 0);
}

TEST_F(ViewTest, SheetsGoOnTheOverlayLayerAboveTheRoot) {
  View& view = makeView();
  GtkWidget* root = gtk_label_new("root");
  view.setRoot(root);
  GtkWidget* sheet = gtk_label_new("sheet");
  gtk_overlay_add_overlay(view.overlay(), sheet);
  // The sheet's parent is the view's own widget, which serves as the overlay, while the root set
  // earlier stays in place.
  EXPECT_EQ(gtk_widget_get_parent(sheet), view.widget());
  EXPECT_EQ(view.root(), root);
}

TEST_F(ViewTest, AStartupFailureEndsTheRunOnlyWhileTheWindowIsHidden) {
  struct Case {
    bool windowShown;
    bool endsRun;
  };
  // Hidden, the failure emits "startup-failed" with the message; shown, no signal is expected.
  // Both cases expect the failure to be logged.
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    gFailure = "settings load failed";
    // Each pass builds a fresh view and window; the window is destroyed at the end of the pass.
    View& view = makeView({&failingEntry, {}, ""});
    if (c.windowShown) showWindow();
    std::string reported;
    bool failed = false;
    struct Sink {
      std::string* text;
      bool* failed;
    } sink{&reported, &failed};
    g_signal_connect_swapped(view.widget(), "startup-failed", G_CALLBACK(+[](Sink* s, const gchar* message) {
                               *s->text = message;
                               *s->failed = true;
                             }),
                             &sink);
    ::testing::internal::CaptureStderr();
    // When the signal is expected, this allows up to 20 s for it. Otherwise it waits only 300 ms,
    // long enough to see that it does not come.
    waitFor([&] { return failed; }, std::chrono::milliseconds(c.endsRun ? 20000 : 300));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Start-up failed: settings load failed"), std::string::npos) << log;
    EXPECT_EQ(failed, c.endsRun);
    if (c.endsRun) {
      EXPECT_EQ(reported, "settings load failed");
    }
    gtk_widget_destroy(std::exchange(_window, nullptr));
  }
}

// Reports the failure as shown by the application instead of throwing.
void failureShowingEntry(View& view) { view.reportStartupFailureShown(gFailure); }

TEST_F(ViewTest, AFailureTheApplicationShowsIsReportedAsShownWhetherOrNotTheWindowIs) {
  for (const bool windowShown : {false, true}) {
    SCOPED_TRACE(windowShown ? "window shown" : "window hidden");
    gFailure = "database is locked";
    View& view = makeView({&failureShowingEntry, {}, ""});
    if (windowShown) showWindow();
    struct Sink {
      std::vector<std::string> shown;
      int ended = 0;
    } sink;
    g_signal_connect_swapped(view.widget(), "startup-failure-shown",
                             G_CALLBACK(+[](Sink* s, const gchar* message) { s->shown.push_back(message); }), &sink);
    g_signal_connect_swapped(view.widget(), "startup-failed", G_CALLBACK(+[](Sink* s, const gchar*) { ++s->ended; }),
                             &sink);
    ::testing::internal::CaptureStderr();
    // Waits with the default timeout for the shown failure to be signalled.
    waitFor([&] { return !sink.shown.empty(); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Start-up failed: database is locked"), std::string::npos) << log;
    EXPECT_EQ(sink.shown, std::vector<std::string>{"database is locked"});
    EXPECT_EQ(sink.ended, 0) << "the window stays to show the failure";
    gtk_widget_destroy(std::exchange(_window, nullptr));
  }
}

TEST_F(ViewTest, ResumedFollowsMappingAndRestoringFromMinimised) {
  View& view = makeView();
  std::vector<AppLifecycleState> states;
  // The Connection is held for the whole test; dropping it would stop the recording.
  Connection listening = view.onLifecycleStateChanged([&](AppLifecycleState s) { states.push_back(s); });
  showWindow();
  // Each wait is for exactly one more state, so every map, hide, minimise or restore must add one
  // state and no more.
  ASSERT_TRUE(waitFor([&] { return states.size() == 1; }));

  gtk_widget_hide(_window);
  ASSERT_TRUE(waitFor([&] { return states.size() == 2; }));
  showWindow();
  ASSERT_TRUE(waitFor([&] { return states.size() == 3; }));

  kelvara::testing::minimiseLikeAWindowManager(GTK_WINDOW(_window));
  ASSERT_TRUE(waitFor([&] { return states.size() == 4; }));
  gtk_window_present(GTK_WINDOW(_window));
  ASSERT_TRUE(waitFor([&] { return states.size() == 5; }));

  using S = AppLifecycleState;
  // Mapping and restoring give resumed; hiding and minimising give paused.
  EXPECT_EQ(states, (std::vector<S>{S::resumed, S::paused, S::resumed, S::paused, S::resumed}));
}

}  // namespace
}  // namespace kelvara::engine
