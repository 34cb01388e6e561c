#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/core/app_theme.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/features/history/core/history_periods.h"
#include "app/features/history/detail/detail_model.h"

namespace kelvara {

class AppLocalizations;
class Clock;
class HistoryDetailSheet;
class HistoryState;
class LeaderboardView;
class ScreenContext;
class WarehouseBody;

// The warehouse tab: the top pills while signed in, then the warehouse (mode tabs, the
// custom range bar, the body) or the leaderboard. Its state is made with the page and
// dropped with it, so every visit starts in the default mode and loads afresh.
class HistoryScreen final : public Gtk::Box {
 public:
  explicit HistoryScreen(ScreenContext& context);
  // `demoMode` starts in the week mode.
  HistoryScreen(ScreenContext& context, bool demoMode);
  ~HistoryScreen() override;

  HistoryState& state() { return *_state; }
  WarehouseBody& body() { return *_body; }
  bool signedIn() const { return _signedIn; }
  Gtk::RadioButton& modeTab(RangeMode mode) { return _modeTabs[static_cast<size_t>(mode)]; }
  Gtk::ToggleButton& warehousePill() { return _warehousePill; }
  Gtk::ToggleButton& leaderboardPill() { return _leaderboardPill; }
  Gtk::Box& rangeBar() { return _rangeBar; }
  Gtk::Label& rangeText() { return _rangeText; }
  Gtk::Button& rangePickButton() { return _pickButton; }

  // The custom grain was chosen: asks for a range of that grain and loads it; nothing
  // changes when the picker is cancelled.
  Task<void> pickCustomRange(CustomGrain grain);

  // The detail sheet of the locked bucket, else of the current period.
  Task<void> showRangeDetail();
  // The detail sheet of one local day; the lock plays no part.
  Task<void> showDayDetail(std::chrono::year_month_day day);
  // Looks up the sessions' todos and the parents, then shows the sheet while the warehouse is
  // still shown; done once it is up.
  Task<void> showHistoryDetail(DetailRecords records);
  // The sheet shown now, or null.
  HistoryDetailSheet* openSheet() const { return _openSheet; }

  // The record edits; each ends with a reload of the warehouse.
  Task<std::optional<std::string>> editNote(PomodoroSession session);
  Task<void> deleteSessionIds(std::vector<std::string> ids);
  Task<void> deleteTaskIds(std::vector<std::string> ids);
  Task<void> uncompleteTaskIds(std::vector<std::string> ids);
  Task<void> uncompleteTask(std::string id);
  // A yes/no card without title: Cancel, and `confirmLabel` or Delete; a dismissal is no.
  Task<bool> confirmDelete(std::string message, std::optional<std::string> confirmLabel);

 private:
  void _buildTopTabs();
  void _buildModeTabs();
  void _buildRangeBar();
  void _setStrings(std::shared_ptr<const AppLocalizations> strings);
  void _applyTexts();
  // Draws the state; state changes come here through an idle, so no widget is rebuilt
  // from inside its own handler.
  void _scheduleRender();
  void _render();

  ScreenContext& _context;
  std::shared_ptr<const Clock> _clock;
  std::shared_ptr<const AppLocalizations> _strings;
  AppTheme _theme;
  std::unique_ptr<HistoryState> _state;
  HistoryDetailSheet* _openSheet = nullptr;
  bool _signedIn = false;
  bool _syncingTabs = false;
  bool _renderQueued = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Glib::RefPtr<Gtk::CssProvider> _css;

  Gtk::Box _topTabs{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::ToggleButton _warehousePill, _leaderboardPill;
  Gtk::Box _warehouse{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow _modeScroller;
  Gtk::Box _modeRow{Gtk::ORIENTATION_HORIZONTAL};
  std::array<Gtk::RadioButton, 6> _modeTabs;
  Gtk::Box _rangeBar{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label _rangeChip, _rangeText;
  Gtk::Button _pickButton;
  Gtk::Label _pickLabel;
  std::unique_ptr<WarehouseBody> _body;
  Gtk::Box _leaderboard{Gtk::ORIENTATION_VERTICAL};
  LeaderboardView* _leaderboardView = nullptr;  // owned by _leaderboard

  Subscription _stateChanges;
  Subscription _stringsWatch;
  Subscription _clockWatch;
  Subscription _authWatch;
};

}  // namespace kelvara
