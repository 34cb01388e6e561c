/*
 * Checks how AppLinks handles links: open links set the pending initial tab, edit and new-task
 * links reach the injected sheet opener only once a ScreenContext is mounted at the root navigator
 * key, and unknown hosts are logged with their query and fragment redacted. Every link first
 * reaches the injected login handler, which claims login-callback links. The fixture records what
 * the fakes saw in opened and seenByLogin. FakeAppBridge lets the tests queue launches before
 * _initDeepLinks subscribes.
 */
#include "app/shell/app_links.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/core/navigation/root_navigator_key.h"
#include "app/core/initial_tab_provider.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/data/repositories/task_repository.h"
#include "engine/view.h"
#include "tests/support/gtk_test_init.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

// Queues command lines until the links subscribe, then hands over the queue and later ones.
class FakeAppBridge final : public engine::AppBridge {
 public:
  // Queued lines go to the new listener in launch order and the queue is then cleared, so none is
  // delivered twice. The lambda handed to the connection clears the listener.
  [[nodiscard]] engine::Connection subscribe(std::function<void(const engine::CommandLine&)> listener) override {
    _listener = std::move(listener);
    for (const auto& line : queued) _listener(line);
    queued.clear();
    return engine::Connection([this] { _listener = nullptr; });
  }
  // Once a listener is set, a line is delivered at once; before that, it waits in queued.
  void launch(engine::CommandLine line) {
    if (_listener) _listener(line);
    else queued.push_back(std::move(line));
  }
  std::vector<engine::CommandLine> queued;

 private:
  std::function<void(const engine::CommandLine&)> _listener;
};

class AppLinksTest : public testing::TimerEngineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::initGtkForTests()); }
  // The context is unmounted from the root key before it is destroyed. The unref drops the
  // reference that g_object_ref_sink took in mountContext.
  void TearDown() override {
    if (_context) rootNavigatorKey().unmount(*_context);
    _context.reset();
    if (_view) g_object_unref(_view->widget());
  }

  std::shared_ptr<AppLinks> makeLinks() {
    return std::make_shared<AppLinks>(
        container(),
        [this](ScreenContext& context, TaskEditSheetRequest request) -> Task<void> {
          EXPECT_EQ(&context, _context.get());
          opened.push_back(request.existing ? request.existing->id : "new");
          co_return;
        },
        [this](std::string link, ProviderContainer&) -> Task<bool> {
          seenByLogin.push_back(link);
          co_return link.rfind("kelvara://login-callback", 0) == 0;
        });
  }

  void mountContext() {
    _view = &engine::View::create({});
    // Sinking the floating reference keeps the widget alive until TearDown releases it.
    g_object_ref_sink(_view->widget());
    _navigator = std::make_unique<Navigator>();
    _messages = std::make_unique<MessageBar>(time);
    _context = std::make_unique<ScreenContext>(container(), *_view, *_navigator, *_messages);
    rootNavigatorKey().mount(*_context);
  }

  // Handles one link and lets what it started finish; gives the debug output.
  std::string handle(const std::string& link) {
    auto links = makeLinks();
    ::testing::internal::CaptureStderr();
    await(links->_handleAppLink(link));
    settle();
    return ::testing::internal::GetCapturedStderr();
  }

  std::optional<int> pendingTab() { return container().read(pendingInitialTabProvider); }

  std::vector<std::string> opened;
  std::vector<std::string> seenByLogin;
  std::unique_ptr<Navigator> _navigator;
  std::unique_ptr<MessageBar> _messages;
  engine::View* _view = nullptr;
  std::unique_ptr<ScreenContext> _context;
};

// Only the three lowercase names map to tabs 0, 1 and 2, so "TIMER" shows that matching is
// case-sensitive. Empty captured output means a link was ignored without a log line.
TEST_F(AppLinksTest, OpenLinksRequestTheirTabAndOthersAreIgnoredQuietly) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"kelvara://open?tab=tasks", 0},   {"kelvara://open?tab=timer", 1},    {"kelvara://open?tab=history", 2},
      {"kelvara://open?tab=settings", {}}, {"kelvara://open", {}},           {"kelvara://open?tab=", {}},
      {"kelvara://open?tab=TIMER", {}},
  };
  for (const auto& [link, tab] : cases) {
    // The state is reset before each case, so a tab left by the previous link cannot make a case
    // pass.
    container().notifier(pendingInitialTabProvider).setState(std::nullopt);
    EXPECT_EQ(handle(link), "") << link;
    EXPECT_EQ(pendingTab(), tab) << link;
  }
}

