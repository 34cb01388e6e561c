#include "app/core/notifications/notification_service.h"

#include <stdexcept>
#include <string_view>

#include "app/base/completion.h"
#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/ready_gate.h"
#include "app/core/dbus/bus_connection.h"
#include "app/core/tagged_title.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

constexpr char kServerName[] = "org.freedesktop.Notifications";
constexpr char kServerInterface[] = "org.freedesktop.Notifications";
constexpr uint8_t kUrgencyCritical = 2;
constexpr int32_t kServerDefaultTimeout = -1;
constexpr auto kInAppMessageDuration = std::chrono::seconds(5);

// Whether the strings for `languageCode` are the Chinese ones. An unknown code falls back
// to the device language inside appStringsFor and never raises.
bool isChineseLanguage(std::string_view languageCode) { return isChineseStrings(*appStringsFor(languageCode)); }

// Servers that announce "body-markup" read the body as markup; a title is text, never markup.
std::string escapeBodyMarkup(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Calls a method of the notification server; `parameters` may be floating.
Task<VariantPtr> callServer(GDBusConnection* connection, const char* method, GVariant* parameters,
                            const GVariantType* replyType, GCancellable* cancellable,
                            GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NONE) {
  Completion<VariantPtr> replied;
  g_dbus_connection_call(
      connection, kServerName, "/org/freedesktop/Notifications", kServerInterface, method, parameters, replyType, flags,
      -1, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Completion<VariantPtr>> replied(static_cast<Completion<VariantPtr>*>(data));
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
          replied->setValue(VariantPtr(reply));
        } else {
          replied->setError(std::make_exception_ptr(busError("Notification server call failed", error)));
        }
      },
      new Completion<VariantPtr>(replied));
  co_return co_await replied;
}

// Keeps the callback (and what it captured) alive until its task ends.
Task<void> runHolding(NotificationService::ReminderFiredCallback callback, std::string id) {
  co_await callback(std::move(id));
}

struct Join {
  size_t remaining;
  std::exception_ptr firstError;
  Completion<void> done;
};

Task<void> markOne(NotificationService::ReminderFiredCallback callback, std::string id, std::shared_ptr<Join> join) {
  try {
    co_await callback(std::move(id));
  } catch (...) {
    if (!join->firstError) join->firstError = std::current_exception();
  }
  if (--join->remaining == 0) join->done.setValue();
}

// Waits for every callback, then raises the first failure if there was one.
Task<void> awaitAll(NotificationService::ReminderFiredCallback callback, std::vector<std::string> ids) {
  auto join = std::make_shared<Join>(Join{ids.size(), nullptr, {}});
  if (ids.empty()) co_return;
  for (auto& id : ids) detach(markOne(callback, std::move(id), join), "Reminder mark");
  co_await join->done;
  if (join->firstError) std::rethrow_exception(join->firstError);
}

}  // namespace

NotificationService::NotificationService(const Clock& clock, Scheduler& scheduler, WindowActivator& windowActivator,
                                         std::optional<std::string> busAddress)
    : _clock(clock),
      _scheduler(scheduler),
      _windowActivator(windowActivator),
      _busAddress(std::move(busAddress)),
      _cancellable(g_cancellable_new()),
      _reminderTimers(std::make_unique<ReminderTimers>(*this, clock, scheduler)) {}

NotificationService::~NotificationService() {
  _alive.reset();
  _reminderTimers.reset();
  g_cancellable_cancel(_cancellable);
  // An init() still waiting for the name's owner ends instead of waiting for ever.
  if (auto known = std::exchange(_onOwnerKnown, std::nullopt)) (*known)();
  if (_connection) {
    if (_actionSubscription) g_dbus_connection_signal_unsubscribe(_connection, _actionSubscription);
    if (_closedSubscription) g_dbus_connection_signal_unsubscribe(_connection, _closedSubscription);
    g_dbus_connection_close(_connection, nullptr, nullptr, nullptr);
  }
  if (_nameWatch) g_bus_unwatch_name(_nameWatch);
  if (_connection) g_object_unref(_connection);
  g_object_unref(_cancellable);
}

