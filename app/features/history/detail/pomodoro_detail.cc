/*
 * Builds the two dialog cards for a pomodoro session and the coroutines that present them through
 * a DialogHost and wait on a ModalResult. One card is a read-only grid of label and value rows
 * with edit and close buttons; the other is a note editor with a multi-line field and cancel and
 * save buttons. In the detail dialog, a click on edit starts a detached task that awaits editNote;
 * if that yields a note, onNoteChanged hears it and the card's note row is redrawn. In the note
 * dialog, save starts a detached saveNote that trims the text, awaits the caller's save and only
 * then finishes the result. Each card is held by a unique_ptr in the presenting coroutine, so it
 * lives until the awaited result returns.
 */
#include "app/features/history/detail/pomodoro_detail.h"

#include <gtkmm/grid.h>

#include "app/base/log.h"
#include "app/base/utf8_text.h"
#include "app/core/app_theme.h"
#include "app/core/painted_icon.h"
#include "app/core/tagged_title_attributes.h"
#include "app/core/theme_css.h"
#include "app/core/ui/dialog_host.h"
#include "app/core/ui/fitting_scroller.h"
#include "app/core/ui/modal_result.h"
#include "app/features/history/detail/detail_model.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

void padCard(Gtk::Box& card) {
  card.set_margin_start(20);
  card.set_margin_end(20);
  card.set_margin_top(20);
  card.set_margin_bottom(12);
}

void styleActions(Gtk::Box& box) { box.set_halign(Gtk::ALIGN_END); }

}  // namespace

// Sets plain text plus Pango attributes built from the runs, with the tag prefix in tagColor;
// markup is turned off so characters such as < or & in a title show as typed instead of being
// parsed.
void setRuns(Gtk::Label& label, const std::vector<TitleRun>& runs, Color tagColor) {
  TitleAttributes titled = tagPrefixedTitleAttributes(runs, Pango::AttrList(), tagColor);
  label.set_use_markup(false);
  label.set_text(titled.text);
  label.set_attributes(titled.attributes);
}

// Looks up the named color kv_primary in the widget's style context and rounds each 0..1 channel
// to 0..255, so 0.5 becomes 0.5 * 255 + 0.5 = 128; if the style defines no such color, the light
// theme's primary is used.
Color primaryColorOf(Gtk::Widget& widget) {
  Gdk::RGBA rgba;
  if (widget.get_style_context()->lookup_color("kv_primary", rgba)) {
    return Color::fromArgb(255, static_cast<int>(rgba.get_red() * 255 + 0.5),
                           static_cast<int>(rgba.get_green() * 255 + 0.5), static_cast<int>(rgba.get_blue() * 255 + 0.5));
  }
  return buildAppTheme(Brightness::light).scheme.primary;
}

PomodoroDetailCard::PomodoroDetailCard(const AppLocalizations& strings, ClockStyle clock,
                                       const PomodoroSession& session, const std::vector<TaskRow>& todos)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      _strings(strings),
      _clock(std::move(clock)),
      _session(session),
      _todos(todos) {
  set_name("pomodoro-detail");
  set_size_request(300, -1);
  padCard(*this);
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  title->pack_start(*Gtk::make_managed<TomatoIcon>(20), Gtk::PACK_SHRINK);
  auto* titleText = Gtk::make_managed<Gtk::Label>(strings.pomodoroDetailTitle());
  titleText->get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
  title->pack_start(*titleText, Gtk::PACK_SHRINK);
  pack_start(*title, Gtk::PACK_SHRINK);

  // As high as the rows are at the card's width: wrapped values asked without a width would
  // count the lines of their narrowest form and leave an empty band above the buttons.
  auto* scroller = Gtk::make_managed<FittingScroller>();
  scroller->set_max_content_height(360);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(8);
  grid->set_column_spacing(8);
  // The rows are computed once, with the note stored on the session; the values are filled in
  // after the grid has been added to the scroller.
  const auto rows = pomodoroDetailRows(strings, _clock, session, todos, session.note);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* label = Gtk::make_managed<Gtk::Label>(rows[i].label);
    label->set_size_request(76, -1);
    label->set_xalign(0);
    label->set_yalign(0);
    label->get_style_context()->add_class(theme_class::hint);
    label->get_style_context()->add_class(textStyleClass(TextStyleRole::bodySmall));
    auto* value = Gtk::make_managed<Gtk::Label>();
    value->set_xalign(0);
    value->set_line_wrap(true);
    value->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    value->set_hexpand(true);
    value->set_max_width_chars(28);
    value->get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
    grid->attach(*label, 0, static_cast<int>(i));
    grid->attach(*value, 1, static_cast<int>(i));
    _values.push_back(value);
  }
  scroller->add(*grid);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  // The card is not yet realized here, so every value first takes the light theme's primary; the
  // realize handler then recomputes the rows and repaints only the value at index 4 with the color
  // the widget's own theme resolves.
  const Color tag = buildAppTheme(Brightness::light).scheme.primary;
  for (size_t i = 0; i < rows.size(); ++i) setRuns(*_values[i], rows[i].value, tag);
  signal_realize().connect([this] {
    const auto rows = pomodoroDetailRows(_strings, _clock, _session, _todos, _session.note);
    setRuns(*_values[4], rows[4].value, primaryColorOf(*this));
  });

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  styleActions(*actions);
  _edit.set_label(strings.editNoteTitle());
  _close.set_label(strings.close());
  for (Gtk::Button* button : {&_edit, &_close}) {
    button->get_style_context()->add_class(theme_class::textButton);
    actions->pack_start(*button, Gtk::PACK_SHRINK);
  }
  pack_start(*actions, Gtk::PACK_SHRINK);
  show_all();
}

