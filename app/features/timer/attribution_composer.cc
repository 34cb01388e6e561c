#include "app/features/timer/attribution_composer.h"

#include <gtkmm/image.h>
#include <pangomm/attributes.h>

#include <algorithm>

#include "app/base/log.h"
#include "app/core/app_theme.h"
#include "app/core/color.h"
#include "app/core/tag_field/tag_autocomplete_field.h"
#include "app/core/tagged_title_attributes.h"
#include "app/core/theme_css.h"
#include "app/core/ui/screen_context.h"
#include "app/features/timer/attribution_style.h"
#include "app/data/repositories/task_repository.h"
#include "engine/view.h"

namespace kelvara {

namespace {

constexpr int kNoteMinWidth = 36;
constexpr int kNoteMaxWidth = 150;

// Reads the theme colour kv_primary from the widget's style context and scales each 0..1 channel
// to 0..255 with rounding (0.5 gives 128). When the theme defines no such colour, the light
// theme's primary is used.
Color primaryOf(Gtk::Widget& widget) {
  Gdk::RGBA rgba;
  if (widget.get_style_context()->lookup_color("kv_primary", rgba))
    return Color::fromArgb(255, static_cast<int>(rgba.get_red() * 255 + 0.5),
                           static_cast<int>(rgba.get_green() * 255 + 0.5), static_cast<int>(rgba.get_blue() * 255 + 0.5));
  return buildAppTheme(Brightness::light).scheme.primary;
}

// Makes a flat, icon-only button. The same name serves as tooltip and as accessible name, since
// the button shows no text.
void makeIconButton(Gtk::Button& button, const char* icon, int pixelSize, const std::string& accessibleName) {
  auto* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(pixelSize);
  button.set_image(*image);
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class(theme_class::iconButton);
  button.set_tooltip_text(accessibleName);
  button.get_accessible()->set_name(accessibleName);
}

}  // namespace

void setTaggedTitle(Gtk::Label& label, const std::vector<std::string>& tags, const std::string& title,
                    bool strikethrough, double scale, const std::string& prefix) {
  // Strikethrough and scale, when asked for, go into one base list for the whole label; a scale of
  // 1.0 adds nothing.
  Pango::AttrList base;
  if (strikethrough) {
    auto attribute = Pango::Attribute::create_attr_strikethrough(true);
    base.insert(attribute);
  }
  if (scale != 1.0) {
    auto attribute = Pango::Attribute::create_attr_scale(scale);
    base.insert(attribute);
  }
  std::vector<TitleRun> runs;
  // A non-empty prefix is put ahead of the title runs as a run of its own with its flag false.
  if (!prefix.empty()) runs.push_back({prefix, false});
  for (auto& run : tagPrefixedTitleRuns(tags, title)) runs.push_back(std::move(run));
  auto styled = tagPrefixedTitleAttributes(runs, base, primaryOf(label));
  label.set_text(styled.text);
  label.set_attributes(styled.attributes);
}

struct AttributionComposer::Chip {
  Gtk::FlowBoxChild child;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Label title;
  Gtk::Entry note;
  Gtk::Button close;

