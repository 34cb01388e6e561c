#include "app/features/tasks/task_tile.h"

#include <gdkmm/cursor.h>
#include <gdkmm/rgba.h>
#include <gtkmm/popover.h>

#include <cmath>

#include "app/base/log.h"
#include "app/core/app_theme.h"
#include "app/core/painted_icon.h"
#include "app/core/tagged_title.h"
#include "app/core/tagged_title_attributes.h"
#include "app/core/theme_css.h"
#include "app/data/repositories/task_repository.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {
namespace {

Gdk::RGBA themeColor(Gtk::Widget& widget, const char* name) {
  Gdk::RGBA color;
  if (!widget.get_style_context()->lookup_color(name, color)) color.set_rgba(0.5, 0.5, 0.5, 1);
  return color;
}

constexpr char kHandleShown[] = "kv-task-handle-shown";
constexpr int kFocusRingRoom = 2;  // pixels on each side of the completion circle

// Text and symbolic icons in a theme colour ("kv_primary", "kv_hint", "kv_error", "kv_warning").
void tint(Gtk::Widget& widget, const std::string& colorName) {
  widget.get_style_context()->add_class("kv-task-tint-" + colorName.substr(3));
}

// A tint in place of the one it had (a tile going on to another todo may have had another).
void retint(Gtk::Widget& widget, const std::string& colorName) {
  auto style = widget.get_style_context();
  for (const char* tone : {"primary", "hint", "error", "warning"}) {
    style->remove_class(std::string("kv-task-tint-") + tone);
  }
  tint(widget, colorName);
}

// Puts `part` into `box` at `index` (-1: at the end) or takes it out.
void place(Gtk::Box& box, Gtk::Widget& part, bool wanted, int index) {
  const bool placed = part.get_parent() != nullptr;
  if (wanted == placed) return;
  if (!wanted) {
    box.remove(part);
    return;
  }
  box.pack_start(part, Gtk::PACK_SHRINK);
  if (index >= 0) box.reorder_child(part, index);
  part.show_all();
}

Color toColor(const Gdk::RGBA& rgba) {
  auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
  return Color::fromArgb(255, byte(rgba.get_red()), byte(rgba.get_green()), byte(rgba.get_blue()));
}

// A flat icon button.
void flatIcon(Gtk::Button& button) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_focus_on_click(false);
  button.get_style_context()->add_class(theme_class::iconButton);
}

// A press of button 1 on an event box.
void onClick(Gtk::Widget& box, std::function<void()> action) {
  box.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  box.signal_button_press_event().connect([action = std::move(action)](GdkEventButton* event) {
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS || !action) return false;
    runGuarded("todo tile", action);
    return true;
  });
}

// Enter or Space on a focused control that acts like a button.
void onActivateKey(Gtk::Widget& widget, std::function<void()> action) {
  widget.set_can_focus(true);
  widget.add_events(Gdk::KEY_PRESS_MASK);
  widget.signal_key_press_event().connect([action = std::move(action)](GdkEventKey* event) {
    const bool modified = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK)) != 0;
    switch (event->keyval) {
      case GDK_KEY_space:
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
      case GDK_KEY_ISO_Enter:
        if (modified || !action) return false;
        runGuarded("todo tile", action);
        return true;
      default: return false;
    }
  });
}

// The two arrows of a todo with sub-todos follow whether they are shown: the separate one points
// up while shown and down while hidden, the small one before the count down and to the end.
const char* expandArrowIcon(bool shown) { return shown ? "pan-up-symbolic" : "pan-down-symbolic"; }
const char* countArrowIcon(bool shown) { return shown ? "pan-down-symbolic" : "pan-end-symbolic"; }

// The theme's focus ring around a control that draws nothing of its own for it.
void drawFocusRing(Gtk::Widget& widget) {
  widget.signal_draw().connect(
      [&widget](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (widget.has_visible_focus()) {
          widget.get_style_context()->render_focus(cr, 0, 0, widget.get_allocated_width(),
                                                   widget.get_allocated_height());
        }
        return false;
      },
      true);
}

}  // namespace

