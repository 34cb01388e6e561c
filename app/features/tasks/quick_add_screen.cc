#include "app/features/tasks/quick_add_screen.h"

#include <glibmm/main.h>

#include <algorithm>
#include <chrono>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/base/utf8_text.h"
#include "app/core/home_widget/home_widget_bridge.h"
#include "app/core/theme_css.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/modal_layers.h"
#include "app/core/ui/screen_context.h"
#include "engine/view.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/features/home_widget/home_widget_feed.h"
#include "app/features/timer/timer_providers.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

constexpr int kCardMaxWidth = 360;
constexpr int kCardMargin = 16;
constexpr Micros kFailureMessageTime = std::chrono::seconds(4);

}  // namespace

// The bridge over the view's registry and the clock are captured in the returned function, which
// forwards each push to pushHomeWidgetData.
HomeWidgetPush homeWidgetBridgePush(ScreenContext& context) {
  HomeWidgetBridge bridge(context.view().registry());
  std::shared_ptr<const Clock> clock = context.container().read(clockProvider);
  return [bridge, clock](std::vector<TaskRow> active, std::vector<TaskRow> all, TimerState timer) {
    return pushHomeWidgetData(bridge, std::move(active), std::move(all), std::move(timer), clock);
  };
}

QuickAddScreen::QuickAddScreen(ScreenContext& context, HomeWidgetPush pushHomeWidget)
    : _context(context), _pushHomeWidget(pushHomeWidget ? std::move(pushHomeWidget) : homeWidgetBridgePush(context)) {
  set_name("quick-add");
  const auto strings = context.container().read(stringsProvider);

  _backdrop.set_name("quick-add-backdrop");
  styleAsModalBackdrop(_backdrop);
  // Only the primary button closes; returning true stops every press here from going further,
  // whichever button it came from.
  _backdrop.signal_button_press_event().connect([this](GdkEventButton* event) {
    if (event->button == 1) runGuarded("quick add backdrop", [this] { _close(); });
    return true;
  });
  add(_backdrop);

  _card.set_name("quick-add-card");
  _card.get_style_context()->add_class(theme_class::dialog);
  _card.set_halign(Gtk::ALIGN_CENTER);
  _card.set_valign(Gtk::ALIGN_CENTER);
  // Clicks on the card stay on the card.
  _card.signal_button_press_event().connect([](GdkEventButton*) { return true; });
  _content.set_margin_start(20);
  _content.set_margin_end(20);
  _content.set_margin_top(20);
  _content.set_margin_bottom(12);
  _entry.set_name("quick-add-entry");
  _entry.set_placeholder_text(strings->widgetQuickAddHint());
  // Enter in the entry reaches _save() only through signal_activate, never through a default
  // button of the window.
  _entry.set_activates_default(false);
  _entry.signal_activate().connect([this] { runGuarded("quick add enter", [this] { _save(); }); });
  _content.pack_start(_entry, Gtk::PACK_SHRINK);
  _cancel.set_label(strings->cancel());
  _cancel.get_style_context()->add_class(theme_class::textButton);
  _cancel.signal_clicked().connect([this] { runGuarded("quick add cancel", [this] { _close(); }); });
  _plantButton.set_label(strings->plant());
  _plantButton.get_style_context()->add_class(theme_class::filledButton);
  _plantButton.get_style_context()->add_class("suggested-action");
  _plantButton.signal_clicked().connect([this] { runGuarded("quick add plant", [this] { _save(); }); });
  _buttons.set_halign(Gtk::ALIGN_END);
  _buttons.pack_start(_cancel, Gtk::PACK_SHRINK);
  _buttons.pack_start(_plantButton, Gtk::PACK_SHRINK);
  _content.pack_start(_buttons, Gtk::PACK_SHRINK);
  _card.add(_content);
  add_overlay(_card);

  // At most 360 wide, and never wider than the window less a margin.
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    // Example: a 300-wide window gives min(360, 268) = 268 and a 500-wide one gives 360; a window
    // 32 or narrower gives zero or less, and the request is left alone.
    const int width = std::min(kCardMaxWidth, allocation.get_width() - 2 * kCardMargin);
    int current = 0, height = 0;
    _card.get_size_request(current, height);
    // Skipping an unchanged width keeps each allocation from queuing yet another size request.
    if (width <= 0 || width == current) return;
    // The request is set from an idle callback, after the allocation in progress, rather than
    // inside it.
    Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(_card, &Gtk::Widget::set_size_request), width, -1));
  });
  signal_map().connect([this] {
    // Focus goes to the entry on the first map only; a later remap leaves focus where it is.
    if (_focused) return;
    _focused = true;
    _entry.grab_focus_without_selecting();
  });
  show_all();
}

QuickAddScreen::~QuickAddScreen() { *_alive = false; }

void QuickAddScreen::_close() { _context.closeApp(); }

void QuickAddScreen::_setSaving(bool saving) {
  _saving = saving;
  // The entry stays active while saving, so Enter still reaches _save(), where _saving stops it.
  _cancel.set_sensitive(!saving);
  _plantButton.set_sensitive(!saving);
}

void QuickAddScreen::_save() {
  if (_saving) return;  // a second press or Enter while planting plants nothing
  // A line of only spaces counts as empty and closes the card without planting.
  const std::string title = trimWhitespace(_entry.get_text().raw());
  if (title.empty()) {
    _close();
    return;
  }
  _setSaving(true);
  detach(_plant(this, _alive, title), "quick add plant");
}

// Static and handed a raw pointer: the weak_ptr to _alive expires when the screen is destroyed,
// and it is checked after each await before self is touched.
Task<void> QuickAddScreen::_plant(QuickAddScreen* self, std::weak_ptr<bool> alive, std::string title) {
  ProviderContainer& container = self->_context.container();
  std::shared_ptr<TaskRepository> repository = container.read(taskRepoProvider);
  std::string failure;
  try {
    co_await repository->create(title);
  } catch (...) {
    failure = describeCurrentException();
  }
  if (alive.expired()) co_return;
  if (!failure.empty()) {
    // The card stays with the line, ready for another try.
    debugLog("Quick add failed: " + failure);
    self->_setSaving(false);
    self->_context.messageBar().showText(failure, kFailureMessageTime);
    co_return;
  }
  const auto& list = container.read(taskListProvider).current();
  std::vector<TaskRow> all = list ? *list : std::vector<TaskRow>();
  std::vector<TaskRow> active = container.read(activeTasksProvider);
  TimerState timer = container.read(timerProvider);
  // Best effort: the todo is planted, so a missing or failing widget feed does not keep the
  // card open.
  try {
    co_await self->_pushHomeWidget(std::move(active), std::move(all), std::move(timer));
  } catch (...) {
    debugLog("Home-screen widget not updated: " + describeCurrentException());
  }
  // The screen can also be destroyed during the push, so the check repeats before closing.
  if (alive.expired()) co_return;
  self->_close();
}

}  // namespace kelvara