  // The note field grows with its text, from 36 to 150 pixels.
  void fitNote() {
    int width = 0, height = 0;
    // An empty entry is sized to its placeholder, so the hint shows up to the maximum width.
    const std::string text = note.get_text().empty() ? note.get_placeholder_text() : note.get_text();
    note.create_pango_layout(text)->get_pixel_size(width, height);
    // Adds 8 pixels of slack to the measured text: a 20 px text asks for 36, a 100 px text for 108
    // and a 300 px text for 150. The height is left free (-1).
    note.set_size_request(std::clamp(width + 8, kNoteMinWidth, kNoteMaxWidth), -1);
  }
};

AttributionComposer::AttributionComposer(ScreenContext& context, std::map<std::string, std::string> initialRemarks,
                                         Texts texts, std::function<void(std::string)> onRemove)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      _context(context),
      _initialRemarks(std::move(initialRemarks)),
      _texts(std::move(texts)),
      _onRemove(std::move(onRemove)),
      _frame(Gtk::ORIENTATION_VERTICAL) {
  set_name("attribution-composer");
  _hint.set_text(_texts.hint);
  _hint.set_xalign(0);
  _hint.set_line_wrap(true);  // a narrow window shows the whole hint on more lines
  _hint.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _hint.get_style_context()->add_class(theme_class::hint);
  _hint.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
  _hint.set_name("attribution-composer-hint");
  // no_show_all keeps a parent's show_all from overriding the visibility that setTasks gives the
  // hint and the frame.
  _hint.set_no_show_all(true);
  _frame.set_name("attribution-composer-chips");
  styleAttribution(_frame, {"kv-attribution-composer"});
  _chips.set_selection_mode(Gtk::SELECTION_NONE);
  _chips.set_homogeneous(false);
  // Up to 20 chips per line; not homogeneous, so each chip keeps its own width.
  _chips.set_max_children_per_line(20);
  _chips.set_column_spacing(4);
  _chips.set_row_spacing(4);
  _frame.pack_start(_chips, Gtk::PACK_SHRINK);
  pack_start(_hint, Gtk::PACK_SHRINK);
  pack_start(_frame, Gtk::PACK_SHRINK);
  _hint.show();
  _chips.show();
  // The frame is never shown here, so it stays hidden until setTasks has a chip to show.
  _frame.set_no_show_all(true);
  // Chips there when the sheet opens get no focus; the ones chosen later do.
  context.view().afterNextFrame([alive = std::weak_ptr<bool>(_alive), this] {
    // lock() fails once the composer and its _alive pointer are destroyed, so a frame that comes
    // after that touches nothing.
    if (alive.lock()) _ready = true;
  });
}

AttributionComposer::~AttributionComposer() {
  *_alive = false;
  // Detaches the shown chips first. _chipsById is declared after _chips and so is destroyed before
  // it, and this way the chip widgets are no longer its children when they are freed.
  for (const auto& id : _shown) _chips.remove(_chipsById.at(id)->child);
}

AttributionComposer::Chip& AttributionComposer::_ensure(const TaskRow& task) {
  // operator[] inserts an empty slot for an unknown id, so this one lookup both finds an existing
  // chip and reserves the place for a new one.
  auto& slot = _chipsById[task.id];
  if (slot) return *slot;
  slot = std::make_unique<Chip>();
  Chip& chip = *slot;
  const std::string id = task.id;
  chip.child.set_name("attribution-chip-" + id);
  chip.child.set_can_focus(false);
  chip.child.get_style_context()->add_class(theme_class::chip);
  chip.title.set_name("attribution-chip-title-" + id);
  chip.title.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
  chip.title.set_ellipsize(Pango::ELLIPSIZE_END);
  chip.title.set_max_width_chars(24);
  chip.note.set_name("attribution-note-" + id);
  chip.note.set_has_frame(false);
  chip.note.set_width_chars(0);
  chip.note.set_placeholder_text(_texts.noteHint);
  styleAttribution(chip.note, {"kv-attribution-note"});
  if (auto remark = _initialRemarks.find(id); remark != _initialRemarks.end()) chip.note.set_text(remark->second);
  // Capturing the chip by reference holds because no shown code erases a slot of _chipsById.
  chip.note.signal_changed().connect([&chip] { chip.fitNote(); });
  chip.fitNote();
  makeIconButton(chip.close, "window-close-symbolic", 14, _texts.removeName);
  chip.close.set_name("attribution-chip-remove-" + id);
  chip.close.get_style_context()->add_class(theme_class::hint);
  chip.close.signal_clicked().connect([this, id] { runGuarded("attribution chip", [&] { _onRemove(id); }); });
  chip.row.pack_start(chip.title, Gtk::PACK_SHRINK);
  chip.row.pack_start(chip.note, Gtk::PACK_SHRINK);
  chip.row.pack_start(chip.close, Gtk::PACK_SHRINK);
  chip.child.add(chip.row);
  chip.child.show_all();
  return chip;
}

void AttributionComposer::setTasks(const std::vector<TaskRow>& tasks, const std::vector<std::string>& chosenIds) {
  std::vector<std::string> wanted;
  std::string newest;
  for (const auto& task : tasks) {
    Chip& chip = _ensure(task);
    // newest ends as the last task, in list order, whose id was not yet in _chosenBefore, because
    // _chosenBefore is only updated after this loop.
    if (!_chosenBefore.count(task.id)) newest = task.id;
    setTaggedTitle(chip.title, task.parentId ? std::vector<std::string>{} : TaskRepository::decodeTags(task.tags),
                   task.title);
    wanted.push_back(task.id);
  }
  // The set is filled from chosenIds, not from tasks, so an id whose row has not arrived yet still
  // counts as chosen.
  for (const auto& id : chosenIds) _chosenBefore.insert(id);
  if (wanted != _shown) {
    // Chips keep their place (and their focus) when others come or go: only those gone are
    // taken out, and new ones go to the end, which is the order of choice.
    std::vector<std::string> kept;
    for (const auto& id : _shown) {
      if (std::find(wanted.begin(), wanted.end(), id) == wanted.end())
        _chips.remove(_chipsById.at(id)->child);
      else
        kept.push_back(id);
    }
    // If the kept chips are no longer the start of wanted, in the same order, appending cannot
    // reach that order, so every kept chip is taken out and all of wanted is added again. With
    // shown [a,b,c] and wanted [a,c,d], b goes, [a,c] is a prefix and d is appended. With wanted
    // [c,a], everything is added again.
    const bool prefixKept = std::equal(kept.begin(), kept.end(), wanted.begin(), wanted.begin() + std::min(kept.size(), wanted.size()));
    if (!prefixKept) {
      for (const auto& id : kept) _chips.remove(_chipsById.at(id)->child);
      kept.clear();
    }
    // Adds only the chips past the kept prefix, in wanted order.
    for (size_t i = kept.size(); i < wanted.size(); ++i) _chips.add(_chipsById.at(wanted[i])->child);
    _shown = wanted;
  }
  // The hint shows only while no chip is shown, and the frame only while one is.
  _hint.set_visible(_shown.empty());
  _frame.set_visible(!_shown.empty());

  if (_ready && !newest.empty()) {
    _context.view().afterNextFrame([alive = std::weak_ptr<bool>(_alive), this, newest] {
      if (!alive.lock()) return;
      // By the time the frame comes, the chip may have been taken out or may not be mapped; in
      // either case focus is left alone.
      auto shown = std::find(_shown.begin(), _shown.end(), newest);
      if (shown == _shown.end()) return;
      Gtk::Entry& note = _chipsById.at(newest)->note;
      // Focusing without selecting leaves the note's existing text unselected, so the next
      // keystroke does not replace it.
      if (note.get_mapped()) note.grab_focus_without_selecting();
    });
  }
}

std::map<std::string, std::string> AttributionComposer::remarks() const {
  std::map<std::string, std::string> out;
  for (const auto& [id, chip] : _chipsById) out[id] = chip->note.get_text();
  return out;
}

Gtk::Entry* AttributionComposer::noteEntry(const std::string& id) {
  auto found = _chipsById.find(id);
  return found == _chipsById.end() ? nullptr : &found->second->note;
}

AttributionAddTaskField::AttributionAddTaskField(ScreenContext& context, Texts texts,
                                                 std::function<void(std::string)> onSubmit,
                                                 std::function<void()> onCancel)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), _onSubmit(std::move(onSubmit)), _onCancel(std::move(onCancel)) {
  set_name("attribution-add-field");
  TagFieldOptions options;
  options.hint = texts.hint;
  options.autofocus = true;
  // Enter in the tag field and the Add button both end in _submit; each handler runs inside
  // runGuarded under its own label.
  options.onSubmit = [this] { runGuarded("attribution add field", [&] { _submit(); }); };
  _field = std::make_unique<TagAutocompleteField>(context.container(), std::move(options));
  _field->set_name("attribution-add-entry");
  _field->set_hexpand(true);
  _add.set_label(texts.action);
  _add.set_name("attribution-add-button");
  _add.set_relief(Gtk::RELIEF_NONE);
  _add.get_style_context()->add_class(theme_class::textButton);
  _add.signal_clicked().connect([this] { runGuarded("attribution add button", [&] { _submit(); }); });
  makeIconButton(_close, "window-close-symbolic", 16, texts.closeName);
  _close.set_name("attribution-add-close");
  _close.signal_clicked().connect([this] {
    runGuarded("attribution add close", [&] {
      // The typed text is cleared before _onCancel runs.
      _field->clear();
      _onCancel();
    });
  });
  pack_start(*_field, Gtk::PACK_EXPAND_WIDGET);
  pack_start(_add, Gtk::PACK_SHRINK);
  pack_start(_close, Gtk::PACK_SHRINK);
  show_all();
}

AttributionAddTaskField::~AttributionAddTaskField() = default;

void AttributionAddTaskField::setBusy(bool busy) { _add.set_sensitive(!busy); }

void AttributionAddTaskField::restoreText(const std::string& text) {
  if (!_field->text().empty()) return;  // the user has typed something new meanwhile
  _field->set_text(text);
  // -1 moves the cursor to the end of the restored text.
  _field->set_position(-1);
}

void AttributionAddTaskField::_submit() {
  // Reads, clears, then hands on. _onSubmit sees an empty field, so a later restoreText after a
  // failure finds it empty unless the person has typed again.
  const std::string text = _field->text();
  _field->clear();
  _onSubmit(text);
}

}  // namespace kelvara
