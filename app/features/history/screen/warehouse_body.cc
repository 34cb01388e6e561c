/*
 * Builds the warehouse body's widgets from a WarehouseViewModel. show() records the model,
 * discards the previous children and then, by model.body, packs a centred spinner, a centred grain
 * picker, a centred no-records label, or a scrolled list filled by the _add helpers. Clicks reach
 * the WarehouseBodyActions members through runGuarded, and each call first checks that the action
 * is set. The ChartBlock is held by a unique_ptr and reused from one show to the next, so it is
 * detached before the managed children are discarded. When the same body kind is drawn again, the
 * list's scroll offset is put back from an idle callback.
 */
#include "app/features/history/screen/warehouse_body.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/core/painted_icon.h"
#include "app/core/theme_css.h"
#include "app/core/ui/on_screen_spinner.h"
#include "app/features/history/charts/rank_tile.h"
#include "app/features/history/charts/tag_bar_chart.h"
#include "app/features/history/screen/chart_block.h"
#include "app/features/history/screen/warehouse_style.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {
namespace {

// Side margins of the list column and the grain picker, and the list's bottom margin.
constexpr int kPadding = 16;

// Because set_pixel_size takes precedence over the named icon size, `size` is the drawn size in
// pixels.
Gtk::Image& makeIcon(const char* name, int size, std::initializer_list<const char*> classes = {}) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  addClasses(*image, classes);
  return *image;
}

// A section heading: left aligned, wrapping, with 12 px above it to part it from the section
// before.
Gtk::Label& sectionTitle(const std::string& text) {
  Gtk::Label& label = makeLabel(text, {textStyleClass(TextStyleRole::titleSmall), warehouse_class::bold});
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_margin_top(12);
  return label;
}

// A button that runs `action` guarded: no exception leaves a GTK callback.
void onClick(Gtk::Button& button, std::function<void()> action, const char* what) {
  // The lambda owns the moved action, so a caller may pass an empty function and the click does
  // nothing. Only the `what` pointer is kept, so it must outlive the button; every caller here
  // passes a literal.
  button.signal_clicked().connect([action = std::move(action), what] {
    if (action) runGuarded(what, action);
  });
}

}  // namespace

WarehouseBody::WarehouseBody(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme,
                             WarehouseBodyActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), _strings(std::move(strings)), _theme(theme), _actions(std::move(actions)) {
  set_name("warehouse-body");
  set_vexpand(true);
}

// _chart is destroyed with the members, before the Gtk::Box base tears down its children, so it is
// taken out of its parent column first.
WarehouseBody::~WarehouseBody() {
  // The managed children go with the box; the chart block is ours.
  if (_chart && _chart->get_parent()) _chart->get_parent()->remove(*_chart);
}

// Only the chart block takes the new strings at once; every other widget picks them up on the next
// show, which rebuilds them.
void WarehouseBody::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  _strings = std::move(strings);
  if (_chart) _chart->setStrings(_strings);
}

// As with strings, the other widgets take the new theme only on the next show.
void WarehouseBody::setTheme(const AppTheme& theme) {
  _theme = theme;
  if (_chart) _chart->setTheme(theme);
}

// discardChildren deletes whatever is still inside the list, so the chart must be out of its
// column before that call. _list is reset because the scrolled window is among the discarded
// children.
void WarehouseBody::_clear() {
  // The chart block is ours, not the list's: take it out before the list goes.
  if (_chart && _chart->get_parent()) _chart->get_parent()->remove(*_chart);
  discardChildren(*this);
  _list = nullptr;
}

// Centring plus vertical expansion puts a lone widget in the middle of the body's whole height.
void WarehouseBody::_showCentred(Gtk::Widget& widget) {
  widget.set_halign(Gtk::ALIGN_CENTER);
  widget.set_valign(Gtk::ALIGN_CENTER);
  widget.set_vexpand(true);
  pack_start(widget, Gtk::PACK_EXPAND_WIDGET);
}

// The list scrolls only vertically. _list is stored so that show() can read and restore its
// offset, and the returned column is where every section is packed.
Gtk::Box& WarehouseBody::_startList() {
  _list = Gtk::make_managed<Gtk::ScrolledWindow>();
  _list->set_name("warehouse-list");
  _list->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _list->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  column->set_margin_start(kPadding);
  column->set_margin_end(kPadding);
  column->set_margin_top(8);
  column->set_margin_bottom(kPadding);
  _list->add(*column);
  pack_start(*_list, Gtk::PACK_EXPAND_WIDGET);
  return *column;
}

