/*
 * Implements the tag title field: an entry whose #tags are coloured through Pango attributes and
 * which, while the caret sits in a hashtag, lists matching known tags in a popover. Text, caret,
 * selection and focus changes run _refresh, which asks the widget-free rules in tag_suggestions
 * for the token and the suggestions, then shows, hides or rebuilds the popover. Key presses go
 * through reduceTagKey. Applying a suggestion rewrites the text with _applying set, so the change
 * signals it fires do not refresh mid-edit. The popover, its scroller and its row box are made on
 * show and destroyed on hide, and the GTK callbacks run through guarded.
 */
#include "app/core/tag_field/tag_autocomplete_field.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <utility>

#include "app/base/log.h"
#include "app/core/app_theme.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/base/providers/provider_container.h"
#include "app/core/tag_field/hashtag_highlight.h"
#include "app/core/tag_field/tag_suggestions.h"
#include "app/core/tagged_title.h"

namespace kelvara {
namespace {

// CSS class toggled on the highlighted row; the rule loaded into _css in the constructor gives it
// a tinted background.
constexpr char kHighlightedClass[] = "kv-tag-suggestion-highlighted";

// Tab counts as apply along with both Enter keys, so while the list shows Tab takes a suggestion;
// otherwise reduceTagKey passes it on to the entry.
TagFieldKey classifyKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Down: return TagFieldKey::down;
    case GDK_KEY_Up: return TagFieldKey::up;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_Tab: return TagFieldKey::apply;
    case GDK_KEY_Escape: return TagFieldKey::dismiss;
    default: return TagFieldKey::other;
  }
}

// No exception may leave a GTK callback.
void guarded(std::string_view what, const std::function<void()>& body) {
  runGuarded(std::string("tag field ") + std::string(what), body);
}

// Gdk::RGBA's *_u accessors give 16-bit channels, the range PangoColor uses.
PangoColor toPango(const Gdk::RGBA& rgba) {
  return PangoColor{static_cast<guint16>(rgba.get_red_u()), static_cast<guint16>(rgba.get_green_u()),
                    static_cast<guint16>(rgba.get_blue_u())};
}

}  // namespace

