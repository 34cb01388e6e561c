#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/features/tasks/task_edit_sheet.h"
#include "engine/plugin_interfaces.h"

namespace kelvara {

class ProviderContainer;

// App links: the first argument of each launch's command line, handed over by the application
// bridge, and sign-in callbacks of an in-app browser session. Each URI goes first to the
// sign-in handling, then to the navigation links: "edit-task?id=…", "new-task",
// "open?tab=tasks|timer|history". Lives for the run.
class AppLinks : public std::enable_shared_from_this<AppLinks> {
 public:
  using EditSheetOpener = std::function<Task<void>(ScreenContext& context, TaskEditSheetRequest request)>;
  using LoginLinkHandler = std::function<Task<bool>(std::string link, ProviderContainer& container)>;

  explicit AppLinks(ProviderContainer& container, EditSheetOpener openEditSheet = {},
                    LoginLinkHandler handleLoginLink = {});
  AppLinks(const AppLinks&) = delete;
  AppLinks& operator=(const AppLinks&) = delete;

  // Starts listening (the bridge may be absent) and handles the first launch's link, waiting
  // for it; later links are handled as they come, in arrival order, without waiting.
  Task<void> _initDeepLinks(std::shared_ptr<engine::AppBridge> bridge);

  Task<void> _handleAppLink(std::string link);
  Task<void> _handleNavigationLink(std::string link);

  // A sign-in callback link, handled completely (accepted, declined or dropped): true.
  static Task<bool> _handleLoginLink(std::string link, ProviderContainer& container);

  // The link of a command line: its first argument when that parses as a URI.
  static std::optional<std::string> linkOfCommandLine(const engine::CommandLine& commandLine);

 private:
  void _onCommandLine(const engine::CommandLine& commandLine);
  void _startLater(std::string link);

  ProviderContainer& _container;
  EditSheetOpener _openEditSheet;
  LoginLinkHandler _handleLogin;
  engine::Connection _bridgeConnection;
  Subscription _webAuthSubscription;
  // Until the first launch's link has been handled, later links wait here, in order.
  bool _initialHandled = false;
  bool _subscribing = false;
  bool _commandLineSeen = false;
  std::optional<std::string> _initialLink;
  std::vector<std::string> _waiting;
};

}  // namespace kelvara
