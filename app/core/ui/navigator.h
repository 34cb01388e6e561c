#pragma once

#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvara {

// Full pages over the shell: a stack whose base child is the shell and whose top is the last
// pushed page. Each pushed page gets a header with a back button (and its title) that pops it.
// Main thread only.
class Navigator {
 public:
  Navigator();
  ~Navigator();
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  // The stack to place in the window.
  Gtk::Stack& widget() { return _stack; }

  // The page under every pushed one (the shell). Replaces an earlier base; not owned.
  void setBase(Gtk::Widget& base);

  // Shows `page` above the others and takes it over. `onPopped` runs once it has been taken
  // off (by pop(), its back button or the navigator going away).
  void push(std::unique_ptr<Gtk::Widget> page, std::string title = {}, std::function<void()> onPopped = {});
  // Takes the top page off and shows the one below; false when only the base is left.
  bool pop();
  // Pages pushed over the base.
  size_t depth() const { return _pages.size(); }
  // The top pushed page, or null.
  Gtk::Widget* topPage() const;

  // The accessible name and tooltip of the back buttons ("Back" until set).
  void setBackLabel(std::string label);

 private:
  struct Page;

  Gtk::Stack _stack;
  Gtk::Widget* _base = nullptr;
  std::vector<std::unique_ptr<Page>> _pages;
  std::string _backLabel = "Back";
};

}  // namespace kelvara