TagAutocompleteField::TagAutocompleteField(ProviderContainer& container, TagFieldOptions options)
    : _container(container), _options(std::move(options)) {
  set_placeholder_text(_options.hint);
  set_text(_options.initialText);
  // -1 puts the caret at the end. For example, initial text "Buy milk" with caretAtStart gives 0;
  // empty text always gets -1.
  set_position(_options.caretAtStart && !_options.initialText.empty() ? 0 : -1);
  // Recorded so that the first grab_focus restores this caret instead of selecting the whole text.
  _caretBeforeFocus = get_position();

  _css = Gtk::CssProvider::create();
  _css->load_from_data(
      "." + std::string(kHighlightedClass) + " { background-color: alpha(@kv_primary, 0.12); }\n");

  // When the field has no toplevel, or its top ancestor is not a real window, the popover is
  // dropped so it does not stay tied to a window the field left.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    if (!get_toplevel() || !get_toplevel()->get_is_toplevel()) _hideList();
  });

  signal_changed().connect([this] { guarded("change", [&] { _onChanged(); }); });
  // Caret and selection moves refresh as well, since the active hashtag depends on where the caret
  // is, not only on the text.
  property_cursor_position().signal_changed().connect([this] { guarded("caret", [&] { _refresh(has_focus()); }); });
  property_selection_bound().signal_changed().connect([this] { guarded("selection", [&] { _refresh(has_focus()); }); });
  // Connected before the default handler and returning false, so the entry's own focus handling
  // still runs.
  signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        guarded("focus", [&] { _refresh(true); });
        return false;
      },
      false);
  signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        // Losing focus empties the list outright; regaining focus builds it again from scratch
        // through _refresh(true).
        guarded("focus", [&] {
          _suggestions.clear();
          _highlight = 0;
          _hideList();
        });
        return false;
      },
      false);
  // Runs before the entry's default key handling, so arrows, Enter, Tab and Escape can be consumed
  // while the list shows; a false result lets the entry handle the key.
  signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        bool handled = false;
        guarded("key", [&] { handled = _onKeyPress(event); });
        return handled;
      },
      false);
  // A plain grab_focus selects the whole text; the caret stays where it was instead.
  signal_grab_focus().connect([this] { _caretBeforeFocus = get_position(); }, false);
  // Connected after the default handler, so this collapses the select-all it just made back to the
  // caret recorded by the handler above.
  signal_grab_focus().connect([this] {
    if (_caretBeforeFocus >= 0) select_region(_caretBeforeFocus, _caretBeforeFocus);
  });
  // Connected through the C API; a non-empty preedit string marks a running input-method
  // composition, during which reduceTagKey leaves every key to the entry.
  g_signal_connect(gobj(), "preedit-changed", G_CALLBACK(+[](GtkEntry*, gchar* preedit, gpointer self) {
                     auto* field = static_cast<TagAutocompleteField*>(self);
                     field->_composing = preedit && *preedit;
                   }),
                   this);
  // activate fires on Enter only when the key handler did not consume it, so onSubmit does not run
  // when Enter takes a suggestion.
  signal_activate().connect([this] {
    guarded("submit", [&] {
      if (_options.onSubmit) _options.onSubmit();
    });
  });
  signal_map().connect([this] {
    // Autofocus happens on the first map only; later maps of the same field leave the focus alone.
    if (_options.autofocus && !_autofocusDone) {
      _autofocusDone = true;
      grab_focus_without_selecting();
    }
  });
  // The tag colour is read from the style context, so a theme change repaints the highlight.
  signal_style_updated().connect([this] { guarded("style", [&] { _highlightTags(); }); });
  _highlightTags();
}

// Destroys any popover still attached, so it does not outlive the entry.
TagAutocompleteField::~TagAutocompleteField() { _hideList(); }

void TagAutocompleteField::clear() { set_text(""); }

void TagAutocompleteField::applySuggestionAt(size_t index) {
  // An index past the current list does nothing.
  if (index < _suggestions.size()) _applySuggestion(std::string(_suggestions[index]));
}

PangoColor TagAutocompleteField::_tagColor() {
  Gdk::RGBA rgba;
  // Uses the theme's kv_primary colour when the style defines it; otherwise the light theme's
  // primary, scaled from 8-bit to 16-bit channels (255 × 257 = 65535).
  if (get_style_context()->lookup_color("kv_primary", rgba)) return toPango(rgba);
  const Color primary = buildAppTheme(Brightness::light).scheme.primary;
  return PangoColor{static_cast<guint16>(primary.red() * 257), static_cast<guint16>(primary.green() * 257),
                    static_cast<guint16>(primary.blue() * 257)};
}

void TagAutocompleteField::_highlightTags() {
  // Attribute offsets are bytes of the raw UTF-8 text, which is what Pango expects.
  auto attributes = hashtagHighlightAttributes(get_text().raw(), _tagColor());
  set_attributes(attributes);
}

void TagAutocompleteField::_onChanged() {
  _highlightTags();
  _refresh(has_focus());
}

void TagAutocompleteField::_refresh(bool hasFocus) {
  // Skipped while _applySuggestion writes text and caret, because those calls fire change and
  // caret signals on the intermediate text.
  if (_applying) return;
  int start = 0, end = 0;
  // Without a selection both bounds are the caret, which activeTagToken reads as a collapsed
  // selection.
  if (!get_selection_bounds(start, end)) start = end = get_position();
  const std::string text = get_text().raw();
  const auto token = activeTagToken(text, hasFocus, start, end);
  std::vector<std::string> next;
  if (token) {
    // Read each time and unwatched: the list follows the tags as they are now.
    const std::vector<std::string>& known = _container.read(knownTagsProvider);
    next = tagSuggestionsFor(token, known);
  }
  // Compares the old and new lists before replacing them: an unchanged list keeps its highlight
  // (clamped), a changed one resets it to row 0.
  const auto update = updateSuggestions(_suggestions, next, _highlight);
  _suggestions = std::move(next);
  _highlight = update.highlight;
  // Non-empty suggestions open a closed list, an empty list closes an open one, and a changed list
  // while open is rebuilt and re-placed; an unchanged open list is left alone.
  if (!_suggestions.empty() && !_listShowing) {
    _showList();
  } else if (_suggestions.empty() && _listShowing) {
    _hideList();
  } else if (_listShowing && update.changed) {
    _rebuildRows();
    _placeList();
  }
}

