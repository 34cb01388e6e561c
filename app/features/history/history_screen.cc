/*
 * Builds the warehouse tab and keeps it in step with HistoryState. The constructor lays out the
 * top pills, the mode tabs, the custom range bar and the body, then watches strings, clock style,
 * sign-in, theme and the state's own changes; every one of these ends in _scheduleRender, which
 * folds any number of requests into one idle-priority _render. _render copies the state onto the
 * widgets with _syncingTabs set, so its own set_active calls are not read as user choices. The
 * detail sheet and the record edits are coroutines that keep a copy of the shared _alive flag, so
 * work that finishes after the screen is destroyed either stops or throws instead of touching it.
 */
#include "app/features/history/history_screen.h"

#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/core/demo_mode.h"
#include "app/core/theme_css.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/sheet_host.h"
#include "app/data/repositories/repository_providers.h"
#include "app/features/history/leaderboard/leaderboard_view.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/sync/auth_providers.h"
#include "app/features/history/detail/detail_sheet.h"
#include "app/features/history/detail/pomodoro_detail.h"
#include "app/features/timer/timer_engine.h"
#include "app/features/timer/timer_providers.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/core/history_state.h"
#include "app/features/history/screen/range_pickers.h"
#include "app/features/history/screen/warehouse_body.h"
#include "app/features/history/screen/warehouse_style.h"
#include "app/features/history/screen/warehouse_view_model.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

// Gives the tab label for each mode. The English text also forms the tab's widget name, and the
// empty string is returned only for a value outside the enum.
const char* modeLabel(RangeMode mode, bool zh) {
  switch (mode) {
    case RangeMode::day: return zh ? "日" : "Day";
    case RangeMode::week: return zh ? "周" : "Week";
    case RangeMode::month: return zh ? "月" : "Month";
    case RangeMode::year: return zh ? "年" : "Year";
    case RangeMode::all: return zh ? "全部" : "All time";
    case RangeMode::custom: return zh ? "自定义" : "Custom";
  }
  return "";
}

}  // namespace

// Delegates, using kDemoSeed() as the demo flag.
HistoryScreen::HistoryScreen(ScreenContext& context) : HistoryScreen(context, kDemoSeed()) {}

HistoryScreen::HistoryScreen(ScreenContext& context, bool demoMode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      _context(context),
      _clock(context.container().read(clockProvider)),
      _strings(context.container().read(stringsProvider)),
      _theme(buildAppTheme(Brightness::light)) {
  set_name("history-screen");
  // One provider per screen, added for the whole screen one step above application priority and
  // removed in the destructor.
  _css = makeWarehouseCss();
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), _css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  ProviderContainer& container = context.container();
  // The state is handed a factory for its reads, not the reads themselves. The factory captures
  // the container by reference, so the container must stay valid for as long as the state can call
  // it.
  _state = std::make_unique<HistoryState>(
      *_clock, [&container] { return historyReadsFrom(container); }, demoMode);

  // The tabs are built without text; _applyTexts further down sets every label.
  _buildTopTabs();
  _buildModeTabs();
  _buildRangeBar();
  WarehouseBodyActions actions;
  actions.pickGrain = [this](CustomGrain grain) { detach(pickCustomRange(grain), "custom range pick"); };
  actions.bucketTap = [this](int index) { _state->onBucketTap(index); };
  // Today is the local date of the clock's current instant. Each action starts a detached
  // coroutine with a label.
  actions.openToday = [this] { detach(showDayDetail(localDateOf(_clock->now())), "day details"); };
  actions.openPeriod = [this] { detach(showRangeDetail(), "range details"); };
  _body = std::make_unique<WarehouseBody>(_strings, _theme, std::move(actions));
  _warehouse.pack_start(_modeScroller, Gtk::PACK_SHRINK);
  _warehouse.pack_start(_rangeBar, Gtk::PACK_SHRINK);
  _warehouse.pack_start(*_body, Gtk::PACK_EXPAND_WIDGET);
  _leaderboard.set_name("leaderboard-page");
  pack_start(_topTabs, Gtk::PACK_SHRINK);
  pack_start(_warehouse, Gtk::PACK_EXPAND_WIDGET);
  pack_start(_leaderboard, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  // The watch subscriptions are stored so the destructor can drop them; each handler runs under
  // runGuarded with its own label.
  _stringsWatch = container.watch(stringsProvider, [this](const std::shared_ptr<const AppLocalizations>& strings) {
    runGuarded("warehouse strings", [&] { _setStrings(strings); });
  });
  _clockWatch = container.watch(clockStyleProvider, [this](const ClockStyle& clock) {
    runGuarded("warehouse clock", [&] {
      _body->setClock(clock);
      _scheduleRender();
    });
  });
  _authWatch = container.watch(authStateProvider, [this](const AsyncValue<AuthStateSnapshot>& auth) {
    runGuarded("warehouse account", [&] {
      // A loading or failed auth value counts as signed out, just like a value without a user.
      const bool signedIn = auth.value() && auth.value()->user.has_value();
      // An unchanged sign-in state skips the redraw.
      if (signedIn == _signedIn) return;
      _signedIn = signedIn;
      _scheduleRender();
    });
  });
  signal_style_updated().connect([this] {
    runGuarded("warehouse theme", [&] {
      AppTheme theme = themeOfWidget(*this);
      // A style update that resolves to the same theme changes nothing, so no render is queued.
      if (theme == _theme) return;
      _theme = std::move(theme);
      _body->setTheme(_theme);
      _scheduleRender();
    });
  });
  // The listener is attached before start() below, so changes the state emits while starting still
  // reach _scheduleRender.
  _stateChanges = _state->changes().listen([this] { _scheduleRender(); });
  _applyTexts();
  _render();  // the first frame shows the progress indicator
  _state->start();
}

HistoryScreen::~HistoryScreen() {
  *_alive = false;
  // Dropping the subscriptions here, after the flag is cleared and before any member is destroyed,
  // keeps watch callbacks from reaching a half-destroyed screen.
  _stateChanges = {};
  _authWatch = {};
  _stringsWatch = {};
  _clockWatch = {};
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), _css);
}

