/*
 * Hosts the shell's pages in a windowless container whose children come only from the page maker
 * and are placed by the tab controller's animation value. sync() makes and drops pages for the
 * current value, the size requests take the largest of the live pages, and on_size_allocate shifts
 * each page by its distance from the value. A horizontal drag writes fractional values into the
 * controller and, on release, asks it to settle on a tab; pages only appear or go when sync() runs
 * after the value changes.
 */
#include "app/shell/page_view.h"

#include <cmath>

#include "app/base/log.h"
#include "app/shell/tab_controller.h"

namespace kelvara {

PageView::PageView(TabController& tabs, PageMaker makePage) : _tabs(tabs), _makePage(std::move(makePage)) {
  set_has_window(false);
  set_redraw_on_allocate(false);
  set_hexpand(true);
  set_vexpand(true);
  _drag = Gtk::GestureDrag::create(*this);
  _drag->set_propagation_phase(Gtk::PHASE_BUBBLE);
  // Keeps the value at the start so each update is an offset from it, not a sum of steps.
  _drag->signal_drag_begin().connect([this](double, double) { _dragStartValue = _tabs.animationValue(); });
  _drag->signal_drag_update().connect([this](double dx, double dy) {
    runGuarded("Page swipe", [&] {
      const int width = get_allocated_width();
      // Mostly vertical movement is left to the page, so scrolling inside it does not swipe; a
      // zero width would divide by zero.
      if (width <= 0 || std::abs(dx) < std::abs(dy)) return;
      // A leftward drag raises the value: starting at 1 with dx = −180 on a 360-wide view gives
      // 1.5.
      _tabs.setDragValue(_dragStartValue - dx / width);
    });
  });
  _drag->signal_drag_end().connect([this](double, double) {
    runGuarded("Page swipe", [&] {
      // Only a value left between tabs needs settling; settleDrag rounds it to the nearest one.
      if (_tabs.animationValue() != _tabs.index()) _tabs.settleDrag();
    });
  });
}

PageView::~PageView() {
  for (auto& page : _pages) {
    if (page) page->unparent();
    page.reset();
  }
}

void PageView::sync() {
  const double a = _tabs.animationValue();
  for (int i = 0; i < kPageCount; ++i) {
    // Strictly less than one: at a = 0.5 pages 0 and 1 are in view, at a = 1 only page 1.
    const bool inView = std::abs(a - i) < 1;
    if (inView && !_pages[i]) {
      _pages[i] = _makePage(i);
      if (_pages[i]) {
        _pages[i]->set_parent(*this);
        _pages[i]->show();
      }
    } else if (!inView && _pages[i]) {
      // Moving it out empties the slot first; the widget is destroyed at the end of this block,
      // after it has left the container.
      std::unique_ptr<Gtk::Widget> gone = std::move(_pages[i]);
      gone->unparent();
    }
  }
  queue_resize();
}

void PageView::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  for (auto& page : _pages) {
    if (page) callback(page->gobj(), data);
  }
}

void PageView::on_add(Gtk::Widget*) {}  // pages come only from the maker

void PageView::on_remove(Gtk::Widget* child) {
  for (auto& page : _pages) {
    if (page.get() == child) {
      page->unparent();
      page.release();  // its owner removes it; it is no longer ours
    }
  }
}

GType PageView::child_type_vfunc() const { return G_TYPE_NONE; }

Gtk::SizeRequestMode PageView::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }

void PageView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (const auto& page : _pages) {
    if (!page) continue;
    int min = 0, nat = 0;
    page->get_preferred_width(min, nat);
    minimum = std::max(minimum, min);
    natural = std::max(natural, nat);
  }
}

void PageView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (const auto& page : _pages) {
    if (!page) continue;
    int min = 0, nat = 0;
    page->get_preferred_height(min, nat);
    minimum = std::max(minimum, min);
    natural = std::max(natural, nat);
  }
}

void PageView::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const double a = _tabs.animationValue();
  for (int i = 0; i < kPageCount; ++i) {
    if (!_pages[i]) continue;
    // Page i sits (i − a) widths from the left edge: at a = 0.25 and width 400, page 0 is at x −
    // 100 and page 1 at x + 300.
    Gtk::Allocation child(allocation.get_x() + static_cast<int>(std::lround((i - a) * allocation.get_width())),
                          allocation.get_y(), allocation.get_width(), allocation.get_height());
    _pages[i]->size_allocate(child);
  }
}

}  // namespace kelvara