bool TagAutocompleteField::_onKeyPress(GdkEventKey* event) {
  const auto outcome =
      reduceTagKey(classifyKey(event->keyval), _listShowing, _suggestions.size(), _composing, _highlight);
  switch (outcome.action) {
    case TagKeyAction::pass:
      return false;
    case TagKeyAction::moveHighlight:
      _highlight = outcome.highlight;
      _paintHighlight();
      return true;
    case TagKeyAction::apply:
      // Takes the row currently highlighted, as a click on that row would.
      applySuggestionAt(_highlight);
      return true;
    case TagKeyAction::dismiss:
      // Escape empties the list just as losing focus does.
      _suggestions.clear();
      _highlight = 0;
      _hideList();
      return true;
  }
  return false;
}

void TagAutocompleteField::_applySuggestion(const std::string& tag) {
  int start = 0, end = 0;
  if (!get_selection_bounds(start, end)) start = end = get_position();
  const std::string text = get_text().raw();
  // The token is recomputed from the live text and caret, not taken from when the list was built.
  const auto token = activeTagToken(text, has_focus(), start, end);
  if (!token) return;
  // For example, "Buy #gro" with the caret at the end and tag "groceries" gives "Buy #groceries "
  // with the caret after the blank.
  const auto applied = applyTagSuggestion(text, *token, tag);
  // Keeps the change and caret signals fired by set_text and set_position from running _refresh.
  _applying = true;
  set_text(applied.text);
  set_position(applied.caret);
  _applying = false;
  _highlightTags();
  _suggestions.clear();
  _highlight = 0;
  _hideList();
  // The caret is set once more after the focus grab, so it ends up after the inserted blank.
  grab_focus_without_selecting();
  set_position(applied.caret);
}

void TagAutocompleteField::_showList() {
  // Tied to the entry; non-modal and unfocusable so typing stays in the entry while the list
  // shows.
  _popover = Gtk::make_managed<Gtk::Popover>(*this);
  _popover->set_modal(false);
  _popover->set_can_focus(false);
  _popover->set_name("tag-suggestions");
  _scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  _scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The scroller takes its content's natural height up to kSuggestionListMaxHeight, so short lists
  // are not padded to the full height.
  _scroller->set_propagate_natural_height(true);
  _scroller->set_max_content_height(kSuggestionListMaxHeight);
  _scroller->set_size_request(kSuggestionListWidth, -1);
  _scroller->set_can_focus(false);
  _rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  _rows->set_can_focus(false);
  _scroller->add(*_rows);
  _popover->add(*_scroller);
  _scroller->show_all();
  _rebuildRows();
  _placeList();
  _listShowing = true;
  _popover->popup();
}

void TagAutocompleteField::_hideList() {
  // Cleared first, so the flag is false even when there is no popover to destroy.
  _listShowing = false;
  if (!_popover) return;
  _popover->popdown();
  // The scroller and row box sit inside the popover and go with it.
  _rows = nullptr;
  _scroller = nullptr;
  // A pop-up belongs to the widget it points at; destroying it through its own C++ object
  // after the field left the window freed it twice.
  gtk_widget_destroy(GTK_WIDGET(std::exchange(_popover, nullptr)->gobj()));
}

