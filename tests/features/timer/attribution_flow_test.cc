/*
 * Drives the whole attribution flow on the screen fixture. Each test finishes a work period,
 * starts showAttributionSheet through the finished wrapper, works the sheet's widgets by name,
 * then checks the stored session, the timer and the focus lock. RecordingShell stands in for the
 * shell. Its focus lock writes each always-on-top change and each raise into the shared Log, so
 * the log's order shows when the lock was taken and released. Tests pick the notify mode with
 * foregroundMode, and the settings cases show that only foreground mode with forced focus leaves
 * any trace in the log.
 */
#include "app/features/timer/attribution_flow.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/focus_lock.h"
#include "app/core/tag_field/tag_autocomplete_field.h"
#include "app/core/ui/shell_hooks.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/repositories/settings_providers.h"
#include "app/data/repositories/task_list_providers.h"
#include "engine/plugin_interfaces.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// The window manager's always-on-top calls, as the focus lock makes them.
struct OnTopRecorder final : engine::WindowManager {
  explicit OnTopRecorder(Log& log) : log(log) {}
  // Held by reference, so the log must outlive the recorder; the fixture declares log before shell
  // for this reason.
  Log& log;
  void ensureInitialized() override {}
  void setSize(engine::Size) override {}
  void setMinimumSize(engine::Size) override {}
  void center() override {}
  void setTitle(const std::string&) override {}
  void show() override {}
  void hide() override {}
  // Always visible, so the lock never sees a hidden window.
  bool isVisible() const override { return true; }
  // The only call that records anything: "on top" marks where the lock took the window and "not on
  // top" where it let it go.
  void setAlwaysOnTop(bool onTop) override { log.push_back(onTop ? "on top" : "not on top"); }
  void setPreventClose(bool) override {}
  void destroy() override {}
  // An empty connection: no window event ever reaches the lock.
  engine::Connection listen(std::function<void(engine::WindowEvent)>) override { return {}; }
};

// The shell as the flow sees it: whether it is in place, and its focus lock over the recorder.
struct RecordingShell final : ShellHooks {
  // The lock gets the recorder plus a raise callback that logs "raise" and finishes at once. A
  // locked run therefore logs "on top" and then "raise" when the sheet first opens.
  explicit RecordingShell(Log& log)
      : windows(std::make_shared<OnTopRecorder>(log)), lock(windows, [&log]() -> Task<void> {
          log.push_back("raise");
          return readyTask();
        }) {}
  // Tests set isMounted to false to stand for a shell that has gone away, before or while the
  // sheet is shown.
  bool mounted() const override { return isMounted; }
  void switchToTab(int) override {}
  // Runs the callback at once, so anything the flow defers to the next frame happens inside the
  // call.
  void afterNextFrame(std::function<void()> callback) override { callback(); }
  void raiseForPopup() override {}
  FocusLock& focusLock() override { return lock; }

  bool isMounted = true;
  // Must stay declared before lock: members are built in declaration order, and lock's initializer
  // reads windows.
  std::shared_ptr<OnTopRecorder> windows;
  FocusLock lock;
};

// Wraps the flow so a test can wait on done() and read true from value() once the flow's task has
// run to its end.
Task<bool> finished(Task<void> flow) {
  co_await std::move(flow);
  co_return true;
}

class AttributionFlowTest : public ScreenTest {
 public:
  void SetUp() override {
    ringAndNotifyInEnglish();  // also "system" mode: each test sets the mode it needs
    essay = await(tasks().create("#school Essay"));
    laundry = await(tasks().create("Laundry"));
  }

  // Applied through changeSettings, which maps a copy of the settings.
  void foregroundMode(bool forceFocus) {
    changeSettings([forceFocus](AppSettings s) {
      s.pomodoroNotifyMode = "foreground";
      s.forceFocusOnPhaseEnd = forceFocus;
      return s;
    });
  }

  // Starts the engine and advances the fake clock by the configured work duration, read in
  // minutes. Returns the session waiting for attribution, or an empty string if none is waiting.
  std::string finishWork() {
    await(engine().start());
    time.advance(std::chrono::minutes(container().read(settingsProvider).value()->workDuration));
    settle();
    return timer().pendingAttributionSessionId.value_or("");
  }

  // Waits for the sheet to be up (again) with the todo rows in.
  bool sheetShown() {
    return waitUntil([&] {
      return findByName("attribution-sheet") != nullptr && findByName("attribution-row-" + laundry.id) != nullptr;
    });
  }
  Gtk::ListBoxRow* row(const std::string& id) { return find<Gtk::ListBoxRow>("attribution-row-" + id); }
  // False when the row is missing; otherwise reads the selection style class the sheet puts on a
  // chosen row.
  bool chosen(const std::string& id) { return row(id) && row(id)->get_style_context()->has_class("kv-attribution-selected"); }
  Gtk::Entry* note(const std::string& id) { return find<Gtk::Entry>("attribution-note-" + id); }
  void tap(const std::string& id) {
    row(id)->activate();
    pump();
  }
  // Searches the row's menu popover for exactly one widget named prefix plus id. For example,
  // "attribution-edit-" with laundry's id gives its Edit item, which is then clicked as a button.
  void menuItem(const std::string& id, const std::string& prefix) {
    auto* menu = find<Gtk::MenuButton>("attribution-menu-" + id);
    auto found = collect(*menu->get_popover(), [&](Gtk::Widget& w) { return w.get_name() == prefix + id; });
    ASSERT_EQ(found.size(), 1u);
    dynamic_cast<Gtk::Button*>(found.front())->clicked();
    pump();
  }

