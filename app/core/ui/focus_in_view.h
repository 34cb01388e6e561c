#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace kelvara {

// Keeps the keyboard focus of the window around `anchor` in view: whenever the focus moves, each
// scrolled window around the focused widget scrolls just far enough to show it whole, once the
// next layout has given it its place (a field that has only just replaced a button has none
// before). A focus given by a pointer press is left where it is: the press landed on it.
class FocusInView {
 public:
  explicit FocusInView(GtkWidget* anchor);
  ~FocusInView();
  FocusInView(const FocusInView&) = delete;
  FocusInView& operator=(const FocusInView&) = delete;

 private:
  struct Waiting {
    GtkWidget* scroller;  // weak
    gulong handler;
  };
  void _hookToplevel();
  void _unhookToplevel();
  void _onFocus(GtkWidget* focus);
  void _stopWaiting();

  GtkWidget* _anchor;        // weak
  GtkWidget* _toplevel = nullptr;  // weak
  gulong _hierarchyHandler = 0;
  gulong _focusHandler = 0;
  GtkWidget* _focus = nullptr;  // weak: the widget to show
  // Scrolled windows around the focus, each until its next allocation.
  std::vector<std::unique_ptr<Waiting>> _waiting;
};

}  // namespace kelvara
