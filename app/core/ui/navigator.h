#pragma once

#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvara {

class AppLocalizations;

// How a page is pushed.
struct PageOptions {
  // The header's title in the active strings, asked again whenever the language changes.
  std::function<std::string(const AppLocalizations&)> title;
  // The page brings its own toolbar with its title and a way out: the navigator adds no header.
  bool ownToolbar = false;
  // Runs once the page has been taken off (by pop(), a back key, its back button or the
  // navigator going away).
  std::function<void()> onPopped;
};

// Full pages over the shell: a stack whose base child is the shell and whose top is the last
// pushed page. A pushed page gets a header with a back button and its title, unless it brings
// its own toolbar. Main thread only.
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

  // Shows `page` above the others, takes it over and gives it the keyboard focus.
  void push(std::unique_ptr<Gtk::Widget> page, PageOptions options = {});
  // Takes the top page off and shows the one below; false when only the base is left.
  bool pop();
  // Escape, Alt+Left or the keyboard's Back key that nothing else in the window took: pops the
  // top page. False for other keys and when only the base is left.
  bool handleBackKey(const GdkEventKey& event);
  // Pages pushed over the base.
  size_t depth() const { return _pages.size(); }
  // The top pushed page, or null.
  Gtk::Widget* topPage() const;

  // The language of the headers: the back buttons' names and the titles follow it (English
  // until set).
  void setStrings(std::shared_ptr<const AppLocalizations> strings);

 private:
  struct Page;
  void _applyStrings(Page& page);

  Gtk::Stack _stack;
  Gtk::Widget* _base = nullptr;
  std::vector<std::unique_ptr<Page>> _pages;
  std::shared_ptr<const AppLocalizations> _strings;
};

}  // namespace kelvara
