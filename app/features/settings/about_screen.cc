/*
 * Builds the About screen and its licences page in GTK. AboutScreen watches the strings, locale
 * and available-update providers and stores each value. Every change, and the arrival of the
 * version, calls rebuild: it gathers the values into AboutInputs, has aboutView turn them into
 * texts and links, and replaces the screen's whole content box with new widgets. Link rows open
 * their address through the view's URL launcher, except the licences row, which reads the version
 * and pushes a LicencesPage titled with it. Version reads run as detached coroutines that check a
 * shared alive flag, which the destructor sets false, before touching the screen.
 */
#include "app/features/settings/about_screen.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <cmath>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/core/build_options.h"
#include "app/core/theme_css.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/core/update/available_update_provider.h"
#include "app/features/settings/about_view_model.h"
#include "app/features/settings/settings_about_link.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/data/repositories/locale_providers.h"
#include "engine/assets.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"

namespace kelvara {
namespace {

// The screen's few styles beyond the theme's classes, once per screen.
void installAboutStyles() {
  // The flag is static to the function, so the provider is added to the default screen once per
  // process, the first time an About screen is made; later screens reuse it.
  static bool installed = false;
  if (installed) return;
  installed = true;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      ".kv-about-version { color: @kv_on_surface_variant; }"
      ".kv-about-notice { background-color: @kv_surface_container_highest; border-radius: 12px; padding: 12px; }"
      ".kv-about-accent { color: @kv_primary; }");
  // Two above application priority, so these rules win over other application-priority rules for
  // the same properties.
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

Gtk::Label* styledLabel(const std::string& text, TextStyleRole role) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_text(text);  // remote and user text: never markup
  label->get_style_context()->add_class(textStyleClass(role));
  return label;
}

Gtk::Image* symbolicIcon(const std::string& name, int size) {
  auto* image = Gtk::manage(new Gtk::Image());
  // The named size is only a hint; set_pixel_size then fixes the size in pixels.
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  return image;
}

// The program's picture, 72 × 72 with corners of radius 20.
class AboutLogo : public Gtk::DrawingArea {
 public:
  AboutLogo() {
    set_name("about-logo");
    set_size_request(kSize, kSize);
    set_halign(Gtk::ALIGN_CENTER);
    // A missing or unreadable icon file is logged and leaves _picture null. The widget still takes
    // its 72 × 72 space but draws nothing.
    try {
      // The image is scaled to fit 72 × 72 while keeping its aspect ratio, so one side may come
      // out shorter.
      _picture = Gdk::Pixbuf::create_from_file(engine::assetsDirectory() + "/images/icon.png", kSize, kSize, true);
    } catch (const Glib::Error& error) {
      debugLog("About logo missing: " + std::string(error.what()));
    }
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!_picture) return true;
    const double r = 20, w = kSize, h = kSize;
    // Four quarter arcs, clockwise from the top-right corner, trace a rounded square; clipping to
    // it rounds the picture's corners.
    cr->begin_new_sub_path();
    cr->arc(w - r, r, r, -M_PI / 2, 0);
    cr->arc(w - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->clip();
    // Centres a picture whose scaled side is shorter than 72: a 72 × 54 picture is drawn (72 − 54)
    // / 2 = 9 pixels down.
    Gdk::Cairo::set_source_pixbuf(cr, _picture, (w - _picture->get_width()) / 2, (h - _picture->get_height()) / 2);
    cr->paint();
    return true;
  }

 private:
  static constexpr int kSize = 72;
  Glib::RefPtr<Gdk::Pixbuf> _picture;
};

Gtk::Widget* spacer(int height) {
  auto* box = Gtk::manage(new Gtk::Box());
  box->set_size_request(-1, height);
  return box;
}

// The note and the download button appear only when the notice has them. The button's handler
// captures the address by value, so it does not depend on the notice after this returns.
Gtk::Widget* noticeWidget(const AboutNotice& notice, const std::function<void(std::string)>& open) {
  auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  card->set_name("about-update-notice");
  card->get_style_context()->add_class("kv-about-notice");
  card->set_margin_start(16);
  card->set_margin_end(16);

  auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* alert = symbolicIcon("dialog-warning-symbolic", 20);
  alert->get_style_context()->add_class("kv-about-accent");
  head->pack_start(*alert, Gtk::PACK_SHRINK);
  auto* title = styledLabel(notice.title, TextStyleRole::titleSmall);
  title->set_name("about-update-title");
  title->set_xalign(0);
  title->set_line_wrap(true);
  head->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*head, Gtk::PACK_SHRINK);

