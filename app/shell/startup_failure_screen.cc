/*
 * Builds and shows the window that replaces the program when start-up fails. showStartupFailure
 * gathers the failure, the data path and texts in the device's language, then makes a
 * FailureWindow with its own clock, scheduler and theme and stores it in app.rootView, so
 * everything outlives the call. StartupFailureScreen lays the view out as one scrolling column:
 * icon, heading, cause, an optional file card, advice, an expander holding the details, and a
 * Close button that calls back into the host window.
 */
#include "app/shell/startup_failure_screen.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/time.h"
#include "app/core/desktop_color_scheme.h"
#include "app/core/theme_applier.h"
#include "app/core/theme_css.h"
#include "app/data/local/app_database.h"
#include "app/data/local/database_provider.h"
#include "app/l10n/device_language.h"
#include "app/shell/startup.h"
#include "engine/view.h"

namespace kelvara {
namespace {

// Each text is left-aligned and wraps between words or, inside a long word such as a path, between
// characters.
void styleText(Gtk::Label& label, TextStyleRole role, const std::string& text) {
  label.set_text(text);
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.get_style_context()->add_class(textStyleClass(role));
}

// The run's data file, or the usual one when the failure came before the store was chosen.
std::string storePathOf(RunningApp& app) {
  // Without a container start-up failed before the store was chosen; reading the database provider
  // may throw as well, and then the default path is shown too.
  if (!app.container) return defaultDatabasePath();
  try {
    return app.container->read(dbProvider)->path();
  } catch (...) {
    return defaultDatabasePath();
  }
}

// What the failure window keeps alive until the process ends.
struct FailureWindow {
  SystemClock clock;
  // Members are built in order and each uses the ones above it (the scheduler the clock, the theme
  // all three), so this order must stay.
  GLibScheduler scheduler{clock};
  DesktopColorScheme desktop;
  ThemeApplier theme{clock, scheduler, desktop};
  std::unique_ptr<StartupFailureScreen> screen;
};

}  // namespace

StartupFailureScreen::StartupFailureScreen(const StartupFailureView& view, std::function<void()> close)
    : _onClose(std::move(close)) {
  // Scrolls vertically only; the labels wrap rather than widen the window.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  _content.set_margin_top(40);
  _content.set_margin_bottom(24);
  _content.set_margin_start(24);
  _content.set_margin_end(24);

  _icon.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_DIALOG);
  _icon.set_pixel_size(48);
  _icon.set_halign(Gtk::ALIGN_START);
  _icon.get_style_context()->add_class(theme_class::hint);
  _content.pack_start(_icon, Gtk::PACK_SHRINK);

  styleText(_heading, TextStyleRole::headlineSmall, view.heading);
  _content.pack_start(_heading, Gtk::PACK_SHRINK);
  styleText(_cause, TextStyleRole::bodyLarge, view.cause);
  _content.pack_start(_cause, Gtk::PACK_SHRINK);

  // The card appears only when the view has a path, which buildStartupFailureView sets for store
  // failures.
  if (view.filePath) {
    _fileCard.get_style_context()->add_class(theme_class::card);
    styleText(_fileLabel, TextStyleRole::labelMedium, view.fileLabel.value_or(""));
    _fileLabel.get_style_context()->add_class(theme_class::hint);
    styleText(_filePath, TextStyleRole::bodyMedium, *view.filePath);
    _filePath.set_selectable(true);
    _filePath.set_can_focus(false);  // the Close button keeps the first focus
    styleText(_leftAsItWas, TextStyleRole::bodySmall, view.leftAsItWas.value_or(""));
    // The card paints its own box: the texts keep clear of its edges.
    for (Gtk::Label* label : {&_fileLabel, &_filePath, &_leftAsItWas}) {
      label->set_margin_start(14);
      label->set_margin_end(14);
    }
    _fileLabel.set_margin_top(12);
    _leftAsItWas.set_margin_bottom(12);
    _fileCard.pack_start(_fileLabel, Gtk::PACK_SHRINK);
    _fileCard.pack_start(_filePath, Gtk::PACK_SHRINK);
    _fileCard.pack_start(_leftAsItWas, Gtk::PACK_SHRINK);
    _content.pack_start(_fileCard, Gtk::PACK_SHRINK);
  }

  styleText(_advice, TextStyleRole::bodyMedium, view.advice);
  _content.pack_start(_advice, Gtk::PACK_SHRINK);

  _detailsExpander.set_label(view.detailsLabel);
  styleText(_details, TextStyleRole::bodySmall, view.details);
  _details.get_style_context()->add_class(theme_class::hint);
  _details.set_selectable(true);
  _details.set_margin_top(8);
  _detailsExpander.add(_details);
  _content.pack_start(_detailsExpander, Gtk::PACK_SHRINK);

  _close.set_label(view.closeLabel);
  _close.get_style_context()->add_class(theme_class::filledButton);
  _close.set_halign(Gtk::ALIGN_END);
  _close.set_valign(Gtk::ALIGN_END);
  // Expanding vertically while aligned to the end keeps the button at the bottom of a tall window.
  _close.set_vexpand(true);
  _close.signal_clicked().connect([this] {
    if (_onClose) _onClose();
  });
  _content.pack_start(_close, Gtk::PACK_EXPAND_WIDGET);

  add(_content);
  show_all();
}

void showStartupFailure(RunningApp& app, std::exception_ptr error) {
  const StartupFailure failure = startupFailureOf(error, storePathOf(app));
  const std::shared_ptr<const AppLocalizations> strings = appStringsFor(deviceLanguageCode());
  const StartupFailureView view = buildStartupFailureView(failure, *strings);

  // Shared and kept in app.rootView, so the theme, scheduler and screen live after this returns.
  auto shown = std::make_shared<FailureWindow>();
  // Installed before any widget of the screen is made.
  shown->theme.install();
  engine::View& host = app.view;
  // The callback holds only a reference to the run's view, which the RunningApp holds for the
  // process.
  shown->screen = std::make_unique<StartupFailureScreen>(view, [&host] {
    // The same way as the title bar's close button.
    if (GtkWindow* window = host.window()) gtk_window_close(window);
  });
  app.rootView = shown;
  host.setRoot(GTK_WIDGET(shown->screen->gobj()));
  if (auto windows = host.registry().find<engine::WindowManager>()) {
    // Closing is no longer held back, so the title bar's button closes the window as well.
    windows->setPreventClose(false);
    // Placed at the normal size, not the demo one, under the failure heading.
    placeWindow(*windows, view.title);
    windows->show();
  }
  // Focus goes to Close; the path label was made unfocusable so it cannot take the first focus.
  shown->screen->closeButton().grab_focus();
  host.reportStartupFailureShown(failure.detail);
}

}  // namespace kelvara
