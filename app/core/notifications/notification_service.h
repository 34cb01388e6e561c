#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/base/scheduler.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/core/notifications/desktop_notifier.h"
#include "app/core/notifications/in_app_message_host.h"
#include "app/core/notifications/window_activator.h"
#include "app/data/repositories/reminder_scheduler.h"

namespace kelvara {

class ReadyGate;

// A todo whose reminder passed while the program was closed.
struct MissedReminder {
  std::string id;
  bool isSubtask = false;
  std::vector<std::string> tags;
  std::string title;
};

// Desktop notifications over the session bus's notification server, todo reminders as
// in-process timers, and the announcement of reminders missed while the program was closed.
// A click on one of our notifications brings the window to the front. Everything runs on the
// UI thread. Until init() has connected it, notify() posts nothing; reminders and in-app
// messages work without it.
class NotificationService final : public ReminderScheduler, public DesktopNotifier {
 public:
  using MissedReminderFetcher = std::function<Task<std::vector<MissedReminder>>()>;
  using ReminderFiredCallback = std::function<Task<void>(std::string taskId)>;

  // `busAddress`: the bus to connect to; none means the session bus. The service opens a
  // connection of its own (never the process's shared one).
  NotificationService(const Clock& clock, Scheduler& scheduler, WindowActivator& windowActivator,
                      std::optional<std::string> busAddress = std::nullopt);
  ~NotificationService() override;
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // The process-wide service, over the system clock and the main loop. Its window activator
  // is windowActivator(): connect the window manager's show there.
  static NotificationService& instance();

  // Connects to the bus and listens to the server's action and close signals. Raises when the
  // bus cannot be reached. Once connected, further calls do nothing.
  Task<void> init();
  // init() for start-up: a failure is logged ("Desktop notifications unavailable: …") and
  // the program goes on without desktop notifications. Never raises.
  Task<void> initForStartup();

  // Posts one notification in the language of languageCode(). Does nothing before init();
  // raises when the server refuses or cannot be reached.
  Task<void> notify(std::string summary, std::string body) override;

  // Arms the reminder of one todo for `when`, replacing an earlier one of the same todo.
  // Nothing is armed when `when` is less than one second ahead.
  void scheduleReminder(const std::string& taskId, const std::string& title, const std::vector<std::string>& tags,
                        bool isSubtask, Instant when) override;
  void cancelReminder(const std::string& taskId) override;

  // Reminder timers on another clock and scheduler (a provider container's, so reminders
  // run on the time of the repository that arms them), announced by this service. Dropping
  // the object disarms its reminders; the service must outlive it.
  std::shared_ptr<ReminderScheduler> remindersOn(std::shared_ptr<const Clock> clock,
                                                 std::shared_ptr<Scheduler> scheduler);

  // Announces the reminders that missedReminderFetcher() gives, in its order, then waits for
  // onReminderFired() of every one. A failing fetcher ends it silently. While one run is under
  // way another call does nothing, so no reminder is announced twice.
  Task<void> fireCatchUpReminders();

  // "en" or "zh": the language of the notification texts. Any other code gives English.
  const std::string& languageCode() const { return _languageCode; }
  void setLanguageCode(std::string code) { _languageCode = std::move(code); }
  // "system" (desktop notification) or "foreground" (in-app message) for todo reminders.
  const std::string& deadlineNotifyMode() const { return _deadlineNotifyMode; }
  void setDeadlineNotifyMode(std::string mode) { _deadlineNotifyMode = std::move(mode); }
  // Called with the todo's id after each announced reminder (not awaited for a timer's
  // reminder, awaited for all of them by the catch-up).
  void setOnReminderFired(ReminderFiredCallback callback) { _onReminderFired = std::move(callback); }
  void setMissedReminderFetcher(MissedReminderFetcher fetcher) { _missedReminderFetcher = std::move(fetcher); }
  // The in-app message host's slot; the root view mounts its message area here.
  InAppMessageKey& messengerKey() { return _messengerKey; }
  WindowActivator& windowActivator() { return _windowActivator; }

 private:
  class ReminderTimers;
  static constexpr char _path[] = "/org/freedesktop/Notifications";

  // Announces a reminder whose time has come and tells onReminderFired().
  void _announceReminder(const std::string& taskId, const std::string& title, const std::vector<std::string>& tags,
                         bool isSubtask);
  void _fireReminder(const std::string& title, const std::vector<std::string>& tags, bool isSubtask);
  void _tryActivateWindow();
  // Learns whether the server reads bodies as markup; a failure leaves it unknown.
  Task<void> _learnCapabilities(GDBusCallFlags flags);
  // Waits for the one capability question in flight, asking it first when none is: posts made
  // before the answer wait behind it together, so they reach the server in the order made.
  Task<void> _awaitCapabilities(GDBusCallFlags flags);
  static std::optional<uint32_t> _notificationIdOf(GVariant* parameters);

  static void _onSignal(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* signal, GVariant* parameters, gpointer self);
  static void _onNameAppeared(GDBusConnection* connection, const gchar* name, const gchar* owner, gpointer self);
  static void _onNameVanished(GDBusConnection* connection, const gchar* name, gpointer self);
  void _setServerOwner(std::string owner);

  const Clock& _clock;
  Scheduler& _scheduler;
  WindowActivator& _windowActivator;
  std::optional<std::string> _busAddress;

  std::string _languageCode = "zh";
  std::string _deadlineNotifyMode = "system";
  ReminderFiredCallback _onReminderFired;
  MissedReminderFetcher _missedReminderFetcher;
  InAppMessageKey _messengerKey;

  GCancellable* _cancellable;
  GDBusConnection* _connection = nullptr;
  guint _nameWatch = 0;
  guint _actionSubscription = 0;
  guint _closedSubscription = 0;
  bool _initialised = false;
  bool _initialising = false;
  bool _catchUpRunning = false;
  // The unique bus name of the notification server now; signals from anyone else are ignored.
  std::string _serverOwner;
  std::optional<std::function<void()>> _onOwnerKnown;
  // Whether the server reads bodies as markup; unknown until asked.
  std::optional<bool> _bodyMarkup;
  // Open once the capability question in flight has its answer (or failed); none when idle.
  std::shared_ptr<ReadyGate> _capabilitiesAnswer;
  std::set<uint32_t> _postedIds;
  std::unique_ptr<ReminderTimers> _reminderTimers;  // on the service's own clock
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
