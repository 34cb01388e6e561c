#pragma once

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvara {

class ProviderContainer;

struct TagFieldOptions {
  std::string initialText;
  std::string hint;
  bool autofocus = false;
  // Runs on Enter while no suggestion is taken.
  std::function<void()> onSubmit;
  // With a non-empty initial text, the caret starts before it instead of after it.
  bool caretAtStart = false;
};

// A one-line title field that paints #tags in the primary colour and offers the user's known
// tags in a small list while a hashtag is typed. The entry is its own focus; the list is a
// non-modal popover that never takes the focus.
class TagAutocompleteField : public Gtk::Entry {
 public:
  TagAutocompleteField(ProviderContainer& container, TagFieldOptions options);
  ~TagAutocompleteField() override;

  std::string text() const { return get_text(); }
  void clear();

  bool suggestionsShowing() const { return _listShowing; }
  const std::vector<std::string>& suggestions() const { return _suggestions; }
  size_t highlightedIndex() const { return _highlight; }
  // The list's popover while it shows, else null.
  Gtk::Popover* suggestionPopover() { return _popover; }
  // Applies the suggestion at `index` as a click on its row does.
  void applySuggestionAt(size_t index);

 private:
  void _onChanged();
  void _refresh(bool hasFocus);
  bool _onKeyPress(GdkEventKey* event);
  void _applySuggestion(const std::string& tag);
  void _hideList();
  void _showList();
  void _rebuildRows();
  void _paintHighlight();
  void _placeList();
  void _highlightTags();
  PangoColor _tagColor();

  ProviderContainer& _container;
  TagFieldOptions _options;
  // Made when the list shows and dropped when it hides: a popover kept across moves of the
  // field between containers ends up holding on to widgets that are gone.
  Gtk::Popover* _popover = nullptr;  // owned by the field while it is tied to it
  Gtk::ScrolledWindow* _scroller = nullptr;  // inside _popover
  Gtk::Box* _rows = nullptr;                 // inside _scroller
  Glib::RefPtr<Gtk::CssProvider> _css;
  std::vector<std::string> _suggestions;
  size_t _highlight = 0;
  bool _listShowing = false;
  bool _composing = false;
  bool _autofocusDone = false;
  bool _applying = false;
  int _caretBeforeFocus = -1;
};

}  // namespace kelvara