void HistoryScreen::_buildTopTabs() {
  _topTabs.set_name("warehouse-top-tabs");
  _topTabs.set_margin_start(16);
  _topTabs.set_margin_end(16);
  _topTabs.set_margin_top(12);
  _topTabs.set_margin_bottom(4);
  _warehousePill.set_name("pill-warehouse");
  _leaderboardPill.set_name("pill-leaderboard");
  for (auto* pill : {&_warehousePill, &_leaderboardPill}) {
    addClasses(*pill, {warehouse_class::pill});
    _topTabs.pack_start(*pill, Gtk::PACK_SHRINK);
  }
  // These are plain toggle buttons, so either direction of a toggle selects this pill's tab. The
  // render that follows makes the pills match the state again, so clicking the active pill leaves
  // it active. The render is queued outside runGuarded, so it runs even when the selection throws.
  _warehousePill.signal_toggled().connect([this] {
    if (_syncingTabs) return;
    runGuarded("top tab", [&] { _state->selectTopTab(TopTab::warehouse); });
    _scheduleRender();
  });
  _leaderboardPill.signal_toggled().connect([this] {
    if (_syncingTabs) return;
    runGuarded("top tab", [&] { _state->selectTopTab(TopTab::leaderboard); });
    _scheduleRender();
  });
}

void HistoryScreen::_buildModeTabs() {
  _modeScroller.set_name("warehouse-mode-tabs");
  _modeScroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  // A window too narrow for every mode shows a scroll bar under them, not a tab cut at the edge.
  _modeScroller.set_overlay_scrolling(false);
  _modeScroller.set_propagate_natural_height(true);
  _modeRow.set_halign(Gtk::ALIGN_START);
  _modeRow.set_margin_start(8);
  // Tab i stands for kRangeModes[i], but modeTab() indexes by the enum value. kRangeModes must
  // therefore list the modes in enum order.
  Gtk::RadioButton::Group group = _modeTabs[0].get_group();
  for (size_t i = 0; i < kRangeModes.size(); ++i) {
    Gtk::RadioButton& tab = _modeTabs[i];
    if (i > 0) tab.set_group(group);
    tab.set_mode(false);  // drawn as a tab, not as a radio indicator
    tab.set_name(std::string("mode-tab-") + modeLabel(kRangeModes[i], false));
    addClasses(tab, {warehouse_class::modeTab});
    const RangeMode mode = kRangeModes[i];
    // toggled fires for the tab losing the selection as well; only the tab that becomes active
    // selects its mode. The tab is captured by reference, which stays valid because the array
    // lives as long as the screen.
    tab.signal_toggled().connect([this, &tab, mode] {
      if (_syncingTabs || !tab.get_active()) return;
      runGuarded("mode tab", [&] { _state->selectMode(mode); });
    });
    _modeRow.pack_start(tab, Gtk::PACK_SHRINK);
  }
  _modeScroller.add(_modeRow);
}

