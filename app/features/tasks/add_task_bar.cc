#include "app/features/tasks/add_task_bar.h"

#include <glibmm/main.h>

#include <chrono>
#include <string>

#include "app/base/event_stream.h"
#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/utf8_text.h"
#include "app/core/theme_css.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/data/repositories/task_providers.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/tasks/unplanted_lines.h"
#include "app/l10n/app_localizations.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

constexpr Micros kFailureMessageTime = std::chrono::seconds(4);

TagFieldOptions fieldOptions(ScreenContext& context, std::function<void()> onSubmit) {
  TagFieldOptions options;
  options.hint = context.container().read(stringsProvider)->addTaskHint();
  options.onSubmit = std::move(onSubmit);
  return options;
}

// Plants the line; when that fails, the bar gets the line back and the message names it, so
// nothing typed is lost.
Task<void> plantLine(std::shared_ptr<TaskRepository> repository, std::string title, std::string typed,
                     std::weak_ptr<bool> alive, AddTaskBar* bar) {
  std::string failure;
  try {
    co_await repository->create(title);
  } catch (...) {
    failure = describeCurrentException();
  }
  if (failure.empty()) co_return;
  debugLog("Planting a todo failed: " + failure);
  if (alive.expired()) co_return;
  bar->takeBack(typed, failure);
}

}  // namespace

AddTaskBar::AddTaskBar(ScreenContext& context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      _context(context),
      _field(context.container(), fieldOptions(context, [this] { _addTask(); })) {
  set_name("add-task-bar");
  _field.set_name("add-task-field");
  _field.set_hexpand(true);
  pack_start(_field, Gtk::PACK_EXPAND_WIDGET);
  // A line that waited behind the person's text comes back once the field is empty. Later, not
  // inside the change: the field is still busy with it, and a second Enter already queued
  // must not plant the line that comes back.
  _field.signal_changed().connect([this] {
    if (!_field.get_text().empty() || _unplanted.waiting() == 0) return;
    Glib::signal_idle().connect_once(sigc::track_obj([this] { _restoreWaitingLine(); }, *this));
  });

  _settings.set_name("add-task-settings");
  _settings.set_image_from_icon_name("emblem-system-symbolic", Gtk::ICON_SIZE_BUTTON);
  _settings.set_relief(Gtk::RELIEF_NONE);
  _settings.get_style_context()->add_class(theme_class::iconButton);
  _settings.signal_clicked().connect([this] { runGuarded("settings button", [&] { pushSettingsScreen(_context); }); });
  pack_start(_settings, Gtk::PACK_SHRINK);
  // The bar stays while the Preferences page changes the language over it.
  _stringsWatch = std::make_unique<Subscription>(
      context.container().watch(stringsProvider, [this](const std::shared_ptr<const AppLocalizations>& strings) {
        runGuarded("add bar texts", [&] {
          _field.set_placeholder_text(strings->addTaskHint());
          _settings.set_tooltip_text(strings->settingsTooltip());
          _settings.get_accessible()->set_name(strings->settingsTooltip());
        });
      }));
}

AddTaskBar::~AddTaskBar() {
  _stringsWatch.reset();
  *_alive = false;
}

void AddTaskBar::_addTask() {
  const std::string typed = _field.text();
  const std::string title = trimWhitespace(typed);
  if (title.empty()) return;  // blanks stay in the field
  // Cleared first, so a second Enter plants nothing.
  _field.clear();
  std::shared_ptr<TaskRepository> repository = _context.container().read(taskRepoProvider);
  detach(plantLine(std::move(repository), title, typed, _alive, this), "add bar plant");
}

void AddTaskBar::takeBack(const std::string& typed, const std::string& reason) {
  const std::optional<std::string> now = _unplanted.failed(typed, _field.get_text().empty());
  if (now) _putIntoField(*now);
  const bool waits = !now || *now != typed;
  const auto strings = _context.container().read(stringsProvider);
  _context.messageBar().showText(unplantedMessage(*strings, typed, reason, waits), kFailureMessageTime);
}

void AddTaskBar::_restoreWaitingLine() {
  if (!_field.get_text().empty()) return;
  if (const std::optional<std::string> line = _unplanted.takeForEmptyField()) _putIntoField(*line);
}

void AddTaskBar::_putIntoField(const std::string& line) {
  _field.set_text(line);
  _field.set_position(-1);
}

}  // namespace kelvara