// Recomputes all rows with the new note but replaces only the value at index 5, passing the color
// of the theme currently in effect.
void PomodoroDetailCard::showNote(const std::optional<std::string>& note) {
  const auto rows = pomodoroDetailRows(_strings, _clock, _session, _todos, note);
  setRuns(*_values[5], rows[5].value, primaryColorOf(*this));
}

NoteEditorCard::NoteEditorCard(const AppLocalizations& strings, const std::string& note)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_name("note-editor");
  set_size_request(300, -1);
  padCard(*this);
  // This card's texts are fixed Chinese or English strings, picked by isChineseStrings, and do not
  // come from the localization getters.
  const bool zh = isChineseStrings(strings);
  _title.set_text(zh ? "编辑备注" : "Edit note");
  _title.set_xalign(0);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
  pack_start(_title, Gtk::PACK_SHRINK);

  _field.set_name("note-field");
  _field.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  _field.set_accepts_tab(false);
  _field.get_buffer()->set_text(note);
  _field.get_accessible()->set_name(zh ? "备注内容" : "Note content");
  // Three to eight lines of the field's font.
  auto layout = _field.create_pango_layout("Ag");
  int width = 0, lineHeight = 0;
  layout->get_pixel_size(width, lineHeight);
  lineHeight = std::max(lineHeight, 16);
  _scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroller.set_min_content_height(3 * lineHeight + 12);
  _scroller.set_max_content_height(8 * lineHeight + 12);
  _scroller.set_propagate_natural_height(true);
  _scroller.get_style_context()->add_class(theme_class::inputField);
  _scroller.add(_field);
  _hint.set_text(zh ? "备注内容" : "Note content");
  _hint.set_halign(Gtk::ALIGN_START);
  _hint.set_valign(Gtk::ALIGN_START);
  _hint.set_margin_start(6);
  _hint.set_margin_top(4);
  _hint.get_style_context()->add_class(theme_class::hint);
  _fieldLayer.add(_scroller);
  _fieldLayer.add_overlay(_hint);
  // Pass-through lets clicks on the placeholder reach the text field beneath it.
  _fieldLayer.set_overlay_pass_through(_hint, true);
  pack_start(_fieldLayer, Gtk::PACK_EXPAND_WIDGET);
  // The placeholder shows only while the buffer is empty. It is run once more after show_all,
  // which would otherwise leave it visible over an existing note.
  const auto showHint = [this] { _hint.set_visible(_field.get_buffer()->size() == 0); };
  _field.get_buffer()->signal_changed().connect(showHint);

  styleActions(_buttons);
  _cancel.set_label(zh ? "取消" : "Cancel");
  _save.set_label(zh ? "保存" : "Save");
  _cancel.get_style_context()->add_class(theme_class::textButton);
  _save.get_style_context()->add_class(theme_class::filledButton);
  _save.get_style_context()->add_class("suggested-action");
  _buttons.pack_start(_cancel, Gtk::PACK_SHRINK);
  _buttons.pack_start(_save, Gtk::PACK_SHRINK);
  pack_start(_buttons, Gtk::PACK_SHRINK);
  show_all();
  showHint();
  // The field takes focus each time the card is mapped, so typing can begin at once.
  signal_map().connect([this] { _field.grab_focus(); });
}