void TagAutocompleteField::_rebuildRows() {
  if (!_rows) return;
  for (auto* child : _rows->get_children()) {
    _rows->remove(*child);
    delete child;
  }
  // The colour is looked up once for all rows.
  const PangoColor color = _tagColor();
  for (size_t i = 0; i < _suggestions.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::EventBox>();
    row->set_can_focus(false);
    row->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK);
    row->set_name("tag-suggestion-" + std::to_string(i));
    // The highlight CSS rule is attached to each row, so only these rows pick up the class's
    // background.
    row->get_style_context()->add_provider(_css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto* label = Gtk::make_managed<Gtk::Label>();
    const std::string text = "#" + _suggestions[i];
    label->set_text(text);
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    // An event box draws no padding of its own: the row's room is the label's margin.
    label->set_margin_start(12);
    label->set_margin_end(12);
    label->set_margin_top(8);
    label->set_margin_bottom(8);
    auto attributes = hashtagHighlightAttributes(text, color);
    // A lone "#" + tag always matches, so the row is painted whole.
    label->set_attributes(attributes);
    row->add(*label);
    // Hovering moves the same highlight the arrow keys move, so mouse and keyboard share one
    // highlighted row; returning false lets the event continue.
    row->signal_enter_notify_event().connect([this, i](GdkEventCrossing*) {
      guarded("hover", [&] {
        _highlight = i;
        _paintHighlight();
      });
      return false;
    });
    row->signal_button_press_event().connect([this, i](GdkEventButton* event) {
      // Only the primary button applies a suggestion; other buttons are passed on.
      if (event->button != 1) return false;
      guarded("click", [&] { applySuggestionAt(i); });
      return true;
    });
    _rows->pack_start(*row, Gtk::PACK_SHRINK);
  }
  _rows->show_all();
  // A scrollbar that may show asks for its own least height, higher than a row: the list
  // scrolls only when its rows do not fit.
  int minimum = 0, natural = 0;
  _rows->get_preferred_height(minimum, natural);
  _scroller->set_policy(Gtk::POLICY_NEVER, natural > kSuggestionListMaxHeight ? Gtk::POLICY_AUTOMATIC : Gtk::POLICY_NEVER);
  // Repainted after rebuilding, since the new rows start without the class.
  _paintHighlight();
}

void TagAutocompleteField::_paintHighlight() {
  if (!_rows) return;
  const auto rows = _rows->get_children();
  for (size_t i = 0; i < rows.size(); ++i) {
    auto style = rows[i]->get_style_context();
    // Only the row at _highlight carries the class: with three rows and _highlight 1, row 1 is
    // tinted and rows 0 and 2 are cleared.
    if (i == _highlight)
      style->add_class(kHighlightedClass);
    else
      style->remove_class(kHighlightedClass);
  }
}

void TagAutocompleteField::_placeList() {
  if (!_popover) return;
  std::optional<FieldBounds> bounds;
  int windowHeight = 0;
  auto* toplevel = get_toplevel();
  // Bounds are known only once the field is realized inside a real window; otherwise
  // placeSuggestions gets nullopt and the list opens below.
  if (get_realized() && toplevel && toplevel->get_is_toplevel()) {
    int x = 0, y = 0;
    if (translate_coordinates(*toplevel, 0, 0, x, y)) {
      // The field's top-left in window coordinates; it spans from y down to y plus its allocated
      // height.
      bounds = FieldBounds{y, y + get_allocated_height()};
      windowHeight = toplevel->get_allocated_height();
    }
  }
  const auto placement = placeSuggestions(bounds, windowHeight);
  _popover->set_position(placement == SuggestionPlacement::above ? Gtk::POS_TOP : Gtk::POS_BOTTOM);
  // Point at a rectangle as wide as the list from the field's left edge, so the list's left
  // edge lines up with the field's.
  Gdk::Rectangle target(0, 0, kSuggestionListWidth, std::max(1, get_allocated_height()));
  _popover->set_pointing_to(target);
}

}  // namespace kelvara
