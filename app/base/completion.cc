#include "app/base/completion.h"

#include <glib.h>

#include "app/base/log.h"

namespace kelvara::detail {

void resumeOnMainLoop(std::coroutine_handle<> h) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        // A coroutine keeps its own errors; the guard is for what its end runs.
        runGuarded("resumed task", [data] { std::coroutine_handle<>::from_address(data).resume(); });
        return G_SOURCE_REMOVE;
      },
      h.address(), nullptr);
}

}  // namespace kelvara::detail
