/*
 * Defines the shared pomodoro remote-writes tick provider, starting at zero.
 */
#include "app/data/sync/pomodoro_remote_writes_provider.h"

namespace kelvara {

const StateProvider<int64_t> pomodoroRemoteWritesTickProvider{"pomodoroRemoteWritesTick", int64_t{0}};

}  // namespace kelvara
