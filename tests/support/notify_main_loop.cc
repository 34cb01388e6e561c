/*
 * Iterates the default main context until `done` holds, with a one-shot timer whose flag ends the
 * wait, so even a blocking iteration stops by `limit`.
 */
#include "tests/support/notify_main_loop.h"

#include <glib.h>

namespace kelvara::testing {

bool spinUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  bool expired = false;
  const guint guard = g_timeout_add_seconds(
      static_cast<guint>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // The timer removes itself when it fires, so only an unfired one is removed here.
  if (!expired) g_source_remove(guard);
  return done();
}

}  // namespace kelvara::testing