void HistoryScreen::_buildRangeBar() {
  _rangeBar.set_name("warehouse-range-bar");
  _rangeBar.set_margin_start(16);
  _rangeBar.set_margin_end(8);
  _rangeBar.set_margin_top(6);
  addClasses(_rangeChip, {warehouse_class::rangeChip, textStyleClass(TextStyleRole::labelMedium)});
  _rangeText.set_name("warehouse-range-text");
  _rangeText.set_ellipsize(Pango::ELLIPSIZE_END);
  _rangeText.set_single_line_mode(true);
  _rangeText.set_xalign(0);
  _rangeText.get_style_context()->add_class(theme_class::hint);
  _pickButton.set_name("warehouse-range-pick");
  addClasses(_pickButton, {theme_class::textButton});
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
  content->pack_start(*icon, Gtk::PACK_SHRINK);
  content->pack_start(_pickLabel, Gtk::PACK_SHRINK);
  _pickButton.add(*content);
  // Clears the custom range in the state; the redraw comes from the state's change stream.
  _pickButton.signal_clicked().connect([this] { runGuarded("range re-pick", [&] { _state->clearCustomRange(); }); });
  _rangeBar.pack_start(_rangeChip, Gtk::PACK_SHRINK);
  _rangeBar.pack_start(_rangeText, Gtk::PACK_EXPAND_WIDGET);
  _rangeBar.pack_start(_pickButton, Gtk::PACK_SHRINK);
  // This runs before the constructor's show_all, so no_show_all keeps the bar hidden. Its children
  // are shown here so a later set_visible(true) in _render displays them filled.
  _rangeBar.set_no_show_all(true);
  for (Gtk::Widget* child : _rangeBar.get_children()) child->show_all();
}

void HistoryScreen::_setStrings(std::shared_ptr<const AppLocalizations> strings) {
  // A null pointer or the same strings object is ignored.
  if (!strings || strings == _strings) return;
  _strings = std::move(strings);
  _body->setStrings(_strings);
  _applyTexts();
  _scheduleRender();
}

void HistoryScreen::_applyTexts() {
  // The mode labels come from this file in two languages, not from the strings object.
  const bool zh = isChineseStrings(*_strings);
  _warehousePill.set_label(_strings->myWarehouse());
  _leaderboardPill.set_label(_strings->leaderboardTabTitle());
  for (size_t i = 0; i < kRangeModes.size(); ++i) _modeTabs[i].set_label(modeLabel(kRangeModes[i], zh));
  _pickLabel.set_text(_strings->customRangePickAction());
}

Task<void> HistoryScreen::pickCustomRange(CustomGrain grain) {
  // The coroutine holds its own copy of the flag, so it can read the flag after the screen is
  // gone.
  const std::shared_ptr<bool> alive = _alive;
  const Instant now = _clock->now();
  std::optional<CustomRange> range;
  if (grain == CustomGrain::day) {
    range = co_await pickDayRange(_context.dialogs(), _strings, now);
  } else {
    range = co_await pickYearMonthRange(_context.dialogs(), _strings, grain, now);
  }
  // If the screen is gone or the picker was cancelled, nothing is loaded.
  if (!*alive || !range) co_return;
  co_await _state->pickCustomRange(std::move(*range));
}

Task<void> HistoryScreen::showRangeDetail() {
  co_await showHistoryDetail(rangeDetailRecords(*_state, *_strings));
}

Task<void> HistoryScreen::showDayDetail(std::chrono::year_month_day day) {
  co_await showHistoryDetail(dayDetailRecords(*_state, *_strings, day));
}

