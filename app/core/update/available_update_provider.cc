#include "app/core/update/available_update_provider.h"

#include <cstdlib>
#include <string_view>

namespace kelvara {
namespace {

// Demo mode's switch: KVR_SEED_DEMO "1", else (when it is not set to "1") seed "1".
bool demoSeedRun() {
  const char* own = std::getenv("KVR_SEED_DEMO");
  if (own && std::string_view(own) == "1") return true;
  const char* generic = std::getenv("seed");
  return generic && std::string_view(generic) == "1";
}

}  // namespace

const Provider<std::shared_ptr<const UpdateChecker>> updateCheckerProvider{
    "updateChecker", [](Ref&) {
      // The process-wide checker outlives every container: hold it without owning.
      return std::shared_ptr<const UpdateChecker>(std::shared_ptr<const UpdateChecker>(), &updateChecker());
    }};

const FutureProvider<std::optional<UpdateRecord>> availableUpdateProvider{
    "availableUpdate", [](Ref ref) -> Task<std::optional<UpdateRecord>> {
      std::shared_ptr<const UpdateChecker> checker = ref.watch(updateCheckerProvider);
      if (demoSeedRun()) co_return std::nullopt;
      co_return co_await checker->check();
    }};

}  // namespace kelvara