NotificationService& NotificationService::instance() {
  struct Process {
    SystemClock clock;
    GLibScheduler scheduler{clock};
    WindowActivator windowActivator{scheduler};
    NotificationService service{clock, scheduler, windowActivator};
  };
  // Deliberately never destroyed: reminders and signals may arrive until the process ends.
  static Process* process = new Process();
  return process->service;
}

Task<void> NotificationService::init() {
  if (_initialised || _initialising) co_return;
  _initialising = true;
  std::weak_ptr<bool> alive = _alive;
  try {
    // Looked up off the UI thread: finding the session bus may start a helper and wait for it.
    std::string address;
    if (_busAddress) {
      address = *_busAddress;
    } else {
      address = co_await lookUpSessionBusAddress(_cancellable);
      if (alive.expired()) co_return;
    }
    BusConnectionPtr connection = co_await openBusConnection(address, _cancellable);
    if (alive.expired()) co_return;
    _connection = connection.release();

    // Learn who owns the server's name before anything is posted, so that the first click
    // is recognised; the watcher always answers once, whether or not a server runs.
    Completion<void> ownerKnown;
    _onOwnerKnown = [ownerKnown]() mutable { ownerKnown.setValue(); };
    _nameWatch = g_bus_watch_name_on_connection(_connection, kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                &NotificationService::_onNameAppeared,
                                                &NotificationService::_onNameVanished, this, nullptr);
    _actionSubscription =
        g_dbus_connection_signal_subscribe(_connection, kServerName, kServerInterface, "ActionInvoked", _path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, &NotificationService::_onSignal, this, nullptr);
    _closedSubscription = g_dbus_connection_signal_subscribe(
        _connection, kServerName, kServerInterface, "NotificationClosed", _path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &NotificationService::_onSignal, this, nullptr);
    co_await ownerKnown;
    if (alive.expired()) co_return;
    _initialised = true;
    // Asked now, so that posting usually needs no extra round trip, but not waited for: the
    // window shows only after this set-up, and a post before the answer asks again. A server
    // that is not running is not started for it.
    if (!_serverOwner.empty()) detach(_awaitCapabilities(G_DBUS_CALL_FLAGS_NO_AUTO_START), "Notification capabilities");
  } catch (...) {
    if (!alive.expired()) _initialising = false;
    throw;
  }
  _initialising = false;
}

Task<void> NotificationService::initForStartup() {
  try {
    co_await init();
  } catch (...) {
    debugLog("Desktop notifications unavailable: " + describeCurrentException());
  }
}

Task<void> NotificationService::notify(std::string summary, std::string body) {
  if (!_initialised || !_connection) co_return;
  std::weak_ptr<bool> alive = _alive;
  GDBusConnection* connection = _connection;
  const bool chinese = isChineseLanguage(_languageCode);

  if (!_bodyMarkup) {
    co_await _awaitCapabilities(G_DBUS_CALL_FLAGS_NONE);
    if (alive.expired()) co_return;
  }
  const std::string sentBody = _bodyMarkup.value_or(true) ? escapeBodyMarkup(body) : body;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", chinese ? "打开" : "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(kUrgencyCritical));
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", chinese ? "凯瓦拉" : "Kelvara", 0u, "", summary.c_str(),
                                       sentBody.c_str(), &actions, &hints, kServerDefaultTimeout);

  VariantPtr reply = co_await callServer(connection, "Notify", parameters, G_VARIANT_TYPE("(u)"), _cancellable);
  if (alive.expired()) co_return;
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  _postedIds.insert(id);
}