TaskTile::TaskTile(const AppLocalizations& strings, const ClockStyle& clock, Inputs inputs, Actions actions,
                   const DateTime& now)
    : _inputs(std::move(inputs)), _actions(std::move(actions)), _tomato(std::make_unique<TomatoIcon>(11)) {
  const TaskListTexts texts = taskListTexts(strings);
  get_style_context()->add_class(theme_class::listTile);
  _row.set_margin_end(4);
  _row.set_margin_top(6);
  _row.set_margin_bottom(6);
  add(_row);

  // The grip shows while the pointer is over the tile.
  _grip.set_from_icon_name("list-drag-handle-symbolic", Gtk::ICON_SIZE_MENU);
  tint(_grip, "kv_hint");
  _handle.set_name("task-handle");
  _handle.get_style_context()->add_class("kv-task-handle");
  _handle.add(_grip);
  _handle.signal_realize().connect([this] {
    if (auto window = _handle.get_window()) window->set_cursor(Gdk::Cursor::create(get_display(), "grab"));
  });
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  signal_enter_notify_event().connect([this](GdkEventCrossing*) {
    _hovered = true;
    _showHandle(_inputs.draggable);
    return false;
  });
  signal_leave_notify_event().connect([this](GdkEventCrossing* event) {
    if (event->detail != GDK_NOTIFY_INFERIOR) {
      _hovered = false;
      _showHandle(false);
    }
    return false;
  });
  _row.pack_start(_handle, Gtk::PACK_SHRINK);

  _circle.set_valign(Gtk::ALIGN_CENTER);
  _circle.signal_draw().connect(sigc::mem_fun(*this, &TaskTile::_drawCircle));
  _circle.set_name("task-circle");
  auto complete = [this] {
    if (_actions.onComplete) _actions.onComplete();
  };
  onClick(_circle, complete);
  onActivateKey(_circle, complete);
  _row.pack_start(_circle, Gtk::PACK_SHRINK);

  // First line: overdue badge, title, pomodoros.
  _overdueText.set_text(texts.overdue);
  _overdueText.get_style_context()->add_class(textStyleClass(TextStyleRole::labelSmall));
  _overdue.set_name("task-overdue");
  _overdue.add(_overdueText);
  _overdue.get_style_context()->add_class("kv-task-overdue");
  _overdueText.get_style_context()->add_class("kv-task-overdue");
  _overdue.set_valign(Gtk::ALIGN_CENTER);

  _title.set_name("task-title");
  _title.set_xalign(0);
  _title.set_hexpand(true);
  _title.set_ellipsize(Pango::ELLIPSIZE_END);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyLarge));
  // The tags' colour is painted into the title's attributes: a light/dark switch paints it again.
  _title.signal_style_updated().connect([this] { runGuarded("todo title", [this] { _paintTitle(); }); });
  _firstLine.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);

  _lines.pack_start(_firstLine, Gtk::PACK_SHRINK);

  _text.set_name("task-text");
  _text.set_hexpand(true);
  _text.add(_lines);
  auto open = [this] {
    if (_actions.onOpen) _actions.onOpen();
  };
  onClick(_text, open);
  onActivateKey(_text, open);
  drawFocusRing(_text);
  _text.get_accessible()->set_description(texts.edit);
  _row.pack_start(_text, Gtk::PACK_EXPAND_WIDGET);

  flatIcon(_pin);
  _pin.get_style_context()->add_class("image-button");  // its child is the painted pin
  _pin.set_name("task-pin");
  _pin.add(_pinGlyph);
  _pin.signal_clicked().connect([this] {
    if (_actions.onPin) runGuarded("pin", _actions.onPin);
  });
  _row.pack_start(_pin, Gtk::PACK_SHRINK);

  _more.set_name("task-more");
  _more.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_MENU);
  _more.set_relief(Gtk::RELIEF_NONE);
  _more.set_focus_on_click(false);
  _more.get_accessible()->set_name("⋮");
  tint(_more, "kv_hint");
  _more.signal_clicked().connect([this] {
    runGuarded("todo menu", [this] {
      _buildMenu();
      _menu->popup();
    });
  });
  _row.pack_start(_more, Gtk::PACK_SHRINK);
  _show(strings, clock, now);
  show_all();
}