namespace {

// Holds the sheet until it closes.
Task<void> presentSheet(SheetHost& sheets, std::unique_ptr<HistoryDetailSheet> sheet, ModalResult<bool> result,
                        std::function<void()> onClosed) {
  SheetOptions options;
  options.name = "history-detail-layer";
  co_await sheets.present(*sheet, result, options);
  // The coroutine frame owns the sheet and frees it once present completes, before the close
  // callback runs.
  sheet.reset();
  if (onClosed) onClosed();
}

// A warehouse that went away ends the edit as a failure.
void requireAlive(const std::shared_ptr<bool>& alive) {
  // Thrown as a failure to whoever awaits the edit.
  if (!*alive) throw std::runtime_error("the warehouse has been closed");
}

}  // namespace

Task<void> HistoryScreen::showHistoryDetail(DetailRecords records) {
  const std::shared_ptr<bool> alive = _alive;
  // The lookup is started before it is awaited, from the reads current at call time.
  auto lookingUp = lookUpDetail(historyReadsFrom(_context.container()), records.sessions, records.todos);
  DetailLookups lookups = co_await std::move(lookingUp);
  // Gives up if the screen was destroyed, is no longer mapped, or already shows a sheet, so at
  // most one sheet is open. A second request made while this one looks up is dropped.
  if (!*alive || !get_mapped() || _openSheet) co_return;
  // Plain lambdas handing back the member coroutines (no coroutine lambdas with parameters).
  DetailSheetActions actions;
  // Each action checks the flag first: once the screen is gone the action throws before it calls a
  // member, and the sheet receives a failure.
  actions.editNote = [this, alive](PomodoroSession session) {
    requireAlive(alive);
    return editNote(std::move(session));
  };
  actions.deleteSessions = [this, alive](std::vector<std::string> ids) {
    requireAlive(alive);
    return deleteSessionIds(std::move(ids));
  };
  actions.deleteTodos = [this, alive](std::vector<std::string> ids) {
    requireAlive(alive);
    return deleteTaskIds(std::move(ids));
  };
  actions.uncompleteTodos = [this, alive](std::vector<std::string> ids) {
    requireAlive(alive);
    return uncompleteTaskIds(std::move(ids));
  };
  actions.uncompleteTodo = [this, alive](std::string id) {
    requireAlive(alive);
    return uncompleteTask(std::move(id));
  };
  actions.confirm = [this, alive](std::string message, std::optional<std::string> label) {
    requireAlive(alive);
    return confirmDelete(std::move(message), std::move(label));
  };
  ModalResult<bool> result;
  auto sheet = std::make_unique<HistoryDetailSheet>(_context, _strings, std::move(records), std::move(lookups),
                                                    std::move(actions), result);
  // Set before presenting so openSheet() is valid at once. The sheet is detached, so this
  // coroutine finishes while the sheet is still up; the close callback clears the pointer only
  // while the screen lives.
  _openSheet = sheet.get();
  detach(presentSheet(_context.sheets(), std::move(sheet), result,
                      [this, alive] {
                        if (*alive) _openSheet = nullptr;
                      }),
         "history details");
}

Task<std::optional<std::string>> HistoryScreen::editNote(PomodoroSession session) {
  const std::shared_ptr<bool> alive = _alive;
  // The save closure captures the repository pointer and the id by value, so it does not depend on
  // the screen.
  auto sessions = _context.container().read(pomodoroRepoProvider);
  const std::string id = session.id;
  // Named first: temporaries in a co_await's arguments are destroyed twice by this compiler.
  std::function<Task<void>(std::string)> save = [sessions, id](std::string text) {
    return sessions->updateNote(id, std::move(text));
  };
  std::function<bool()> stillShown = [alive] { return *alive; };
  // The reload is skipped if the screen was closed while the dialog was open.
  std::function<void()> reload = [this, alive] {
    if (*alive) detach(_state->load(), "history load");
  };
  // A session without a note opens the editor empty.
  auto editing = editNoteInDialog(_context.dialogs(), _strings, session.note.value_or(""), std::move(save),
                                  std::move(stillShown), std::move(reload));
  co_return co_await std::move(editing);
}

