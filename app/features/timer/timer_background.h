#pragma once

#include <memory>

#include "app/base/task.h"
#include "app/base/time.h"

namespace kelvara {

class PomodoroRepository;
class SettingsRepository;

// Start, pause, resume or finish the timer by working on the timer_ keys and the session
// rows alone, without an engine (for a home-screen widget's background action, on its own
// database connection). A running engine does not see these changes: it keeps its state in
// memory and overwrites the keys at its next change. Failures propagate; each group of keys
// is written in one transaction, so a failure leaves the keys as they were before it.
Task<void> toggleTimerInBackground(std::shared_ptr<PomodoroRepository> sessions,
                                   std::shared_ptr<SettingsRepository> settings, std::shared_ptr<const Clock> clock);

// Abandons the open session and resets the keys to an idle work phase of the full work
// length. The focused todo, the count and the pending attribution stay.
Task<void> cancelTimerInBackground(std::shared_ptr<PomodoroRepository> sessions,
                                   std::shared_ptr<SettingsRepository> settings);

}  // namespace kelvara
