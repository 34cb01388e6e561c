/*
 * Builds the leaderboard screen: a header with the data's age and a refresh button, plus one
 * notebook tab per window kind whose stack switches among spinner, error, empty and content
 * bodies. Watches on the strings and on leaderboardProvider call render, which recomputes each
 * tab's model through leaderboardPageModel. render rebuilds a content list only when content
 * arrives that is not being kept through a reload. Refresh and every tab's retry button both call
 * invalidateLeaderboardCache, so either one reloads all windows. The widget's signals and watches
 * reach into the parts, so the destructor ends them before the parts go.
 */
#include "app/features/history/leaderboard/leaderboard_view.h"

#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/core/theme_css.h"
#include "app/core/ui/screen_context.h"
#include "app/features/history/leaderboard/leaderboard_providers.h"
#include "app/features/history/leaderboard/leaderboard_view_parts.h"
#include "app/features/history/leaderboard/leaderboard_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

// These names are the stack children's names set in buildPage; the return after the switch covers
// a value outside the enum.
const char* pageName(LeaderboardBodyKind kind) {
  switch (kind) {
    case LeaderboardBodyKind::spinner: return "spinner";
    case LeaderboardBodyKind::error: return "error";
    case LeaderboardBodyKind::empty: return "empty";
    case LeaderboardBodyKind::content: return "content";
  }
  return "spinner";
}

void buildPage(LeaderboardPage& page, ProviderContainer& container) {
  page.stack.set_hexpand(true);
  page.stack.set_vexpand(true);
  page.spinner.set_size_request(32, 32);
  page.spinner.set_halign(Gtk::ALIGN_CENTER);
  page.spinner.set_valign(Gtk::ALIGN_CENTER);
  page.stack.add(page.spinner, "spinner");

  page.errorBox.set_halign(Gtk::ALIGN_CENTER);
  page.errorBox.set_valign(Gtk::ALIGN_CENTER);
  page.errorBox.set_margin_start(24);
  page.errorBox.set_margin_end(24);
  page.errorTitle.get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
  page.errorText.set_selectable(true);
  page.errorText.set_line_wrap(true);
  page.errorText.set_justify(Gtk::JUSTIFY_CENTER);
  // Error texts are shown literally, so characters such as < or & in an exception message cannot
  // break the label.
  page.errorText.set_use_markup(false);
  page.errorText.get_style_context()->add_class(textStyleClass(TextStyleRole::labelSmall));
  page.errorText.get_style_context()->add_class(theme_class::hint);
  page.retry.set_use_underline(true);
  page.retry.get_style_context()->add_class(theme_class::filledButton);
  page.retry.set_halign(Gtk::ALIGN_CENTER);
  // The container is captured by reference and must outlive the page.
  page.retry.signal_clicked().connect([&container] {
    runGuarded("Leaderboard retry", [&] { invalidateLeaderboardCache(container); });
  });
  page.errorBox.pack_start(page.errorTitle, Gtk::PACK_SHRINK, 0);
  page.errorBox.pack_start(page.errorText, Gtk::PACK_SHRINK, 0);
  page.errorBox.pack_start(page.retry, Gtk::PACK_SHRINK, 0);
  page.stack.add(page.errorBox, "error");

  page.emptyText.set_line_wrap(true);
  page.emptyText.set_justify(Gtk::JUSTIFY_CENTER);
  page.emptyText.set_halign(Gtk::ALIGN_CENTER);
  page.emptyText.set_valign(Gtk::ALIGN_CENTER);
  page.emptyText.set_margin_start(24);
  page.emptyText.set_margin_end(24);
  page.emptyText.get_style_context()->add_class(theme_class::hint);
  page.stack.add(page.emptyText, "empty");

  // The content child starts as an empty scroller; fillContent puts a list into it each time a
  // page's content is drawn.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  page.stack.add(*scroller, "content");
}

