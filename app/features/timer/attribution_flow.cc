#include "app/features/timer/attribution_flow.h"

#include <gtk/gtk.h>

#include <exception>
#include <optional>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/core/focus_lock.h"
#include "app/core/platform_hooks.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/shell_hooks.h"
#include "app/data/repositories/settings_providers.h"
#include "app/features/tasks/task_edit_sheet.h"
#include "app/features/timer/attribution_sheet.h"
#include "app/features/timer/period_end_alert.h"
#include "engine/view.h"

namespace kelvara {

namespace {

// Takes the keyboard focus away from whatever holds it in the view's window.
void dropKeyboardFocus(ScreenContext& context) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(context.view().widget());
  if (GTK_IS_WINDOW(toplevel)) gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
}

// The sheet, alternating with the edit sheet, until it closes for good or the shell goes.
// A failing edit sheet brings the attribution sheet back with the same draft.
Task<void> attributionLoop(ScreenContext& context, ShellHooks& shell, std::string sessionId) {
  std::optional<AttributionDraft> draft;
  while (shell.mounted()) {
    const std::optional<AttributionResult> result = co_await presentAttributionSheet(context, sessionId, draft);
    if (!shell.mounted()) co_return;
    dropKeyboardFocus(context);
    if (!result) co_return;
    if (result->kind == AttributionResult::Kind::commit || result->kind == AttributionResult::Kind::abandon) co_return;
    draft = result->draft;
    TaskEditSheetRequest request;
    if (result->kind == AttributionResult::Kind::openEdit)
      request.existing = result->task;
    else
      request.parentId = result->parentId;
    try {
      co_await showTaskEditSheet(context, std::move(request));
    } catch (...) {
      debugLog("Attribution flow: the edit sheet failed: " + describeCurrentException());
    }
  }
}

}  // namespace

Task<void> showAttributionSheet(ScreenContext& context, ShellHooks& shell, std::string sessionId) {
  const auto& settingsState = context.container().read(settingsProvider);
  const std::optional<AppSettings> settings = settingsState.hasValue() ? settingsState.value() : std::nullopt;
  const bool foreground = !settings || periodEndNotifyMode(*settings, true) == "foreground";
  const bool lock = foreground && (!settings || settings->forceFocusOnPhaseEnd);
  FocusLock& focusLock = shell.focusLock();

  if (foreground) co_await AlertWindow::begin();
  if (lock) {
    focusLock.setLocked(true);
    co_await focusLock.engage();
  }

  // Whatever happens in the loop, the lock is released and the hook runs again.
  std::exception_ptr failure;
  if (shell.mounted()) {
    try {
      co_await attributionLoop(context, shell, sessionId);
    } catch (...) {
      failure = std::current_exception();
    }
  } else {
    focusLock.setLocked(false);
  }
  if (lock) {
    focusLock.setLocked(false);
    try {
      co_await focusLock.release();
    } catch (...) {
      debugLog("Attribution flow: releasing the focus lock failed: " + describeCurrentException());
    }
  }
  if (foreground) co_await AlertWindow::begin();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kelvara