std::string NoteEditorCard::text() const { return _field.get_buffer()->get_text().raw(); }
void NoteEditorCard::setText(const std::string& text) { _field.get_buffer()->set_text(text); }

namespace {

Task<void> saveNote(std::shared_ptr<bool> alive, NoteEditorCard* card, ModalResult<std::string> result,
                    std::function<Task<void>(std::string)> save, std::function<bool()> stillShown,
                    std::function<void()> afterSave) {
  // The text is read before the first suspension, while the card still exists; after trimming it
  // can be empty, and it is still saved.
  const std::string text = trimWhitespace(card->text());
  // On failure the error is logged and the result stays unfinished, so the dialog remains open and
  // the user can retry or cancel.
  try {
    co_await save(text);
  } catch (...) {
    debugLog("Saving the note failed: " + describeCurrentException());
    co_return;  // the editor stays, with its text
  }
  // alive turns false once editNoteInDialog has resumed, and stillShown lets the caller decline to
  // finish. afterSave runs after any successful save, even when the result was not finished, and
  // runGuarded wraps the call.
  if (*alive && stillShown()) result.finish(text);
  if (afterSave) runGuarded("note reload", afterSave);
}

}  // namespace

// Yields the trimmed saved text, or an empty optional when cancel finishes the result without a
// value.
Task<std::optional<std::string>> editNoteInDialog(DialogHost& dialogs, std::shared_ptr<const AppLocalizations> strings,
                                                  std::string note, std::function<Task<void>(std::string)> save,
                                                  std::function<bool()> stillShown, std::function<void()> afterSave) {
  ModalResult<std::string> result;
  auto card = std::make_unique<NoteEditorCard>(*strings, note);
  auto alive = std::make_shared<bool>(true);
  card->cancelButton().signal_clicked().connect([result] { result.finish(); });
  // Only a raw pointer to the card is captured; saveNote reads it synchronously before awaiting,
  // and the alive flag stands in for the card's lifetime afterwards.
  card->saveButton().signal_clicked().connect([alive, card = card.get(), result, save, stillShown, afterSave] {
    detach(saveNote(alive, card, result, save, stillShown, afterSave), "note save");
  });
  DialogOptions options;
  options.name = "note-editor-layer";
  auto shown = dialogs.present(*card, result, options);
  std::optional<std::string> saved = co_await std::move(shown);
  *alive = false;
  co_return saved;
}

Task<void> showPomodoroDetailDialog(DialogHost& dialogs, std::shared_ptr<const AppLocalizations> strings, bool use12Hour,
                                    PomodoroSession session, std::vector<TaskRow> todos,
                                    std::function<Task<std::optional<std::string>>()> editNote,
                                    std::function<void(std::string)> onNoteChanged) {
  ModalResult<bool> result;
  // The card formats times with the locale name of the strings and the given 12-hour flag.
  auto card = std::make_unique<PomodoroDetailCard>(*strings, ClockStyle{strings->localeName(), use12Hour}, session, todos);
  card->closeButton().signal_clicked().connect([result] { result.finish(true); });
  card->editButton().signal_clicked().connect([result, card = card.get(), editNote, onNoteChanged] {
    // The coroutine gets its inputs as parameters rather than captures, because parameters are
    // copied into the coroutine frame while captures would die with this temporary lambda as soon
    // as the handler returns.
    auto body = [](ModalResult<bool> result, PomodoroDetailCard* card,
                   std::function<Task<std::optional<std::string>>()> editNote,
                   std::function<void(std::string)> onNoteChanged) -> Task<void> {
      std::optional<std::string> note = co_await editNote();
      if (!note) co_return;
      if (onNoteChanged) onNoteChanged(*note);
      if (!result.finished()) card->showNote(*note);  // the card lives until the result
    };
    detach(body(result, card, editNote, onNoteChanged), "note edit");
  });
  DialogOptions options;
  options.name = "pomodoro-detail-layer";
  auto shown = dialogs.present(*card, result, options);
  // The boolean result is discarded; the task only signals that the dialog has closed.
  co_await std::move(shown);
}

}  // namespace kelvara