void WarehouseBody::show(const WarehouseViewModel& model) {
  // The same view drawn again (a bucket tap, new texts) keeps its scroll position.
  const double keptOffset = _list && model.body == _shown.body ? _list->get_vadjustment()->get_value() : 0;
  _shown = model;
  _clear();
  switch (model.body) {
    // The spinner is centred on its own, so _list stays null and no scroll offset is restored.
    case WarehouseBodyKind::loading: {
      auto* spinner = Gtk::make_managed<OnScreenSpinner>();
      spinner->set_name("warehouse-progress");
      spinner->set_size_request(32, 32);
      spinner->setSpinning(true);
      _showCentred(*spinner);
      break;
    }
    case WarehouseBodyKind::grainPicker:
      _addGrainPicker();
      break;
    case WarehouseBodyKind::today: {
      Gtk::Box& list = _startList();
      _addTodayHeader(list, model);
      // The separator and the week title are added only together with a chart. A missing weekTitle
      // gives an empty heading.
      if (model.chart) {
        list.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
        list.pack_start(sectionTitle(model.weekTitle.value_or("")), Gtk::PACK_SHRINK);
        _addChart(list, *model.chart);
      }
      _addRankings(list, model);
      break;
    }
    case WarehouseBodyKind::allTime:
    case WarehouseBodyKind::period: {
      // The label replaces the list, so _list stays null and the kept offset is dropped.
      if (model.noRecords) {
        Gtk::Label& empty = makeLabel(_strings->noRecords(), {theme_class::hint});
        empty.set_name("warehouse-no-records");
        _showCentred(empty);
        break;
      }
      Gtk::Box& list = _startList();
      // The all-time form shows totals and never a chart, even when model.chart is set.
      if (model.body == WarehouseBodyKind::allTime) {
        _addTotals(list, model);
      } else if (model.chart) {
        _addChart(list, *model.chart);
      }
      _addRankings(list, model);
      break;
    }
  }
  // Newly made GTK 3 widgets are hidden until shown, so this reveals everything built above.
  show_all();
  // An offset of 0 is the top, which a new list already has. The restore runs at idle, after the
  // new list has been laid out. The weak pointer expires once the body is destroyed, because
  // _alive has no other owner, and `_list == list` drops the restore if a later show has replaced
  // the list in the meantime.
  if (_list && keptOffset > 0) {
    postToMainLoop(
        [list = _list, keptOffset, alive = std::weak_ptr<bool>(_alive), this] {
          if (alive.lock() && _list == list) list->get_vadjustment()->set_value(keptOffset);
        },
        PostPriority::idle, "warehouse scroll offset");
  }
}

void WarehouseBody::_addGrainPicker() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_name("warehouse-grain-picker");
  column->set_size_request(320, -1);  // within the 360 at most the picker may take
  column->set_margin_start(kPadding);
  column->set_margin_end(kPadding);
  Gtk::Label& prompt = makeLabel(_strings->customGrainPickPrompt(), {theme_class::hint});
  prompt.set_justify(Gtk::JUSTIFY_CENTER);
  prompt.set_line_wrap(true);
  prompt.set_max_width_chars(36);
  column->pack_start(prompt, Gtk::PACK_SHRINK);
  // One card per grain. The strings are copied into the array, which lives only for this call.
  struct Card {
    CustomGrain grain;
    const char* name;
    const char* icon;
    std::string title, hint;
  };
  const Card cards[] = {
      {CustomGrain::day, "grain-day", "x-office-calendar-symbolic", _strings->customGrainDay(), _strings->customGrainDayHint()},
      {CustomGrain::month, "grain-month", "view-grid-symbolic", _strings->customGrainMonth(), _strings->customGrainMonthHint()},
      {CustomGrain::year, "grain-year", "text-x-generic-symbolic", _strings->customGrainYear(), _strings->customGrainYearHint()},
  };
  // Each card is a button holding an icon, a title over a wrapping hint, and a trailing chevron.
  // Its accessible name joins the title and hint, so both are read out for the one button.
  for (const Card& card : cards) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    addClasses(*button, {warehouse_class::grainCard});
    button->set_name(card.name);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->pack_start(makeIcon(card.icon, 24, {warehouse_class::accentIcon}), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    Gtk::Label& title = makeLabel(card.title, {warehouse_class::semiBold});
    title.set_xalign(0);
    Gtk::Label& hint = makeLabel(card.hint, {theme_class::hint, textStyleClass(TextStyleRole::bodySmall)});
    hint.set_xalign(0);
    hint.set_line_wrap(true);
    texts->pack_start(title, Gtk::PACK_SHRINK);
    texts->pack_start(hint, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(makeIcon("go-next-symbolic", 16, {theme_class::hint}), Gtk::PACK_SHRINK);
    button->add(*row);
    button->get_accessible()->set_name(card.title + ", " + card.hint);
    // The grain is copied out because `cards` is gone once this method returns, while the click
    // handler lives on.
    const CustomGrain grain = card.grain;
    onClick(*button, [this, grain] { if (_actions.pickGrain) _actions.pickGrain(grain); }, "grain pick");
    column->pack_start(*button, Gtk::PACK_SHRINK);
  }
  _showCentred(*column);
}