Task<void> NotificationService::_awaitCapabilities(GDBusCallFlags flags) {
  std::shared_ptr<ReadyGate> answer = _capabilitiesAnswer;
  if (!answer) {
    answer = std::make_shared<ReadyGate>();
    _capabilitiesAnswer = answer;
    std::weak_ptr<bool> alive = _alive;
    co_await _learnCapabilities(flags);
    if (!alive.expired() && _capabilitiesAnswer == answer) _capabilitiesAnswer.reset();
    answer->open();
    co_return;
  }
  co_await answer->wait();
}

Task<void> NotificationService::_learnCapabilities(GDBusCallFlags flags) {
  std::weak_ptr<bool> alive = _alive;
  try {
    VariantPtr reply =
        co_await callServer(_connection, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), _cancellable, flags);
    if (alive.expired()) co_return;
    GVariantIter* capabilities = nullptr;
    const gchar* capability = nullptr;
    bool markup = false;
    g_variant_get(reply.get(), "(as)", &capabilities);
    while (g_variant_iter_next(capabilities, "&s", &capability))
      markup = markup || std::string_view(capability) == "body-markup";
    g_variant_iter_free(capabilities);
    _bodyMarkup = markup;
  } catch (...) {
    // Unknown: bodies are escaped, which is right for every server that reads markup.
  }
}

// One set of reminder timers: each todo's reminder armed on one clock and scheduler and
// announced by the service.
class NotificationService::ReminderTimers final : public ReminderScheduler {
 public:
  ReminderTimers(NotificationService& service, const Clock& clock, Scheduler& scheduler,
                 std::shared_ptr<const void> keepTime = nullptr)
      : _service(service), _clock(clock), _scheduler(scheduler), _keepTime(std::move(keepTime)) {}

  void scheduleReminder(const std::string& taskId, const std::string& title, const std::vector<std::string>& tags,
                        bool isSubtask, Instant when) override {
    cancelReminder(taskId);
    if (when - _clock.now() < std::chrono::seconds(1)) return;
    // The scheduler re-checks the wall clock, so a reminder weeks ahead or across a suspend
    // fires at its instant.
    _timers[taskId] = _scheduler.at(when, [this, taskId, title, tags, isSubtask] {
      // Drop the fired timer first, so a failing announcement leaves no dead entry behind.
      const std::string firedId = taskId;
      _timers.erase(firedId);
      _service._announceReminder(firedId, title, tags, isSubtask);
    });
  }

  void cancelReminder(const std::string& taskId) override {
    _timers.erase(taskId);
  }

 private:
  NotificationService& _service;
  const Clock& _clock;
  Scheduler& _scheduler;
  std::shared_ptr<const void> _keepTime;  // what the clock and scheduler live in, if shared
  std::map<std::string, TimerHandle> _timers;  // last: cancelled first
};

void NotificationService::scheduleReminder(const std::string& taskId, const std::string& title,
                                           const std::vector<std::string>& tags, bool isSubtask, Instant when) {
  _reminderTimers->scheduleReminder(taskId, title, tags, isSubtask, when);
}

void NotificationService::cancelReminder(const std::string& taskId) { _reminderTimers->cancelReminder(taskId); }

std::shared_ptr<ReminderScheduler> NotificationService::remindersOn(std::shared_ptr<const Clock> clock,
                                                                    std::shared_ptr<Scheduler> scheduler) {
  const Clock& clockRef = *clock;
  Scheduler& schedulerRef = *scheduler;
  struct Time {
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
  };
  auto time = std::make_shared<Time>(Time{std::move(clock), std::move(scheduler)});
  return std::make_shared<ReminderTimers>(*this, clockRef, schedulerRef, std::move(time));
}

void NotificationService::_announceReminder(const std::string& taskId, const std::string& title,
                                            const std::vector<std::string>& tags, bool isSubtask) {
  _fireReminder(title, tags, isSubtask);
  if (_onReminderFired) detach(runHolding(_onReminderFired, taskId), "Reminder mark");
}