Task<void> HistoryScreen::deleteSessionIds(std::vector<std::string> ids) {
  const std::shared_ptr<bool> alive = _alive;
  auto sessions = _context.container().read(pomodoroRepoProvider);
  // A shared owner of the timer keeps it valid across the awaits below.
  std::shared_ptr<TimerEngine> timer = _context.container().notifier(timerProvider).shared_from_this();
  co_await sessions->deleteMany(std::move(ids));
  // After the deletion, the timer's completed count is read again from the database.
  co_await timer->syncCompletedCountFromDb();
  // If the screen closed during the awaits, the records are already deleted and the task ends with
  // a throw instead of a reload.
  requireAlive(alive);
  co_await _state->load();
}

Task<void> HistoryScreen::deleteTaskIds(std::vector<std::string> ids) {
  const std::shared_ptr<bool> alive = _alive;
  auto todos = _context.container().read(taskRepoProvider);
  co_await todos->deleteMany(std::move(ids));
  requireAlive(alive);
  co_await _state->load();
}

Task<void> HistoryScreen::uncompleteTaskIds(std::vector<std::string> ids) {
  const std::shared_ptr<bool> alive = _alive;
  auto todos = _context.container().read(taskRepoProvider);
  for (const std::string& id : ids) co_await todos->uncomplete(id);  // one at a time, in order
  requireAlive(alive);
  co_await _state->load();
}

Task<void> HistoryScreen::uncompleteTask(std::string id) {
  std::vector<std::string> ids;
  ids.push_back(std::move(id));
  // Wraps the single id in a one-element list for uncompleteTaskIds.
  return uncompleteTaskIds(std::move(ids));
}

Task<bool> HistoryScreen::confirmDelete(std::string message, std::optional<std::string> confirmLabel) {
  const bool zh = isChineseStrings(*_strings);
  Prompt prompt;
  prompt.text = std::move(message);
  // Button 1 is the confirm button. Without a label it reads Delete in the error style; with a
  // label it shows that text filled.
  prompt.buttons = {{zh ? "取消" : "Cancel", PromptButtonStyle::text},
                    {confirmLabel.value_or(zh ? "删除" : "Delete"),
                     confirmLabel ? PromptButtonStyle::filled : PromptButtonStyle::error}};
  const std::optional<int> answer = co_await _context.prompter().ask(std::move(prompt));
  // A dismissal yields no answer and Cancel yields 0; both give false.
  co_return answer == 1;
}

void HistoryScreen::_scheduleRender() {
  // Any number of calls before the idle callback runs produce one render.
  if (_renderQueued) return;
  _renderQueued = true;
  postToMainLoop(
      [this, alive = std::weak_ptr<bool>(_alive)] {
        const auto flag = alive.lock();
        if (!flag || !*flag) return;
        // Cleared before _render, so a change requested during rendering queues one more pass.
        _renderQueued = false;
        _render();
      },
      PostPriority::idle, "warehouse render");
}

void HistoryScreen::_render() {
  // Signed out, the leaderboard is not offered: back to the warehouse.
  if (!_signedIn && _state->topTab() == TopTab::leaderboard) _state->selectTopTab(TopTab::warehouse);
  const bool leaderboard = _state->topTab() == TopTab::leaderboard;
  // The set_active calls below fire toggled handlers, and this flag makes those handlers return at
  // once.
  _syncingTabs = true;
  _topTabs.set_visible(_signedIn);
  _warehousePill.set_active(!leaderboard);
  _leaderboardPill.set_active(leaderboard);
  modeTab(_state->mode()).set_active(true);
  _syncingTabs = false;
  _warehouse.set_visible(!leaderboard);
  // The board is made when it is first shown: making it starts the fetch.
  if (leaderboard && !_leaderboardView) {
    _leaderboardView = Gtk::make_managed<LeaderboardView>(_context);
    _leaderboard.pack_start(*_leaderboardView, Gtk::PACK_EXPAND_WIDGET);
    _leaderboardView->show_all();
  }
  _leaderboard.set_visible(leaderboard);
  // The warehouse view model is built only while the warehouse is shown.
  if (leaderboard) return;

  // Rebuilt on each render with the current instant, so "now"-relative periods follow the clock.
  const WarehouseViewModel model = buildWarehouseViewModel(*_state, *_strings, _clock->now());
  _rangeBar.set_visible(model.rangeText.has_value());
  if (model.rangeText) {
    _rangeChip.set_text(model.rangeGrainTitle.value_or(""));
    _rangeText.set_text(*model.rangeText);
  }
  _body->show(model);
}

}  // namespace kelvara