// The whole header, title and summary, is one button that reports openToday.
void WarehouseBody::_addTodayHeader(Gtk::Box& list, const WarehouseViewModel& model) {
  auto* header = Gtk::make_managed<Gtk::Button>();
  header->set_name("warehouse-today-header");
  addClasses(*header, {warehouse_class::todayHeader});
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  Gtk::Label& title = makeLabel(model.headerTitle, {textStyleClass(TextStyleRole::titleMedium), warehouse_class::bold});
  title.set_xalign(0);
  Gtk::Label& summary = makeLabel(model.headerSummary, {theme_class::hint});
  summary.set_name("warehouse-today-summary");
  summary.set_xalign(0);
  summary.set_line_wrap(true);
  texts->pack_start(title, Gtk::PACK_SHRINK);
  texts->pack_start(summary, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(makeIcon("go-next-symbolic", 16, {theme_class::hint}), Gtk::PACK_SHRINK);
  header->add(*row);
  onClick(*header, [this] { if (_actions.openToday) _actions.openToday(); }, "today details");
  list.pack_start(*header, Gtk::PACK_SHRINK);
}

// The block is made on first use and then kept; each show hands it the new chart and a fresh tap
// callback. The callback captures `this`, which is safe to use because the body owns the block.
void WarehouseBody::_addChart(Gtk::Box& list, const WarehouseChart& chart) {
  if (!_chart) _chart = std::make_unique<ChartBlock>(_strings, _theme);
  _chart->setChart(chart, [this](int index) {
    if (_actions.bucketTap) runGuarded("bucket tap", [&] { _actions.bucketTap(index); });
  });
  list.pack_start(*_chart, Gtk::PACK_SHRINK);
}

// Two equal-width tiles in a homogeneous row. An absent count shows as 0.
void WarehouseBody::_addTotals(Gtk::Box& list, const WarehouseViewModel& model) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  row->set_name("warehouse-totals");
  row->set_homogeneous(true);
  row->set_margin_top(12);
  // The lambda captures `row` by reference and is used only within this call.
  const auto tile = [&](Gtk::Widget& icon, int count, const std::string& label) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    icon.set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(icon, Gtk::PACK_SHRINK);
    column->pack_start(makeLabel(std::to_string(count), {warehouse_class::total}), Gtk::PACK_SHRINK);
    column->pack_start(makeLabel(label, {theme_class::hint}), Gtk::PACK_SHRINK);
    row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  };
  tile(*Gtk::make_managed<TomatoIcon>(32), model.totalPomodoros.value_or(0), _strings->allTimeTotalPomodoros());
  tile(*Gtk::make_managed<PotatoIcon>(32), model.totalTodos.value_or(0), _strings->allTimeTotalTasks());
  list.pack_start(*row, Gtk::PACK_SHRINK);
}

// The tag chart needs tagTitle. Everything after it needs rankingTitle, so without a ranking title
// neither the rows nor the detail button appear, even if detailButton is set.
void WarehouseBody::_addRankings(Gtk::Box& list, const WarehouseViewModel& model) {
  if (model.tagTitle) {
    list.pack_start(sectionTitle(*model.tagTitle), Gtk::PACK_SHRINK);
    auto* chart = Gtk::make_managed<TagBarChart>(_strings, _theme);
    chart->set_name("warehouse-tag-chart");
    chart->setSlices(model.tagSlices);
    list.pack_start(*chart, Gtk::PACK_SHRINK);
  }
  if (!model.rankingTitle) return;
  list.pack_start(sectionTitle(*model.rankingTitle), Gtk::PACK_SHRINK);
  // The empty-ranking note sits under the heading; the loop below then adds nothing, because the
  // model sets this flag only when rankRows is empty.
  if (model.noRankingRecords) {
    Gtk::Label& empty = makeLabel(_strings->noPotatoRankingRecords(), {theme_class::hint, warehouse_class::small});
    empty.set_xalign(0);
    list.pack_start(empty, Gtk::PACK_SHRINK);
  }
  for (const RankRow& row : model.rankRows) {
    // Each tile gets the current _clock, which is why setClock takes effect only on the next show.
    list.pack_start(*Gtk::make_managed<RankTile>(_strings, _clock, _theme, row), Gtk::PACK_SHRINK);
  }
  if (!model.detailButton) return;
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("warehouse-detail-button");
  addClasses(*button, {theme_class::textButton});
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  content->pack_start(makeIcon("view-list-symbolic", 16), Gtk::PACK_SHRINK);
  content->pack_start(makeLabel(_strings->viewDetailedRecords()), Gtk::PACK_SHRINK);
  button->add(*content);
  button->set_halign(Gtk::ALIGN_CENTER);
  button->set_margin_top(12);
  onClick(*button, [this] { if (_actions.openPeriod) _actions.openPeriod(); }, "period details");
  list.pack_start(*button, Gtk::PACK_SHRINK);
}

}  // namespace kelvara