// The parts a todo may lack are set up when a todo first has them: most todos have few of them,
// and a long list makes many tiles.
void TaskTile::_setUp(Parts part, const TaskListTexts& texts) {
  if (_partsSetUp & part) return;
  _partsSetUp |= part;
  switch (part) {
    case Parts::badge:
      _pomodoros.set_name("task-pomodoros");
      _pomodoros.get_style_context()->add_class(textStyleClass(TextStyleRole::labelSmall));
      _pomodoros.get_style_context()->add_class(theme_class::hint);
      _badge.pack_start(_pomodoros, Gtk::PACK_SHRINK);
      _badge.pack_start(*_tomato, Gtk::PACK_SHRINK);
      break;
    case Parts::secondLine:
      // Second line: deadline, reminder, sub-todo count.
      _calendar.set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_MENU);
      _due.set_name("task-due");
      _due.get_style_context()->add_class(textStyleClass(TextStyleRole::labelSmall));
      _dueItem.pack_start(_calendar, Gtk::PACK_SHRINK);
      _dueItem.pack_start(_due, Gtk::PACK_SHRINK);
      _bell.set_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_MENU);
      _reminder.set_name("task-reminder");
      _reminder.get_style_context()->add_class(textStyleClass(TextStyleRole::labelSmall));
      tint(_bell, "kv_hint");
      tint(_reminder, "kv_hint");
      _reminderItem.pack_start(_bell, Gtk::PACK_SHRINK);
      _reminderItem.pack_start(_reminder, Gtk::PACK_SHRINK);
      _count.set_name("task-count");
      _count.set_always_show_image(true);
      _count.set_relief(Gtk::RELIEF_NONE);
      _count.set_focus_on_click(false);
      tint(_count, "kv_hint");
      _count.signal_clicked().connect([this] {
        if (_actions.onToggleChildren) runGuarded("sub-todo count", _actions.onToggleChildren);
      });
      for (auto [cell, item] : {std::pair<Gtk::FlowBoxChild*, Gtk::Widget*>{&_dueCell, &_dueItem},
                                {&_reminderCell, &_reminderItem},
                                {&_countCell, &_count}}) {
        cell->set_can_focus(false);  // the count button inside takes the focus, not its cell
        cell->add(*item);
      }
      // Deadline, reminder and count go on as many lines as a narrow window needs, each whole,
      // one after the other from the start of the line however wide the row is.
      _secondLine.set_selection_mode(Gtk::SELECTION_NONE);
      _secondLine.set_activate_on_single_click(false);
      _secondLine.set_homogeneous(false);
      _secondLine.set_column_spacing(6);
      _secondLine.set_row_spacing(0);
      _secondLine.set_min_children_per_line(1);
      _secondLine.set_max_children_per_line(3);
      _secondLine.set_can_focus(false);
      break;
    case Parts::repeat:
      _repeat.set_from_icon_name("media-playlist-repeat-symbolic", Gtk::ICON_SIZE_MENU);
      _repeat.set_name("task-repeat");
      _repeat.set_tooltip_text(texts.repeating);
      tint(_repeat, "kv_hint");
      break;
    case Parts::expand:
      flatIcon(_expand);  // its icon comes with the sub-todos: a button's image is a widget of its own
      _expand.set_name("task-expand");
      _expand.signal_clicked().connect([this] {
        if (_actions.onToggleChildren) runGuarded("sub-todo arrow", _actions.onToggleChildren);
      });
      break;
  }
}

void TaskTile::retarget(const AppLocalizations& strings, const ClockStyle& clock, Inputs inputs, Actions actions,
                        const DateTime& now) {
  _inputs = std::move(inputs);
  _actions = std::move(actions);
  if (_menu) _menu->popdown();
  _showHandle(_hovered && _inputs.draggable);  // the pointer may stay over a row kept in place
  _titleTagColor.reset();  // painted anew: the same text may have its tags elsewhere now
  _show(strings, clock, now);
  _circle.queue_draw();
}