// The content list of a page, made again from its model.
void fillContent(LeaderboardPage& page, const std::shared_ptr<const AppLocalizations>& strings,
                 std::string_view kind, const std::string& myUserId) {
  // The child is found by the name buildPage gave it, and the cast assumes it is still that
  // scroller.
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(page.stack.get_child_by_name("content"));
  // The old list and its viewport are managed: taking them out destroys them.
  if (scroller->get_child()) scroller->remove();
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  list->set_margin_start(16);
  list->set_margin_end(16);
  list->set_margin_top(12);
  list->set_margin_bottom(16);
  for (const auto& row : page.model.rows) {
    // The own row is found by comparing with the user id the snapshot was fetched for.
    auto tile = makeLeaderboardTile(*strings, row, row.userId == myUserId, kind != "day");
    list->pack_start(*Gtk::manage(tile.release()), Gtk::PACK_SHRINK, 0);
  }
  auto gap = [](Gtk::Box& box, bool after) {
    // With the list's spacing of 6, this makes a visible gap of 24 above a section. The chart gets
    // the gap only when rows sit above it; the country card always gets it.
    if (after) box.set_margin_top(24 - 6);
  };
  if (!page.model.points.empty()) {
    auto chart = makeLeaderboardDistribution(strings, page.model.points, page.model.meta,
                                             leaderboardWindowLabel(*strings, kind));
    gap(*chart, !page.model.rows.empty());
    list->pack_start(*Gtk::manage(chart.release()), Gtk::PACK_SHRINK, 0);
  }
  if (!page.model.countries.empty()) {
    auto card = makeLeaderboardCountryCard(*strings, page.model.countries);
    gap(*card, true);
    list->pack_start(*Gtk::manage(card.release()), Gtk::PACK_SHRINK, 0);
  }
  scroller->add(*list);
  scroller->show_all();
  page.content = list;
}

// The data's age, from the program's clock at the moment the board is drawn or shown again.
void renderSubtitle(LeaderboardView::Parts& parts) {
  // Without a value, the subtitle shows no age.
  const auto& value = parts.container->read(leaderboardProvider);
  std::optional<Instant> fetchedAt;
  if (value.value()) fetchedAt = value.value()->fetchedAt;
  parts.subtitle.set_text(leaderboardSubtitle(*parts.strings, fetchedAt, parts.clock->now()));
}

void render(LeaderboardView::Parts& parts) {
  const auto& strings = parts.strings;
  const auto& value = parts.container->read(leaderboardProvider);
  // While loading, the snapshot can still hold the earlier result, which leaderboardPageModel uses
  // to keep pages.
  LeaderboardState state{value.isLoading(), value.value(), value.error()};
  const auto words = leaderboardWords(*strings);

  renderSubtitle(parts);
  parts.refresh.set_tooltip_text(strings->leaderboardRefreshHint());
  parts.refresh.get_accessible()->set_name(strings->leaderboardRefreshHint());
  // The button is inert while a load runs, and its icon is replaced by a spinner until the load
  // ends.
  parts.refresh.set_sensitive(!state.loading);
  if (state.loading) {
    parts.refresh.set_image(parts.refreshSpinner);
    parts.refreshSpinner.setSpinning(true);
  } else {
    parts.refreshSpinner.setSpinning(false);
    parts.refresh.set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  }
  parts.refresh.set_always_show_image(true);

  const std::string myUserId = state.snapshot ? state.snapshot->userId : std::string();
  // kLeaderboardWindowKinds[i] needs pages to have no more entries than the five kinds.
  for (size_t i = 0; i < parts.pages.size(); ++i) {
    const std::string_view kind = kLeaderboardWindowKinds[i];
    parts.tabLabels[i].set_text(leaderboardWindowLabel(*strings, kind));
    auto& page = *parts.pages[i];
    page.errorTitle.set_text(words.failedToLoad);
    page.retry.set_label(words.retry);
    page.emptyText.set_text(words.empty);
    // This is taken before the model is replaced. A page that already showed something keeps its
    // old list through the reload, and the end of the load rebuilds it.
    const bool keep = state.loading && page.model.kind != LeaderboardBodyKind::spinner;
    // The current model is passed as previous, so a reload can return it unchanged.
    page.model = leaderboardPageModel(state, kind, &page.model);
    page.errorText.set_text(page.model.errorText);
    if (page.model.kind == LeaderboardBodyKind::content && !keep) fillContent(page, strings, kind, myUserId);
    page.spinner.setSpinning(page.model.kind == LeaderboardBodyKind::spinner);
    page.stack.set_visible_child(pageName(page.model.kind));
  }
}

}  // namespace

