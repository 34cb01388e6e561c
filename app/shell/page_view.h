#pragma once

#include <gtkmm/container.h>
#include <gtkmm/gesturedrag.h>

#include <array>
#include <functional>
#include <memory>

namespace kelvara {

class TabController;

// The shell's pages side by side, bound to the tab position: page i sits at (i − a) widths.
// A page exists only while it is in view: it is made when its tab comes into view and dropped
// when it leaves. A horizontal drag moves between neighbouring pages.
class PageView : public Gtk::Container {
 public:
  static constexpr int kPageCount = 3;
  using PageMaker = std::function<std::unique_ptr<Gtk::Widget>(int index)>;

  PageView(TabController& tabs, PageMaker makePage);
  ~PageView() override;

  // The page of `index`, or null while it is out of view.
  Gtk::Widget* page(int index) const { return _pages[index].get(); }
  // Makes and drops pages for the tab position now and lays them out.
  void sync();

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  TabController& _tabs;
  PageMaker _makePage;
  std::array<std::unique_ptr<Gtk::Widget>, kPageCount> _pages;
  Glib::RefPtr<Gtk::GestureDrag> _drag;
  double _dragStartValue = 0;
};

}  // namespace kelvara
