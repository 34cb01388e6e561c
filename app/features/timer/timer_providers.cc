/*
 * Declares the timer's providers. There is one engine notifier for the run and two completed-work
 * counts that reload when their watched inputs change. It also supplies the services the engine
 * uses: process-wide singletons are lent without ownership, and the activity reporter is made new.
 */
#include "app/features/timer/timer_providers.h"

#include "app/core/audio/audio_service.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/tray/sni_tray_icon_service.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/sync/auth_providers.h"
#include "app/data/sync/pomodoro_remote_writes_provider.h"

namespace kelvara {
namespace {

// A process-wide service handed out without ownership.
template <typename Interface, typename Service>
std::shared_ptr<Interface> unowned(Service& service) {
  // The aliasing constructor with an empty owner: the pointer addresses the singleton but holds no
  // count, so dropping it never deletes the service.
  return std::shared_ptr<Interface>(std::shared_ptr<Interface>(), &service);
}

// What both counts are recomputed on; the repository last, as it is used after the waits.
std::shared_ptr<PomodoroRepository> watchCountInputs(Ref& ref) {
  // Only the completed count is selected, so other timer changes, such as the seconds left, do not
  // reload the counts.
  ref.watch(timerProvider.select([](const TimerState& state) { return state.completedWorkCount; }));
  ref.watch(authStateProvider);
  ref.watch(pomodoroRemoteWritesTickProvider);
  return ref.watch(pomodoroRepoProvider);
}

}  // namespace

const NotifierProvider<TimerEngine> timerProvider{"timer"};

const FutureProvider<int64_t> pomodoroTotalCountProvider{"pomodoroTotalCount", [](Ref ref) -> Task<int64_t> {
                                                           std::shared_ptr<PomodoroRepository> sessions =
                                                               watchCountInputs(ref);
                                                           // Counts every completed work session in the
                                                           // repository; today's provider differs only in the
                                                           // query it awaits.
                                                           co_return co_await sessions->countCompletedWork();
                                                         }};

const FutureProvider<int64_t> pomodoroTodayCountProvider{"pomodoroTodayCount", [](Ref ref) -> Task<int64_t> {
                                                           std::shared_ptr<PomodoroRepository> sessions =
                                                               watchCountInputs(ref);
                                                           co_return co_await sessions->countCompletedWorkToday();
                                                         }};

// Disabled, and so doing nothing, until start-up has set up the tray and called its init().
const Provider<std::shared_ptr<TrayIconService>> trayIconServiceProvider{
    "trayIconService", [](Ref&) { return unowned<TrayIconService>(SniTrayIconService::instance()); }};

// Unlike the other services, a new reporter is made on each build and owned by the returned
// pointer.
const Provider<std::shared_ptr<TimerActivityReporter>> appActivityProvider{
    "appActivity", [](Ref&) -> std::shared_ptr<TimerActivityReporter> { return std::make_shared<PlatformTimerActivityReporter>(); }};

const Provider<std::shared_ptr<BellPlayer>> bellPlayerProvider{
    "bellPlayer", [](Ref&) { return unowned<BellPlayer>(AudioService::instance()); }};

const Provider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider{
    "desktopNotifier", [](Ref&) { return unowned<DesktopNotifier>(NotificationService::instance()); }};

}  // namespace kelvara