LeaderboardView::LeaderboardView(ScreenContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), _parts(std::make_unique<Parts>()) {
  auto& parts = *_parts;
  parts.container = &context.container();
  // The strings are later replaced by stringsWatch, while the clock is read only once.
  parts.strings = parts.container->read(stringsProvider);
  parts.clock = parts.container->read(clockProvider);

  parts.subtitle.set_xalign(0);
  parts.subtitle.set_hexpand(true);
  parts.subtitle.set_ellipsize(Pango::ELLIPSIZE_END);
  parts.subtitle.get_style_context()->add_class(textStyleClass(TextStyleRole::bodySmall));
  parts.header.set_margin_start(16);
  parts.header.set_margin_end(8);
  parts.header.set_margin_top(4);
  parts.refreshSpinner.set_size_request(18, 18);
  parts.refresh.set_relief(Gtk::RELIEF_NONE);
  parts.refresh.get_style_context()->add_class(theme_class::iconButton);
  parts.refresh.signal_clicked().connect([this] {
    runGuarded("Leaderboard refresh", [&] { invalidateLeaderboardCache(*_parts->container); });
  });
  parts.header.pack_start(parts.subtitle, Gtk::PACK_EXPAND_WIDGET, 0);
  parts.header.pack_start(parts.refresh, Gtk::PACK_SHRINK, 0);
  pack_start(parts.header, Gtk::PACK_SHRINK, 0);

  parts.tabs.set_scrollable(true);
  parts.tabs.get_style_context()->add_class(theme_class::tabBar);
  for (size_t i = 0; i < parts.pages.size(); ++i) {
    parts.pages[i] = std::make_unique<LeaderboardPage>();
    buildPage(*parts.pages[i], *parts.container);
    parts.tabs.append_page(parts.pages[i]->stack, parts.tabLabels[i]);
  }
  // The view starts on the first window, day.
  parts.tabs.set_current_page(0);
  pack_start(parts.tabs, Gtk::PACK_EXPAND_WIDGET, 0);
  show_all();

  // The view is kept while the warehouse shows instead, or another tab: each time it comes
  // back the age is counted again, and it starts on the first window.
  parts.shown = signal_map().connect([this] { runGuarded("Leaderboard shown", [&] { renderSubtitle(*_parts); }); });
  parts.leftScreen = signal_unmap().connect([this] { _parts->tabs.set_current_page(0); });

  // A locale change re-renders every label, tab title and content list in the new language.
  parts.stringsWatch = parts.container->watch(stringsProvider, [this](const auto& strings) {
    runGuarded("Leaderboard strings", [&] {
      _parts->strings = strings;
      render(*_parts);
    });
  });
  // Every state of the provider, whether loading, value or error, redraws all tabs.
  parts.boardWatch = parts.container->watch(leaderboardProvider, [this](const auto&) {
    runGuarded("Leaderboard", [&] { render(*_parts); });
  });
}

LeaderboardView::~LeaderboardView() {
  // The widget itself goes after its parts: its last unmap must not reach them.
  _parts->shown.disconnect();
  _parts->leftScreen.disconnect();
  // The watches are ended too, so a provider change during teardown cannot call render on parts
  // that are going away.
  _parts->boardWatch.reset();
  _parts->stringsWatch.reset();
}

}  // namespace kelvara
