#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>

#include "app/core/app_theme.h"
#include "app/l10n/locale_formatting.h"
#include "app/features/history/core/history_periods.h"
#include "app/features/history/screen/warehouse_view_model.h"

namespace kelvara {

class AppLocalizations;
class ChartBlock;

// What the warehouse body reports back to its owner.
struct WarehouseBodyActions {
  std::function<void(CustomGrain)> pickGrain;
  std::function<void()> openToday;   // the today header
  std::function<void()> openPeriod;  // "View detailed records"
  std::function<void(int)> bucketTap;
};

// The body under the mode selector: a progress indicator, the grain picker, the today view,
// the period statistics or their all-time form, as the view model says. The chart block is
// kept from one model to the next, so its scroll position and readout stay.
class WarehouseBody final : public Gtk::Box {
 public:
  WarehouseBody(std::shared_ptr<const AppLocalizations> strings, const AppTheme& theme, WarehouseBodyActions actions);
  ~WarehouseBody() override;

  void show(const WarehouseViewModel& model);
  void setStrings(std::shared_ptr<const AppLocalizations> strings);
  // How the next show writes times of day.
  void setClock(ClockStyle clock) { _clock = std::move(clock); }
  void setTheme(const AppTheme& theme);

  ChartBlock* chartBlock() { return _chart.get(); }
  // The scrolled list of the today and period views, when one is shown.
  Gtk::ScrolledWindow* list() { return _list; }

 private:
  void _clear();
  void _showCentred(Gtk::Widget& widget);
  Gtk::Box& _startList();
  void _addGrainPicker();
  void _addTodayHeader(Gtk::Box& list, const WarehouseViewModel& model);
  void _addChart(Gtk::Box& list, const WarehouseChart& chart);
  void _addTotals(Gtk::Box& list, const WarehouseViewModel& model);
  void _addRankings(Gtk::Box& list, const WarehouseViewModel& model);

  std::shared_ptr<const AppLocalizations> _strings;
  ClockStyle _clock;
  AppTheme _theme;
  WarehouseBodyActions _actions;
  std::unique_ptr<ChartBlock> _chart;
  Gtk::ScrolledWindow* _list = nullptr;
  WarehouseViewModel _shown;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
