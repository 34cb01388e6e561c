// The attribution flow as the main shell starts it: the real shell, its trigger and focus lock.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/listboxrow.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/data/repositories/settings_keys.h"
#include "app/shell/main_shell.h"
#include "app/shell/tab_controller.h"
#include "tests/shell/shell_fixture.h"

namespace kelvara::testing {
namespace {

using namespace std::chrono_literals;

class AttributionShellTest : public ShellTest {
 protected:
  Gtk::Widget* findNamed(const std::string& name) {
    Gtk::Widget* found = nullptr;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      if (found) return;
      if (widget.get_name() == name) {
        found = &widget;
        return;
      }
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        container->forall([&](Gtk::Widget& child) { walk(child); });
    };
    walk(*Glib::wrap(GTK_WIDGET(window)));
    return found;
  }
  bool waitFor(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
  }
  bool sheetOpen() { return findNamed("attribution-sheet") != nullptr; }
  // The stored keys of a work period that ended while the program was closed, with the focus
  // lock on: the next start opens the sheet. Gives the session's id.
  std::string storePendingSession() {
    changeSettings([](AppSettings s) {
      s.locale = "en";
      s.pomodoroNotifyMode = "foreground";
      s.forceFocusOnPhaseEnd = true;
      return s;
    });
    const std::string stored = completedWorkAt(time.now() - 30min);
    writeKeys({{"timer_phase", "rest"},
               {"timer_status", "idle"},
               {std::string(settings_keys::kTimerPendingAttributionSessionId), stored}});
    return stored;
  }
  // Harvests with "Not linked to any todo" and waits for the sheet to go.
  void harvestUnlinked() {
    dynamic_cast<Gtk::ListBoxRow*>(findNamed("attribution-not-linked"))->activate();
    settle();
    dynamic_cast<Gtk::Button*>(findNamed("attribution-harvest"))->clicked();
    ASSERT_TRUE(waitFor([&] { return !sheetOpen(); }));
    settle();
  }
};

TEST_F(AttributionShellTest, APendingSessionFromTheStoredKeysOpensTheSheetAndTheNextPomodoroASecondFlow) {
  const std::string stored = storePendingSession();
  app();
  ASSERT_TRUE(waitFor([&] { return sheetOpen(); }));
  EXPECT_EQ(shell().tabs().index(), 1);
  EXPECT_EQ(windowCalls("setAlwaysOnTop"), (std::vector<std::string>{"setAlwaysOnTop true"}));
  harvestUnlinked();
  EXPECT_EQ(session(stored)->status, "completed");
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(windowCalls("setAlwaysOnTop"), (std::vector<std::string>{"setAlwaysOnTop true", "setAlwaysOnTop false"}));

  // The break the commit started, then a work period to its end: a second flow.
  await(engine().abandon());
  await(engine().start());
  time.advance(std::chrono::minutes(25));
  settle();
  const auto second = timer().pendingAttributionSessionId;
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(waitFor([&] { return sheetOpen(); }));
  harvestUnlinked();
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(windowCalls("setAlwaysOnTop").size(), 4u);
}

// Quitting while the sheet is up (it opens at a start that finds a period ended unseen): the
// window and the view in it are destroyed while the shell lives on to the end of the process,
// and the flow, resumed by the dropped sheet before the run ends, must not reach the gone view.
TEST_F(AttributionShellTest, QuittingWithTheSheetOpenEndsTheFlowWithoutReachingTheGoneView) {
  const std::string stored = storePendingSession();
  app();
  ASSERT_TRUE(waitFor([&] { return sheetOpen(); }));

  quitByDestroyingTheWindow();
  settle();
  EXPECT_EQ(timer().pendingAttributionSessionId, stored) << "nothing was attributed: the next start asks again";
}

}  // namespace
}  // namespace kelvara::testing
