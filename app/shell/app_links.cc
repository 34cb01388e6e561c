/*
 * Collects app links from launch command lines handed over by the application bridge and from
 * sign-in callbacks of WebAuthSession. Each link goes first to the login handler and, only when
 * that declines it, to navigation by the URI's host. The first launch's link is captured while
 * subscribing and handled before any other; links that arrive earlier wait in _waiting and are
 * started in arrival order once it is done. Handlers hold a shared_ptr to the object while they
 * run, so AppLinks must be owned by a shared_ptr.
 */
#include "app/shell/app_links.h"

#include <glib.h>

#include <utility>

#include "app/base/log.h"
#include "app/base/redaction.h"
#include "app/core/auth/login_flow.h"
#include "app/core/navigation/root_navigator_key.h"
#include "app/core/platform_hooks.h"
#include "app/core/initial_tab_provider.h"
#include "app/base/providers/provider_container.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/repositories/task_repository.h"

namespace kelvara {
namespace {

struct ParsedLink {
  std::string host;
  std::optional<std::string> id;
  std::optional<std::string> tab;
};

std::optional<ParsedLink> parseLink(const std::string& link) {
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  ParsedLink parsed;
  if (const char* host = g_uri_get_host(uri)) parsed.host = host;
  if (const char* query = g_uri_get_query(uri)) {
    // The looked-up values point into params, so they are copied into std::string before the table
    // is released.
    if (GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
      if (auto* id = static_cast<const char*>(g_hash_table_lookup(params, "id"))) parsed.id = id;
      if (auto* tab = static_cast<const char*>(g_hash_table_lookup(params, "tab"))) parsed.tab = tab;
      g_hash_table_unref(params);
    }
  }
  g_uri_unref(uri);
  return parsed;
}

// A tab name not listed here gives nullopt, and the open link is then ignored.
std::optional<int> tabOfName(const std::string& name) {
  if (name == "tasks") return 0;
  if (name == "timer") return 1;
  if (name == "history") return 2;
  return std::nullopt;
}

}  // namespace

// An empty opener or login handler falls back to showTaskEditSheet or _handleLoginLink.
AppLinks::AppLinks(ProviderContainer& container, EditSheetOpener openEditSheet, LoginLinkHandler handleLoginLink)
    : _container(container),
      _openEditSheet(openEditSheet ? std::move(openEditSheet) : EditSheetOpener(showTaskEditSheet)),
      _handleLogin(handleLoginLink ? std::move(handleLoginLink) : LoginLinkHandler(_handleLoginLink)) {}

// Only the argument after the program name is looked at; parsing serves as a check, and the text
// is returned as given.
std::optional<std::string> AppLinks::linkOfCommandLine(const engine::CommandLine& commandLine) {
  if (commandLine.size() < 2) return std::nullopt;
  GUri* uri = g_uri_parse(commandLine[1].c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  g_uri_unref(uri);
  return commandLine[1];
}

Task<void> AppLinks::_initDeepLinks(std::shared_ptr<engine::AppBridge> bridge) {
  // Holding self keeps the object alive across the co_await below.
  auto self = shared_from_this();
  if (bridge) {
    // Command lines that came before anyone listened arrive inside subscribe(): the first
    // is the first launch's.
    _subscribing = true;
    _bridgeConnection = bridge->subscribe([weak = weak_from_this()](const engine::CommandLine& commandLine) {
      if (auto links = weak.lock()) links->_onCommandLine(commandLine);
    });
    _subscribing = false;
  }
  // The weak capture drops callbacks that arrive after the object is gone.
  _webAuthSubscription = WebAuthSession::callbacks().listen([weak = weak_from_this()](const std::string& link) {
    if (auto links = weak.lock()) links->_startLater(link);
  });

  // std::exchange clears _initialLink so it is handled once; a failure is only logged and does not
  // stop the queued links.
  if (auto initial = std::exchange(_initialLink, std::nullopt)) {
    try {
      co_await _handleAppLink(*initial);
    } catch (...) {
      debugLog("Initial deep link read failed: " + describeCurrentException());
    }
  }
  // Set before draining, so _startLater below starts the links instead of queueing them again.
  _initialHandled = true;
  // The queue is moved out first, and the loop works on that copy.
  std::vector<std::string> waiting = std::move(_waiting);
  _waiting.clear();
  for (std::string& link : waiting) _startLater(std::move(link));
}

void AppLinks::_onCommandLine(const engine::CommandLine& commandLine) {
  auto link = linkOfCommandLine(commandLine);
  // Only the first command line, and only while subscribe runs, counts as the launch's; every
  // other one is handled as an ordinary link, and one without a link starts nothing.
  const bool first = !_commandLineSeen;
  _commandLineSeen = true;
  if (first && _subscribing) {
    _initialLink = std::move(link);  // none for a bare launch
    return;
  }
  if (link) _startLater(std::move(*link));
}

void AppLinks::_startLater(std::string link) {
  if (!_initialHandled) {
    _waiting.push_back(std::move(link));
    return;
  }
  // Started without waiting, so later links do not queue behind this one.
  detach(_handleAppLink(std::move(link)), "App link");
}

Task<void> AppLinks::_handleAppLink(std::string link) {
  auto self = shared_from_this();
  // true means the login handler consumed the link; only false reaches navigation.
  const bool handled = co_await _handleLogin(link, _container);
  if (handled) co_return;
  co_await _handleNavigationLink(std::move(link));
}

Task<void> AppLinks::_handleNavigationLink(std::string link) {
  auto self = shared_from_this();
  const auto parsed = parseLink(link);
  if (!parsed) co_return;
  if (parsed->host == "edit-task") {
    if (!parsed->id || parsed->id->empty()) co_return;
    auto repository = _container.read(taskRepoProvider);
    auto todo = co_await repository->getById(*parsed->id);
    ScreenContext* context = rootNavigatorKey().currentContext();
    if (!todo || !context) co_return;
    detach(_openEditSheet(*context, TaskEditSheetRequest{std::move(todo), std::nullopt}), "Todo edit sheet");
  } else if (parsed->host == "new-task") {
    if (ScreenContext* context = rootNavigatorKey().currentContext()) {
      detach(_openEditSheet(*context, TaskEditSheetRequest{}), "Todo edit sheet");
    }
  } else if (parsed->host == "open") {
    if (!parsed->tab) co_return;
    // Only a known tab name sets the pending initial tab; a missing or unknown one is ignored.
    if (auto tab = tabOfName(*parsed->tab)) _container.notifier(pendingInitialTabProvider).setState(*tab);
  } else {
    // Unknown hosts are logged with the link passed through redactLink.
    debugLog("Deep link ignored: " + redactLink(link));
  }
}

Task<bool> AppLinks::_handleLoginLink(std::string link, ProviderContainer& container) {
  return handleLoginLinkIn(std::move(link), container);
}

}  // namespace kelvara