void TaskTile::_show(const AppLocalizations& strings, const ClockStyle& clock, const DateTime& now) {
  const TaskRow& todo = _inputs.todo;
  const TaskListTexts texts = taskListTexts(strings);
  set_name("task-tile-" + todo.id);
  _row.set_margin_start(_inputs.isSubtask ? 36 : 8);
  // Room around the circle for its focus ring.
  const int circleSize = (_inputs.isSubtask ? 18 : 22) + 2 * kFocusRingRoom;
  _circle.set_size_request(circleSize, circleSize);
  _circle.get_accessible()->set_name(todo.isCompleted ? texts.markNotDone : texts.markDone);
  _circle.get_accessible()->set_description(
      tagPrefixedPlain(_inputs.isSubtask, TaskRepository::decodeTags(todo.tags), todo.title));

  place(_firstLine, _overdue, _inputs.overdue, 0);
  _paintTitle();
  const auto badge = pomodoroBadge(todo, _inputs.children, _inputs.isSubtask);
  if (badge) {
    _setUp(Parts::badge, texts);
    _pomodoros.set_text(*badge);
  }
  place(_firstLine, _badge, badge.has_value(), -1);

  const auto dueText = taskDueText(todo, clock);
  const auto reminderText = taskReminderText(strings, clock, todo, now);
  const auto countText = subtaskCountText(strings, _inputs.children);
  std::vector<Gtk::FlowBoxChild*> cells;
  if (dueText || reminderText || countText) _setUp(Parts::secondLine, texts);
  if (dueText) {
    const char* tone = deadlineToneColorName(deadlineTone(todo, now));
    retint(_calendar, tone);
    retint(_due, tone);
    _due.set_text(*dueText);
    cells.push_back(&_dueCell);
  }
  if (reminderText) {
    _reminder.set_text(*reminderText);
    cells.push_back(&_reminderCell);
  }
  if (countText) {
    _count.set_label(*countText);
    _count.set_image_from_icon_name(countArrowIcon(_inputs.childrenShown), Gtk::ICON_SIZE_MENU);
    cells.push_back(&_countCell);
  }
  const bool secondLine = !cells.empty();
  _fillSecondLine(std::move(cells));
  place(_lines, _secondLine, secondLine, 1);
  _text.get_accessible()->set_name(_title.get_text());

  // After the handle, the circle and the text: the repeat mark and the expand arrow.
  const bool repeats = todo.seriesId && !todo.isCompleted;
  if (repeats) _setUp(Parts::repeat, texts);
  place(_row, _repeat, repeats, 3);
  if (countText) {
    _setUp(Parts::expand, texts);
    _expand.set_image_from_icon_name(expandArrowIcon(_inputs.childrenShown), Gtk::ICON_SIZE_MENU);
    _expand.get_accessible()->set_name(*countText);
  }
  place(_row, _expand, countText.has_value(), repeats ? 4 : 3);

  _menuEntries = taskMenuEntries(strings, todo, _inputs.isSubtask);
  const std::string& pinLabel = _menuEntries.front().label;
  if (_pin.get_tooltip_text() != pinLabel) {
    _pin.set_tooltip_text(pinLabel);
    _pin.get_accessible()->set_name(pinLabel);
  }
  _pinGlyph.setPinned(todo.isPinned);
  if (_menuItems) {
    // Made again for this todo when it is next opened.
    _menu->remove();
    _entries.clear();
    _menuItems.reset();
  }
}

void TaskTile::_fillSecondLine(std::vector<Gtk::FlowBoxChild*> cells) {
  if (cells == _secondLineCells) return;
  for (Gtk::FlowBoxChild* cell : _secondLineCells) _secondLine.remove(*cell);
  for (Gtk::FlowBoxChild* cell : cells) {
    _secondLine.add(*cell);
    cell->show_all();
  }
  _secondLineCells = std::move(cells);
}

TaskTile::~TaskTile() = default;

// Off screen (its row moved in the list, or its section closed) no pointer is over it: one that
// is when it comes back enters it anew. (An override, not a handler: it is not called while the
// tile is taken down.)
void TaskTile::on_unmap() {
  _hovered = false;
  _showHandle(false);
  Gtk::EventBox::on_unmap();
}

const char* TaskTile::styleSheet() {
  // A tinted button's icon too: the list rows' rule for images would colour it otherwise.
  return ".kv-task-tint-primary, .kv-task-tint-primary image { color: @kv_primary; }\n"
         ".kv-task-tint-hint, .kv-task-tint-hint image { color: @kv_hint; }\n"
         ".kv-task-tint-error, .kv-task-tint-error image { color: @kv_error; }\n"
         ".kv-task-tint-warning, .kv-task-tint-warning image { color: @kv_warning; }\n"
         ".kv-task-overdue { background-color: @kv_error; color: #ffffff; font-weight: bold; border-radius: 4px;"
         " padding: 0 4px; }\n"
         ".kv-task-handle { opacity: 0; transition: opacity 120ms ease-in-out; }\n"
         ".kv-task-handle.kv-task-handle-shown { opacity: 0.6; }\n";
}

void TaskTile::_paintTitle() {
  const Color tagColor = toColor(themeColor(_title, "kv_primary"));
  const TaskRow& todo = _inputs.todo;
  const std::vector<std::string> tags =
      _inputs.isSubtask ? std::vector<std::string>{} : TaskRepository::decodeTags(todo.tags);
  Pango::AttrList base;
  if (_inputs.isSubtask) {
    auto size = Pango::Attribute::create_attr_size_absolute(13 * PANGO_SCALE);
    base.insert(size);
  }
  const std::vector<TitleRun> runs = tagPrefixedTitleRuns(tags, todo.title);
  TitleAttributes title = tagPrefixedTitleAttributes(runs, base, tagColor);
  if (_titleTagColor == tagColor && _title.get_text() == title.text) return;
  _titleTagColor = tagColor;
  if (_title.get_text() != title.text) _title.set_text(title.text);
  _title.set_attributes(title.attributes);
}

bool TaskTile::handleShown() const { return _handle.get_style_context()->has_class(kHandleShown); }