  // Declared before shell so it is built first, as the recorder inside shell holds a reference to
  // it.
  Log log;
  RecordingShell shell{log};
  TaskRow essay;
  TaskRow laundry;
};

TEST_F(AttributionFlowTest, TheLockHoldsFromBeforeTheFirstOpeningUntilAfterTheLastEditSheetsIncluded) {
  foregroundMode(true);
  const std::string id = finishWork();
  // The flow runs as a pending task while the test drives the widgets.
  auto flow = startTask(finished(showAttributionSheet(context(), shell, id)));
  ASSERT_TRUE(sheetShown());
  // The lock was taken before the first opening: the window went on top, then the raise ran.
  EXPECT_EQ(log, (Log{"on top", "raise"}));
  EXPECT_TRUE(shell.lock.locked());

  // Choices, a mark, a note and the opened future section, then "Edit": saving the edit sheet
  // hands back to a sheet with the same choices.
  tap(laundry.id);
  find<Gtk::Button>("attribution-circle-" + essay.id)->clicked();
  pump();
  note(laundry.id)->set_text(" folded");
  find<Gtk::Button>("attribution-new-todo")->clicked();
  pump();
  find<TagAutocompleteField>("attribution-add-entry")->set_text("typed");
  // Kept to tell the sheet reopened after the edit sheet from this one by its address.
  Gtk::Widget* firstSheet = findByName("attribution-sheet");
  menuItem(laundry.id, "attribution-edit-");
  ASSERT_TRUE(waitUntil([&] { return findByName("task-edit-save") != nullptr; })) << "the edit sheet opens";
  EXPECT_TRUE(shell.lock.locked()) << "the lock holds over the edit sheet";
  find<Gtk::Button>("task-edit-save")->clicked();
  ASSERT_TRUE(waitUntil([&] {
    auto* sheet = findByName("attribution-sheet");
    return sheet && sheet != firstSheet && findByName("attribution-row-" + laundry.id);
  }));
  pump();
  EXPECT_TRUE(shell.lock.locked());
  // Still exactly two entries, so nothing released and retook the lock across the edit sheet.
  EXPECT_EQ(log, (Log{"on top", "raise"})) << "no release between openings";
  EXPECT_TRUE(chosen(laundry.id));
  EXPECT_TRUE(chosen(essay.id));
  EXPECT_EQ(note(laundry.id)->get_text(), " folded");
  EXPECT_EQ(findByName("attribution-add-entry"), nullptr) << "the add field comes back closed";

  // Harvest ends the flow; only then does "not on top" join the log.
  find<Gtk::Button>("attribution-harvest")->clicked();
  ASSERT_TRUE(waitUntil([&] { return flow.done(); }));
  EXPECT_TRUE(flow.value());
  settle();
  EXPECT_EQ(log, (Log{"on top", "raise", "not on top"}));
  EXPECT_FALSE(shell.lock.locked());
  // Laundry was chosen first and essay after by marking, so laundry's title and its note come
  // first. The note follows the title with no separator, giving "Laundry folded". Essay's tag is
  // shown before its title.
  EXPECT_EQ(session(id)->note, "Laundry folded + #school Essay");
  EXPECT_TRUE(await(tasks().getById(essay.id))->isCompleted);
}

