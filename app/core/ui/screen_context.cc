/*
 * Wires the window's shared UI services together when the context is built. The modal layers sit
 * on the view's overlay; sheets and dialogs are built on those layers, and prompts on the dialogs.
 * The navigator gets the back keys no layer takes and follows the strings provider, and the
 * layers' bottom inset tracks the message bar's room. Both subscriptions are kept as members so
 * they stay active for the life of the context.
 */
#include "app/core/ui/screen_context.h"

#include <gtkmm/overlay.h>

#include "app/base/event_stream.h"
#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/core/ui/dialog_host.h"
#include "app/core/ui/focus_in_view.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/modal_layers.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/sheet_host.h"
#include "app/data/repositories/locale_providers.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"

namespace kelvara {

ScreenContext::ScreenContext(ProviderContainer& container, engine::View& view, Navigator& navigator,
                             MessageBar& messageBar)
    : _viewHold(GTK_WIDGET(g_object_ref(view.widget()))),
      _container(container),
      _view(view),
      _navigator(navigator),
      _messageBar(messageBar),
      _layers(std::make_unique<ModalLayers>(*Glib::wrap(view.overlay()))),
      _sheets(std::make_unique<SheetHost>(*_layers)),
      _dialogs(std::make_unique<DialogHost>(*_layers)),
      _prompter(std::make_unique<Prompter>(*_dialogs)),
      _focusInView(std::make_unique<FocusInView>(view.widget())) {
  // Back keys that no sheet or dialog is there to take leave the top page.
  _layers->setUncoveredKeyHandler([&navigator](const GdkEventKey& event) { return navigator.handleBackKey(event); });
  // A message at the window's bottom takes its room from the sheets and dialogs.
  _layers->setBottomInset(messageBar.room());
  _messageRoomWatch = std::make_unique<Subscription>(
      messageBar.roomChanges().listen([layers = _layers.get()](int room) { layers->setBottomInset(room); }));
  _stringsWatch = std::make_unique<Subscription>(container.watch(stringsProvider, [&navigator](const auto& strings) {
    // Run guarded, so a failure while applying the language does not escape the watcher's
    // callback.
    runGuarded("Navigator language", [&] { navigator.setStrings(strings); });
  }));
}

ScreenContext::~ScreenContext() = default;

void ScreenContext::WidgetUnref::operator()(GtkWidget* widget) const { g_object_unref(widget); }

void ScreenContext::closeApp() const {
  runGuarded("Closing the window", [this] {
    if (auto windows = _view.registry().find<engine::WindowManager>()) windows->destroy();
  });
}

}  // namespace kelvara