TEST_F(AppLinksTest, EditLinksOpenTheSheetOfAnExistingOrDeletedTodoOnlyWithAMountedContext) {
  const TaskRow live = await(tasks().create("Live"));
  const TaskRow gone = await(tasks().create("Gone"));
  await(tasks().deleteTask(gone.id));

  // With no mounted context, both links open nothing.
  handle("kelvara://edit-task?id=" + live.id);
  handle("kelvara://new-task");
  EXPECT_TRUE(opened.empty()) << "no context mounted yet";

  mountContext();
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"kelvara://edit-task?id=" + live.id, {live.id}},
      {"kelvara://edit-task?id=" + gone.id, {gone.id}},
      {"kelvara://edit-task?id=no-such-todo", {}},
      {"kelvara://edit-task?id=", {}},
      {"kelvara://edit-task", {}},
      {"kelvara://edit-task?id=x'%20OR%20'1'='1", {}},
      {"kelvara://new-task", {"new"}},
  };
  for (const auto& [link, expected] : cases) {
    opened.clear();
    EXPECT_EQ(handle(link), "") << link;
    EXPECT_EQ(opened, expected) << link;
  }
}

TEST_F(AppLinksTest, UnknownHostsAreLoggedRedactedAndLoginLinksStopBeforeNavigation) {
  // Both the query and the fragment are replaced, so neither abc nor y reaches the log.
  EXPECT_EQ(handle("kelvara://sync?token=abc#y"), "Deep link ignored: kelvara://sync?<redacted>#<redacted>\n");
  container().notifier(pendingInitialTabProvider).setState(std::nullopt);
  // The login handler returns true here, so navigation never runs and tab=timer sets no pending
  // tab.
  EXPECT_EQ(handle("kelvara://login-callback?tab=timer#access_token=t"), "");
  EXPECT_EQ(pendingTab(), std::nullopt);
  EXPECT_EQ(seenByLogin.back(), "kelvara://login-callback?tab=timer#access_token=t");
}

// The bare launch and the non-URI word never reach the handler, so seenByLogin holds two links.
// The last one, timer, leaves the pending tab at 1.
TEST_F(AppLinksTest, TheFirstLaunchsLinkIsAwaitedAndLaterOnesFollowInArrivalOrder) {
  auto bridge = std::make_shared<FakeAppBridge>();
  bridge->launch({"kelvara", "kelvara://open?tab=history"});
  bridge->launch({"kelvara"});                            // bare launch
  bridge->launch({"kelvara", "just some words"});         // not a URI
  bridge->launch({"kelvara", "kelvara://open?tab=timer"});
  auto links = makeLinks();
  await(links->_initDeepLinks(bridge));
  settle();
  EXPECT_EQ(seenByLogin, (std::vector<std::string>{"kelvara://open?tab=history", "kelvara://open?tab=timer"}));
  EXPECT_EQ(pendingTab(), 1);

  // After subscription, a launch is delivered straight away and replaces the pending tab with 0.
  bridge->launch({"kelvara", "kelvara://open?tab=tasks"});
  settle();
  EXPECT_EQ(seenByLogin.size(), 3u);
  EXPECT_EQ(pendingTab(), 0);
}

TEST_F(AppLinksTest, AFailingFirstLinkIsLoggedAndStartUpGoesOn) {
  auto bridge = std::make_shared<FakeAppBridge>();
  bridge->launch({"kelvara", "kelvara://open?tab=timer"});
  auto links = std::make_shared<AppLinks>(container(), AppLinks::EditSheetOpener{},
                                          [](std::string, ProviderContainer&) -> Task<bool> {
                                            // The co_return after the throw makes this lambda a
                                            // coroutine returning Task<bool>.
                                            throw std::runtime_error("store unreadable");
                                            co_return false;
                                          });
  ::testing::internal::CaptureStderr();
  await(links->_initDeepLinks(bridge));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Initial deep link read failed: store unreadable\n");
}

}  // namespace
}  // namespace kelvara