  if (notice.note) {
    auto* note = styledLabel(*notice.note, TextStyleRole::bodyMedium);
    note->set_name("about-update-note");
    note->set_xalign(0);
    note->set_line_wrap(true);
    note->set_margin_top(8);
    card->pack_start(*note, Gtk::PACK_SHRINK);
  }
  if (notice.downloadUrl) {
    auto* download = Gtk::manage(new Gtk::Button(notice.downloadLabel));
    download->set_name("about-update-download");
    download->get_style_context()->add_class(theme_class::textButton);
    download->set_relief(Gtk::RELIEF_NONE);
    download->set_halign(Gtk::ALIGN_END);
    download->signal_clicked().connect([open, url = *notice.downloadUrl] { open(url); });
    card->pack_start(*download, Gtk::PACK_SHRINK);
  }
  return card;
}

Gtk::Button* linkRow(const AboutLink& link) {
  auto* row = Gtk::manage(new Gtk::Button());
  row->set_relief(Gtk::RELIEF_NONE);
  row->get_style_context()->add_class(theme_class::listTile);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  box->set_margin_start(8);
  box->set_margin_end(8);
  box->set_margin_top(6);
  box->set_margin_bottom(6);
  box->pack_start(*symbolicIcon(link.iconName, 24), Gtk::PACK_SHRINK);
  auto* label = styledLabel(link.label, TextStyleRole::bodyLarge);
  label->set_xalign(0);
  box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  // A trailing window icon marks links that open outside the program.
  if (link.opensOutside) box->pack_end(*symbolicIcon("window-new-symbolic", 18), Gtk::PACK_SHRINK);
  row->add(*box);
  return row;
}

const char* rowName(AboutLinkKind kind) {
  switch (kind) {
    case AboutLinkKind::website: return "about-website";
    case AboutLinkKind::privacy: return "about-privacy";
    case AboutLinkKind::terms: return "about-terms";
    case AboutLinkKind::donation: return "about-donation";
    case AboutLinkKind::licences: return "about-licences";
  }
  // Reached only for a value outside the listed enumerators.
  return "about-link";
}

}  // namespace

// The default reader returns the build's version as a ready task; a container override can supply
// another reader.
const Provider<AppVersionReader> appVersionReaderProvider{
    "appVersionReader", [](Ref&) -> AppVersionReader {
      return [] { return readyTask(buildOptions().version); };
    }};

std::unique_ptr<Gtk::Widget> makeAboutScreen(ScreenContext& context) { return std::make_unique<AboutScreen>(context); }

AboutAddresses AboutAddresses::ofBuild() { return {buildOptions().websiteUrl, buildOptions().donationUrl}; }

AboutScreen::AboutScreen(ScreenContext& context, AboutAddresses addresses)
    : _context(context), _addresses(std::move(addresses)) {
  // The style classes below are installed before any widget uses them.
  installAboutStyles();
  set_name("about-screen");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  ProviderContainer& container = context.container();
  // Each watch stores its value and rebuilds. rebuild returns early until _subscribed is set, so
  // values delivered while the watches are being set up are only stored, and the rebuild below
  // makes the first build.
  _stringsWatch = container.watch(stringsProvider, [this](const std::shared_ptr<const AppLocalizations>& strings) {
    _strings = strings;
    rebuild();
  });
  _localeWatch = container.watch(localeProvider, [this](const std::string& locale) {
    _locale = locale;
    rebuild();
  });
  _updateWatch = container.watch(availableUpdateProvider, [this](const AsyncValue<std::optional<UpdateRecord>>& v) {
    // While the update is loading or has failed, no update is shown.
    _update = v.hasValue() ? *v.value() : std::nullopt;
    rebuild();
  });
  _subscribed = true;
  rebuild();
  // The version is read anew each time the screen is made.
  detach(readVersion(_alive, this, container.read(appVersionReaderProvider), false), "About version");
}

// The flag is shared with any pending version read, which then sees false and returns without
// touching the destroyed screen.
AboutScreen::~AboutScreen() { *_alive = false; }

Task<void> AboutScreen::readVersion(std::shared_ptr<bool> alive, AboutScreen* self, AppVersionReader reader,
                                    bool forLicences) {
  // The screen pointer is used only after alive is checked, because the screen may be destroyed
  // while the reader is awaited.
  std::string version = co_await reader();
  if (!*alive) co_return;  // left before the version arrived
  if (!forLicences) {
    self->versionArrived(std::move(version));
    co_return;
  }
  // The title closure captures the version by value and takes the strings when it is called, so
  // the title follows later language changes.
  self->_context.navigator().push(std::make_unique<LicencesPage>(),
                                  {.title = [version](const AppLocalizations& strings) {
                                    return licencesPageTitle(isChineseStrings(strings), version);
                                  }});
}

