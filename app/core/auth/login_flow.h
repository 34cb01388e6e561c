#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/task.h"

namespace kelvara {

class Clock;
class ProviderContainer;
class Scheduler;
class ScreenContext;
class ScreenContextKey;
class SettingsRepository;
class SupabaseService;

// What the sign-in flows work with. Every part outlives the flows (process-wide objects).
struct LoginFlowEnv {
  SupabaseService* backend = nullptr;  // its client opens the session
  std::shared_ptr<SettingsRepository> settings;
  const Clock* clock = nullptr;
  Scheduler* scheduler = nullptr;
  ScreenContextKey* rootKey = nullptr;  // where the confirmation finds the window
};

// The process's connection and root key, the container's settings, clock and scheduler.
LoginFlowEnv loginFlowEnvOf(ProviderContainer& container);

// A login-callback link, dealt with completely (accepted, declined or dropped): true. Any other
// link: false, for the navigation links to take. A verified link signs in without asking. Any
// other login link is first resolved with the backend, the user is shown the account the
// backend names (never what the link claims), and only that session is signed in, after the
// user confirms. Log lines never carry the link's fragment.
Task<bool> handleLoginLink(std::string link, LoginFlowEnv env);
// The same with the container's parts: what app-link routing calls first for every link.
Task<bool> handleLoginLinkIn(std::string link, ProviderContainer& container);

// Asks in the root window whether to sign in as `account` (waiting up to 5 s for the window).
// Without an account (the link's session could not be resolved) the dialog shows "?" and offers
// no "Sign in": the answer is always no.
Task<bool> confirmLoginLink(std::optional<std::string> account, LoginFlowEnv env);

// The sign-in page of the web site: "/auth.html?app_state=…&lang=en|zh".
std::string authPageAddress(const std::string& websiteUrl, const std::string& state, const std::string& language);

// Stores a new login state and opens the sign-in page; when the browser cannot be opened and
// `stillShown` holds, the manual dialog comes up. Without a web site address nothing happens.
Task<void> openAuthPage(ScreenContext* context, LoginFlowEnv env, std::string websiteUrl,
                        std::function<bool()> stillShown);

// The dialog where the user pastes the callback link when no browser opened.
Task<void> showManualLoginDialog(ScreenContext* context, LoginFlowEnv env, std::string websiteUrl,
                                 std::function<bool()> stillShown);

// Signs in from a pasted link (no login-state check: the user's own paste stands for the
// confirmation) and says how it went in the message bar while `stillShown` holds.
Task<void> handleManualLogin(std::string text, ScreenContext* context, LoginFlowEnv env,
                             std::function<bool()> stillShown);

}  // namespace kelvara