void TaskTile::_showHandle(bool shown) {
  auto style = _handle.get_style_context();
  if (shown) {
    style->add_class(kHandleShown);
  } else {
    style->remove_class(kHandleShown);
  }
}

void TaskTile::setChildrenShown(bool shown) {
  _inputs.childrenShown = shown;
  if (!_inputs.children.empty()) {
    _expand.set_image_from_icon_name(expandArrowIcon(shown), Gtk::ICON_SIZE_MENU);
    _count.set_image_from_icon_name(countArrowIcon(shown), Gtk::ICON_SIZE_MENU);
  }
}

void TaskTile::_buildMenu() {
  if (!_menu) {
    _menu = Gtk::make_managed<Gtk::Popover>(_more);
    _menu->set_position(Gtk::POS_BOTTOM);
    _menu->get_style_context()->add_class(theme_class::popupMenu);
  }
  if (_menuItems) return;
  _menuItems = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (const TaskMenuEntry& entry : _menuEntries) {
    auto button = std::make_unique<Gtk::Button>(entry.label);
    button->set_name("task-menu-" + entry.value);
    button->set_relief(Gtk::RELIEF_NONE);
    if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) label->set_xalign(0);
    button->signal_clicked().connect([this, value = entry.value] {
      _menu->popdown();
      if (_actions.onMenu) runGuarded("todo menu", [&] { _actions.onMenu(value); });
    });
    _menuItems->pack_start(*button, Gtk::PACK_SHRINK);
    _entries.emplace_back(entry.value, std::move(button));
  }
  _menuItems->set_margin_top(4);
  _menuItems->set_margin_bottom(4);
  _menuItems->show_all();
  _menu->add(*_menuItems);
}

std::optional<TaskTile::Part> TaskTile::partWithFocus(const Gtk::Widget* focus) {
  if (!focus) return std::nullopt;
  const std::pair<Part, Gtk::Widget*> parts[] = {{Part::circle, &_circle}, {Part::text, &_text},
                                                 {Part::count, &_count},   {Part::expand, &_expand},
                                                 {Part::pin, &_pin},       {Part::menu, &_more}};
  for (const auto& [part, widget] : parts) {
    if (focus == widget) return part;
  }
  return std::nullopt;
}

void TaskTile::focusPart(Part part) {
  Gtk::Widget* widget = nullptr;
  switch (part) {
    case Part::circle: widget = &_circle; break;
    case Part::text: widget = &_text; break;
    case Part::count: widget = &_count; break;
    case Part::expand: widget = &_expand; break;
    case Part::pin: widget = &_pin; break;
    case Part::menu: widget = &_more; break;
  }
  // A control this todo no longer has (no sub-todos left): its text instead.
  if (!widget->is_ancestor(*this)) widget = &_text;
  widget->grab_focus();
}

Gtk::Button* TaskTile::menuEntry(const std::string& value) {
  _buildMenu();
  for (auto& [entryValue, button] : _entries) {
    if (entryValue == value) return button.get();
  }
  return nullptr;
}

bool TaskTile::_drawCircle(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = _circle.get_allocated_width(), h = _circle.get_allocated_height();
  const double r = std::min(w, h) / 2 - kFocusRingRoom - 1.5;
  // The theme's dashed outline drawn by GTK lies inside this small square, under the circle, and
  // is faint or absent in some themes: the circle draws its own ring in the primary colour.
  if (_circle.has_visible_focus()) {
    const Gdk::RGBA primary = themeColor(_circle, "kv_primary");
    cr->set_source_rgba(primary.get_red(), primary.get_green(), primary.get_blue(), 1);
    cr->set_line_width(2);
    cr->arc(w / 2, h / 2, r + 2.5, 0, 2 * M_PI);
    cr->stroke();
  }
  cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
  if (_inputs.todo.isCompleted) {
    const Gdk::RGBA primary = themeColor(_circle, "kv_primary");
    cr->set_source_rgba(primary.get_red(), primary.get_green(), primary.get_blue(), 1);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->move_to(w / 2 - r * 0.45, h / 2);
    cr->line_to(w / 2 - r * 0.1, h / 2 + r * 0.35);
    cr->line_to(w / 2 + r * 0.5, h / 2 - r * 0.35);
    cr->stroke();
  } else {
    const Gdk::RGBA hint = themeColor(_circle, "kv_hint");
    cr->set_source_rgba(hint.get_red(), hint.get_green(), hint.get_blue(), 1);
    cr->set_line_width(2);
    cr->stroke();
  }
  return true;
}

}  // namespace kelvara