void AboutScreen::versionArrived(std::string version) {
  _version = std::move(version);
  rebuild();
}

void AboutScreen::open(const std::string& url) {
  // Without a URL launcher in the registry, the click is only logged.
  auto launcher = _context.view().registry().find<engine::UrlLauncher>();
  if (!launcher) {
    debugLog("About link not opened: no URL launcher");
    return;
  }
  launcher->launch(url, [](engine::LaunchResult) {});  // the result is not shown
}

void AboutScreen::openLicences() {
  // Each opening of the licences page reads the version afresh.
  detach(readVersion(_alive, this, _context.container().read(appVersionReaderProvider), true), "Licences page");
}

void AboutScreen::rebuild() {
  // Nothing is built before the strings have arrived.
  if (!_subscribed || !_strings) return;
  AboutInputs inputs;
  inputs.chinese = isChineseStrings(*_strings);
  inputs.localeCode = _locale;
  inputs.updateAvailableTitle = _strings->updateAvailableTitle();
  inputs.updateDownload = _strings->updateDownload();
  inputs.update = _update;
  inputs.version = _version;
  inputs.websiteUrl = _addresses.websiteUrl;
  inputs.donationUrl = _addresses.donationUrl;
  const AboutView view = aboutView(inputs);

  // The new content is built in full before the old content is removed, so the screen is never
  // left partly built.
  auto content = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->pack_start(*spacer(24), Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::manage(new AboutLogo()), Gtk::PACK_SHRINK);
  content->pack_start(*spacer(12), Gtk::PACK_SHRINK);
  auto* name = styledLabel(view.programName, TextStyleRole::titleMedium);
  name->set_name("about-name");
  content->pack_start(*name, Gtk::PACK_SHRINK);
  content->pack_start(*spacer(4), Gtk::PACK_SHRINK);
  auto* version = styledLabel(view.versionLine, TextStyleRole::bodySmall);
  version->set_name("about-version");
  version->get_style_context()->add_class("kv-about-version");
  content->pack_start(*version, Gtk::PACK_SHRINK);
  content->pack_start(*spacer(24), Gtk::PACK_SHRINK);
  if (view.notice) {
    content->pack_start(*noticeWidget(*view.notice, [this](std::string url) { open(url); }), Gtk::PACK_SHRINK);
    content->pack_start(*spacer(16), Gtk::PACK_SHRINK);
  }
  content->pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  for (const AboutLink& link : view.links) {
    Gtk::Button* row = linkRow(link);
    row->set_name(rowName(link.kind));
    // The licences row navigates within the program; every other row opens its own url, which is
    // captured by value.
    if (link.kind == AboutLinkKind::licences) {
      row->signal_clicked().connect([this] { openLicences(); });
    } else {
      row->signal_clicked().connect([this, url = link.url] { open(url); });
    }
    content->pack_start(*row, Gtk::PACK_SHRINK);
  }
  content->show_all();

  // remove detaches the old box from the scrolled window before the assignment below deletes it;
  // the managed widgets inside it are destroyed with it.
  if (_content) remove();
  _content = std::move(content);
  add(*_content);
}

LicencesPage::LicencesPage() {
  set_name("licences-page");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _list.set_margin_top(12);
  _list.set_margin_bottom(12);
  // One row per entry of shippedComponentLicences, in that order, with the component name above
  // its licence in the muted version style.
  for (const LicenceEntry& entry : shippedComponentLicences()) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    row->set_margin_start(16);
    row->set_margin_end(16);
    row->set_margin_top(6);
    row->set_margin_bottom(6);
    auto* component = styledLabel(entry.component, TextStyleRole::bodyLarge);
    component->set_xalign(0);
    component->set_line_wrap(true);
    auto* licence = styledLabel(entry.licence, TextStyleRole::bodySmall);
    licence->set_xalign(0);
    licence->get_style_context()->add_class("kv-about-version");
    row->pack_start(*component, Gtk::PACK_SHRINK);
    row->pack_start(*licence, Gtk::PACK_SHRINK);
    _list.pack_start(*row, Gtk::PACK_SHRINK);
  }
  add(_list);
  show_all();
}

}  // namespace kelvara
