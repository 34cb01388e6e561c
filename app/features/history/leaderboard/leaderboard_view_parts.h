/*
 * Holds the widgets and state behind LeaderboardView: a header with the subtitle, the refresh
 * button and its spinner, and a notebook of five window pages. Each page has its own stack and
 * model. The container, strings, clock, connections and subscriptions are kept alongside so the
 * view can re-render when the board or the strings change.
 */
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/stack.h>

#include <array>
#include <memory>

#include "app/base/event_stream.h"
#include "app/core/ui/on_screen_spinner.h"
#include "app/features/history/leaderboard/leaderboard_texts.h"
#include "app/features/history/leaderboard/leaderboard_view.h"

namespace kelvara {

class AppLocalizations;
class Clock;
class ProviderContainer;

// One window's page: a stack of "spinner", "error", "empty" and "content".
struct LeaderboardPage {
  Gtk::Stack stack;
  OnScreenSpinner spinner;
  Gtk::Box errorBox{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label errorTitle;
  Gtk::Label errorText;
  Gtk::Button retry;
  Gtk::Label emptyText;
  // Not owned by the page; it is replaced on each render, so code must not hold on to an old
  // pointer.
  Gtk::Box* content = nullptr;  // the list inside the scrolled window, rebuilt per render
  LeaderboardPageModel model;
};

struct LeaderboardView::Parts {
  ProviderContainer* container = nullptr;
  Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label subtitle;
  Gtk::Button refresh;
  OnScreenSpinner refreshSpinner;
  Gtk::Notebook tabs;
  // Indexed alike with tabLabels: page i and tab label i belong to the same window.
  std::array<std::unique_ptr<LeaderboardPage>, 5> pages;
  std::array<Gtk::Label, 5> tabLabels;
  std::shared_ptr<const AppLocalizations> strings;
  std::shared_ptr<Clock> clock;
  // Signal connections kept so they can be disconnected when the view goes away; the two
  // subscriptions do the same for the board and strings watches.
  sigc::connection shown;
  sigc::connection leftScreen;
  Subscription boardWatch;
  Subscription stringsWatch;
};

}  // namespace kelvara
