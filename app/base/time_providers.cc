#include "app/base/time_providers.h"

#include "app/base/glib_scheduler.h"

namespace kelvara {
namespace {

// The scheduler keeps a reference to its clock, so it holds on to it.
struct ClockedScheduler {
  std::shared_ptr<Clock> clock;
  GLibScheduler scheduler;
};

}  // namespace

const Provider<std::shared_ptr<Clock>> clockProvider{
    "clock", [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); }};

const Provider<std::shared_ptr<Scheduler>> schedulerProvider{
    "scheduler", [](Ref& ref) -> std::shared_ptr<Scheduler> {
      std::shared_ptr<Clock> clock = ref.watch(clockProvider);
      auto owned = std::make_shared<ClockedScheduler>(ClockedScheduler{clock, GLibScheduler(*clock)});
      return std::shared_ptr<Scheduler>(owned, &owned->scheduler);
    }};

}  // namespace kelvara
