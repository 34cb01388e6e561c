/*
 * Builds the collapsible groups of the Preferences page and the page's shared stylesheet. A click
 * on the header runs toggle(). On the first open, toggle() builds the body from the factory and
 * hands it the last record given to refresh(). When the slide-out ends, the revealer's
 * child-revealed notification removes and destroys the body, unless the group keeps it built. The
 * next open then builds and refreshes it again.
 */
#include "app/features/settings/settings_section.h"

#include <gtkmm/cssprovider.h>

#include "app/base/log.h"
#include "app/core/app_theme.h"
#include "app/core/theme_css.h"

namespace kelvara {

namespace {

// Slide time of the revealer; the chevron's CSS transition uses the same 180 ms, so both move
// together.
constexpr int kAnimationMs = 180;

// The kv-open class, added while a group is open, turns the end-pointing chevron by 90 degrees;
// the @kv_ names are named colours looked up through the widget's style.
constexpr char kSettingsCss[] = R"css(
.kv-settings-group-title { color: @kv_primary; font-weight: bold; }
.kv-settings-chevron { -gtk-icon-transform: none; transition: -gtk-icon-transform 180ms linear; }
.kv-settings-chevron.kv-open { -gtk-icon-transform: rotate(90deg); }
.kv-settings-group-header { color: @kv_text_muted; font-weight: 600; }
.kv-account-danger { color: @kv_error; }
.kv-account-note { color: @kv_text_muted; font-size: 12px; }
)css";

// The provider is built on the first call; the function-local static makes every later call, and
// so every widget styled through applySettingsStyle, share that one provider.
Glib::RefPtr<Gtk::CssProvider> settingsCss() {
  // Made once and never changed afterwards.
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(kSettingsCss);
    return css;
  }();
  return provider;
}

}  // namespace

void applySettingsStyle(Gtk::Widget& widget) {
  // A provider added to one widget's style context applies to that widget alone, not its children,
  // so each styled widget calls this itself.
  widget.get_style_context()->add_provider(settingsCss(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

CollapsibleSection::CollapsibleSection(std::string name, BodyFactory makeBody, bool keepBodyBuilt)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), _makeBody(std::move(makeBody)), _keepBodyBuilt(keepBodyBuilt) {
  set_name(name);
  _header.set_name(name + "-header");
  _header.set_relief(Gtk::RELIEF_NONE);
  _header.get_style_context()->add_class(theme_class::listTile);
  _title.set_xalign(0);
  _title.set_line_wrap(true);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
  _title.get_style_context()->add_class("kv-settings-group-title");
  applySettingsStyle(_title);
  _chevron.set_from_icon_name("pan-end-symbolic", Gtk::ICON_SIZE_BUTTON);
  _chevron.get_style_context()->add_class("kv-settings-chevron");
  applySettingsStyle(_chevron);
  _headerRow.set_margin_start(4);
  _headerRow.set_margin_end(4);
  _headerRow.set_margin_top(6);
  _headerRow.set_margin_bottom(6);
  _headerRow.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);
  _headerRow.pack_end(_chevron, Gtk::PACK_SHRINK);
  _header.add(_headerRow);
  _header.set_hexpand(true);
  _header.signal_clicked().connect([this] { runGuarded("Settings group header", [&] { toggle(); }); });

  _revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  _revealer.set_transition_duration(kAnimationMs);
  _revealer.set_reveal_child(false);
  _revealer.property_child_revealed().signal_changed().connect(
      [this] { runGuarded("Settings group body", [&] { _takeDownClosedBody(); }); });
  pack_start(_header, Gtk::PACK_SHRINK);
  pack_start(_revealer, Gtk::PACK_SHRINK);

  // A kept body exists from the start but shows no record until the first refresh().
  if (_keepBodyBuilt) {
    _body = _makeBody();
    _revealer.add(*_body);
    _body->show_all();
  }
}

void CollapsibleSection::refresh(const std::string& title, const AppSettings& settings,
                                 const std::shared_ptr<const AppLocalizations>& strings) {
  _title.set_text(title);
  _header.get_accessible()->set_name(title);
  _settings = settings;
  _strings = strings;
  // Before the first open a lazily built body is null, so the record is only stored for toggle()
  // to hand over later.
  if (_body) _body->refresh(settings, strings);
}

void CollapsibleSection::toggle() {
  _open = !_open;
  auto chevron = _chevron.get_style_context();
  if (_open) {
    chevron->add_class("kv-open");
    if (!_body) {
      _body = _makeBody();
      _revealer.add(*_body);
      _body->show_all();
      // After show_all: the record decides which rows are there.
      if (_strings) _body->refresh(_settings, _strings);
    }
    _revealer.set_reveal_child(true);
  } else {
    chevron->remove_class("kv-open");
    _revealer.set_reveal_child(false);
    _takeDownClosedBody();
  }
}

void CollapsibleSection::_takeDownClosedBody() {
  // Once the body has slid out of sight it goes, so closed groups hold no rows.
  if (_open || _keepBodyBuilt || !_body || _revealer.get_child_revealed()) return;
  _revealer.remove();
  _body.reset();
}

}  // namespace kelvara