TEST_F(AttributionFlowTest, TheSettingsDecideTheLockAndAGoneShellEndsTheFlowReleased) {
  struct Case {
    const char* name;
    std::function<void(AttributionFlowTest&)> settings;
    bool mounted;
    bool sheet;
    Log log;
  };
  // The third case unmounts the shell, so no sheet appears: the lock is still taken and must be
  // released by the time the flow ends.
  const std::vector<Case> cases = {
      {"system mode: no lock", [](AttributionFlowTest&) {}, true, true, {}},
      {"no forced focus: no lock", [](AttributionFlowTest& t) { t.foregroundMode(false); }, true, true, {}},
      {"shell gone before the sheet", [](AttributionFlowTest& t) { t.foregroundMode(true); }, false, false,
       {"on top", "raise", "not on top"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case checks its own log from empty; the lock's state carries over only through shell.
    log.clear();
    c.settings(*this);
    shell.isMounted = c.mounted;
    const std::string id = finishWork();
    ASSERT_FALSE(id.empty());
    auto flow = startTask(finished(showAttributionSheet(context(), shell, id)));
    // With a sheet up, "not linked" plus harvest is the shortest way to end the flow; without one
    // the flow ends on its own.
    if (c.sheet) {
      ASSERT_TRUE(sheetShown());
      // No lock was taken in these modes, so nothing was written.
      EXPECT_EQ(log, Log{});
      find<Gtk::ListBoxRow>("attribution-not-linked")->activate();
      pump();
      find<Gtk::Button>("attribution-harvest")->clicked();
    }
    ASSERT_TRUE(waitUntil([&] { return flow.done(); }));
    EXPECT_TRUE(flow.value());
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(shell.lock.locked());
    // No sheet or dialog layer is left behind in any case.
    EXPECT_EQ(layers().size(), 0u);
    // The next case starts from an idle work phase.
    settle();
    // A pending session is abandoned first, then the running break, so the next finishWork starts
    // from an idle work phase.
    if (timer().pendingAttributionSessionId) await(engine().abandonPending(*timer().pendingAttributionSessionId));
    await(engine().abandon());
    settle();
  }
}

// The road end to end: a one-minute pomodoro on a focused todo, attributed from the sheet.
TEST_F(AttributionFlowTest, AFinishedPomodoroIsAttributedFromTheSheetAndTheBreakRuns) {
  changeSettings([](AppSettings s) {
    // One minute, so finishWork advances the clock by one minute.
    s.workDuration = 1;
    return s;
  });
  foregroundMode(true);
  const TaskRow a = await(tasks().create("A"));
  const TaskRow& b = laundry;
  writeKeys({{"timer_phase", "work"}, {"timer_status", "idle"}, {std::string(settings_keys::kTimerActiveTaskId), a.id}});
  engine();
  settle();
  const std::string id = finishWork();
  auto flow = startTask(finished(showAttributionSheet(context(), shell, id)));
  ASSERT_TRUE(sheetShown());
  EXPECT_TRUE(chosen(a.id));
  tap(b.id);
  find<Gtk::Button>("attribution-circle-" + b.id)->clicked();  // marked, stays chosen
  pump();
  find<Gtk::Button>("attribution-new-todo")->clicked();
  pump();
  auto* field = find<TagAutocompleteField>("attribution-add-entry");
  field->set_text("C #x");
  field->activate();
  ASSERT_TRUE(waitUntil([&] { return findByName("attribution-add-entry") == nullptr; }));
  note(a.id)->set_text(": draft");
  find<Gtk::Button>("attribution-harvest")->clicked();
  ASSERT_TRUE(waitUntil([&] { return flow.done(); }));
  EXPECT_TRUE(flow.value());
  settle();

  const auto work = session(id);
  EXPECT_EQ(work->status, "completed");
  EXPECT_EQ(work->taskId, a.id);
  // Chosen in the order a, Laundry, planted C. Only a has a note, appended straight after its
  // title.
  EXPECT_EQ(work->note, "A: draft + Laundry + #x C");
  const auto links = await(container().read(sessionAttributionRepoProvider)->getForSessions({id}));
  EXPECT_EQ(links.size(), 3u);
  for (const auto& link : links) EXPECT_EQ(await(tasks().getById(link.taskId))->completedPomodoros, 1) << link.taskId;
  EXPECT_TRUE(await(tasks().getById(b.id))->isCompleted);
  EXPECT_EQ(timer().status, TimerStatus::running);
  EXPECT_TRUE(isBreakPhase(timer().phase));
  // The stored pending id is cleared to an empty string once the session is attributed.
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), "");
  EXPECT_EQ(log, (Log{"on top", "raise", "not on top"}));
}

TEST_F(AttributionFlowTest, AShellGoneWhileTheSheetIsOpenEndsTheFlowReleasedWithoutReopening) {
  foregroundMode(true);
  const std::string id = finishWork();
  auto flow = startTask(finished(showAttributionSheet(context(), shell, id)));
  ASSERT_TRUE(sheetShown());
  // The shell goes away while the sheet is up; choosing Edit would need to reopen it.
  shell.isMounted = false;
  menuItem(laundry.id, "attribution-edit-");
  ASSERT_TRUE(waitUntil([&] { return flow.done(); }));
  EXPECT_TRUE(flow.value());
  EXPECT_EQ(layers().size(), 0u);
  EXPECT_EQ(log, (Log{"on top", "raise", "not on top"}));
  EXPECT_FALSE(shell.lock.locked());
  // The session stays pending so a later run can attribute it.
  EXPECT_EQ(timer().pendingAttributionSessionId, id) << "left pending for the next run";
}

TEST_F(AttributionFlowTest, EscapeAndDiscardAbandonTheSessionWithoutABreak) {
  foregroundMode(true);
  const std::string id = finishWork();
  const int64_t sessions = sessionCount();
  auto flow = startTask(finished(showAttributionSheet(context(), shell, id)));
  ASSERT_TRUE(sheetShown());
  pressKey(GDK_KEY_Escape);
  // Escape asks first; the discard answer abandons the session.
  answerPrompt("Discard tomato");
  ASSERT_TRUE(waitUntil([&] { return flow.done(); }));
  EXPECT_TRUE(flow.value());
  settle();
  EXPECT_EQ(session(id)->status, "abandoned");
  // No break session was added.
  EXPECT_EQ(sessionCount(), sessions);
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_FALSE(shell.lock.locked());
}

}  // namespace
}  // namespace kelvara::testing