Task<void> NotificationService::fireCatchUpReminders() {
  if (!_missedReminderFetcher || _catchUpRunning) co_return;
  std::weak_ptr<bool> alive = _alive;
  MissedReminderFetcher fetch = _missedReminderFetcher;
  _catchUpRunning = true;
  std::vector<MissedReminder> missed;
  bool fetched = false;
  try {
    missed = co_await fetch();
    fetched = true;
  } catch (...) {
    // Announced at the next start instead.
  }
  if (alive.expired()) co_return;
  std::vector<std::string> ids;
  if (fetched) {
    for (const auto& reminder : missed) {
      _fireReminder(reminder.title, reminder.tags, reminder.isSubtask);
      ids.push_back(reminder.id);
    }
  }
  ReminderFiredCallback markFired = _onReminderFired;
  if (ids.empty() || !markFired) {
    _catchUpRunning = false;
    co_return;
  }
  std::exception_ptr error;
  try {
    co_await awaitAll(markFired, std::move(ids));
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive.expired()) _catchUpRunning = false;
  if (error) std::rethrow_exception(error);
}

void NotificationService::_fireReminder(const std::string& title, const std::vector<std::string>& tags,
                                        bool isSubtask) {
  const std::string header = isChineseLanguage(_languageCode) ? "⏰ 土豆提醒" : "⏰ Todo reminder";
  InAppMessageHost* host = _messengerKey.currentHost();
  if (_deadlineNotifyMode == "foreground" && host && host->isMounted()) {
    std::vector<TitleRun> runs{{header, false}, {"  ·  ", false}};
    // Sub-todos show no tags, as in the notification body.
    for (auto& run : tagPrefixedTitleRuns(isSubtask ? std::vector<std::string>{} : tags, title))
      runs.push_back(std::move(run));
    host->showMessage(runs, kInAppMessageDuration);
    return;
  }
  detach(notify(header, tagPrefixedPlain(isSubtask, tags, title)), "Reminder notification");
}

void NotificationService::_tryActivateWindow() { detach(_windowActivator.bringToFront(), "Window raise"); }

std::optional<uint32_t> NotificationService::_notificationIdOf(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(parameters) < 1)
    return std::nullopt;
  VariantPtr first(g_variant_get_child_value(parameters, 0));
  if (!g_variant_is_of_type(first.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(first.get());
}


void NotificationService::_onSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                    const gchar* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<NotificationService*>(data);
  runGuarded("Notification signal", [&] {
    // Only the server that owns the name now speaks for our notifications; any other
    // program on the bus could send a signal with a guessed id.
    if (self->_serverOwner.empty() || !sender || self->_serverOwner != sender) return;
    const auto id = _notificationIdOf(parameters);
    if (!id) return;
    if (std::string_view(signal) == "ActionInvoked") {
      // The action key is not read: a click on the body and the "Open" button act alike.
      if (self->_postedIds.erase(*id)) self->_tryActivateWindow();
    } else {
      self->_postedIds.erase(*id);
    }
  });
}

void NotificationService::_onNameAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
  runGuarded("Notification server appeared",
             [&] { static_cast<NotificationService*>(data)->_setServerOwner(owner ? owner : ""); });
}

void NotificationService::_onNameVanished(GDBusConnection*, const gchar*, gpointer data) {
  runGuarded("Notification server vanished", [&] { static_cast<NotificationService*>(data)->_setServerOwner(""); });
}

void NotificationService::_setServerOwner(std::string owner) {
  if (owner != _serverOwner) {
    // Ids belong to one server: a new one numbers other programs' notifications afresh.
    _postedIds.clear();
    _bodyMarkup.reset();
    _serverOwner = std::move(owner);
  }
  if (auto known = std::exchange(_onOwnerKnown, std::nullopt)) (*known)();
}

}  // namespace kelvara
