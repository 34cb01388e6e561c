/*
 * Builds the timer tab as a centred column: a phase header with a tomato or cup icon, a drawn
 * progress ring with the time and a counter line laid over it, a flow of control buttons, and a
 * rounded pill with today's count. The constructor builds the widgets once, then watches the timer
 * state, the strings and the two pomodoro counts through the provider container, each watch
 * refreshing only its own part of the page. Texts, colour names and button specs all come from the
 * view-model functions, so the widgets here decide nothing about the timer. Clicks reach
 * _onAction, which calls the timer engine without waiting and asks before a work period is
 * abandoned.
 */
#include "app/features/timer/timer_screen.h"

#include <gtkmm/cssprovider.h>

#include <cmath>
#include <utility>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/core/painted_icon.h"
#include "app/core/theme_css.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/features/timer/timer_engine.h"
#include "app/features/timer/timer_providers.h"
#include "app/features/timer/timer_view_model.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {
namespace {

// Requested width and height of the ring area; _drawRing takes its radius from the allocated size,
// e.g. 220 / 2 - 11 - 8 = 91.
constexpr int kRingSize = 220;
// Stroke width of both the faint full track and the progress arc.
constexpr double kArcWidth = 11;

// Adds `css` as a new provider one step above application priority, so its rules override the
// theme's application-level rules; each call adds one more provider to the widget.
void applyCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// Looks up a colour the theme defines by name (as used with @name in CSS); an unknown name gives
// opaque mid grey instead of failing.
Gdk::RGBA themeColor(Gtk::Widget& widget, const char* name) {
  Gdk::RGBA color;
  if (!widget.get_style_context()->lookup_color(name, color)) color.set_rgba(0.5, 0.5, 0.5, 1);
  return color;
}

// The count an async value holds, or 0 when it holds none, so the counters and the pill treat a
// missing count as nothing completed.
int64_t countOf(const AsyncValue<int64_t>& value) { return value.hasValue() ? *value.value() : 0; }

// Large bold digits of one width with letter spacing 2, so the time does not shift as it runs.
void styleTime(Gtk::Label& label) {
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(weight);
  // Absolute size is in device units, so the digits stay 46 px whatever the font scaling.
  auto size = Pango::Attribute::create_attr_size_absolute(46 * PANGO_SCALE);
  attributes.insert(size);
  auto spacing = Pango::Attribute::create_attr_letter_spacing(2 * PANGO_SCALE);
  attributes.insert(spacing);
  // Tabular figures give every digit the same advance; the attribute goes in through the C API,
  // and the list takes ownership of it.
  pango_attr_list_insert(attributes.gobj(), pango_attr_font_features_new("tnum"));
  label.set_attributes(attributes);
}

// Paints the pill's flame in the theme's success colour: the path is laid out on a 16×16 grid,
// scaled by the smaller side and centred, e.g. a 16×20 area gives scale 1 and a 2 px top offset.
// Returning true ends the draw emission.
bool drawFire(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget) {
  const Gdk::RGBA color = themeColor(widget, "kv_success");
  const double w = widget.get_allocated_width(), h = widget.get_allocated_height();
  const double s = std::min(w, h) / 16.0;
  cr->translate((w - 16 * s) / 2, (h - 16 * s) / 2);
  cr->scale(s, s);
  cr->move_to(8, 1);
  cr->curve_to(9, 4, 13, 6, 13, 10);
  cr->curve_to(13, 13, 10.8, 15, 8, 15);
  cr->curve_to(5.2, 15, 3, 13, 3, 10);
  cr->curve_to(3, 7.5, 5, 6.5, 5.5, 4.5);
  cr->curve_to(6.5, 6, 7, 7, 7, 8);
  cr->curve_to(8, 6, 8.5, 4, 8, 1);
  cr->close_path();
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  cr->fill();
  return true;
}

}  // namespace

TimerScreen::TimerScreen(ScreenContext& context)
    : _context(context), _tomato(std::make_unique<TomatoIcon>(28)), _cup(std::make_unique<CupIcon>(28)) {
  set_name("timer-screen");
  // Never scrolls sideways; scrolls vertically only when the column is taller than the page.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  _column.set_halign(Gtk::ALIGN_CENTER);
  _column.set_valign(Gtk::ALIGN_CENTER);
  _column.set_margin_top(24);
  _column.set_margin_bottom(24);
  _column.set_margin_start(16);
  _column.set_margin_end(16);
  add(_column);

  _header.set_halign(Gtk::ALIGN_CENTER);
  _phaseLabel.set_name("timer-phase");
  _phaseLabel.get_style_context()->add_class(textStyleClass(TextStyleRole::headlineSmall));
  // Both icons are packed; _showPhase makes exactly one of them visible.
  _header.pack_start(*_tomato, Gtk::PACK_SHRINK);
  _header.pack_start(*_cup, Gtk::PACK_SHRINK);
  _header.pack_start(_phaseLabel, Gtk::PACK_SHRINK);
  _column.pack_start(_header, Gtk::PACK_SHRINK);

  _ring.set_name("timer-ring");
  _ring.set_size_request(kRingSize, kRingSize);
  _ring.set_halign(Gtk::ALIGN_CENTER);
  // The ring is painted by hand; the time and counters sit above it in the overlay built below.
  _ring.signal_draw().connect(sigc::mem_fun(*this, &TimerScreen::_drawRing));
  _time.set_name("timer-time");
  styleTime(_time);
  _counters.set_name("timer-counters");
  _counters.get_style_context()->add_class(textStyleClass(TextStyleRole::bodySmall));
  _counters.get_style_context()->add_class(theme_class::hint);
  _clockText.set_halign(Gtk::ALIGN_CENTER);
  _clockText.set_valign(Gtk::ALIGN_CENTER);
  _clockText.pack_start(_time, Gtk::PACK_SHRINK);
  _clockText.pack_start(_counters, Gtk::PACK_SHRINK);
  _clock.set_halign(Gtk::ALIGN_CENTER);
  _clock.add(_ring);
  // As an overlay the text box is centred over the ring drawing rather than placed beside it.
  _clock.add_overlay(_clockText);
  _column.pack_start(_clock, Gtk::PACK_SHRINK);

  _controls.set_name("timer-controls");
  _controls.set_selection_mode(Gtk::SELECTION_NONE);
  _controls.set_halign(Gtk::ALIGN_CENTER);
  _controls.set_column_spacing(12);
  _controls.set_row_spacing(12);
  // One to two buttons per line, so two buttons sit side by side and wrap under each other when
  // space runs short.
  _controls.set_min_children_per_line(1);
  _controls.set_max_children_per_line(2);
  _column.pack_start(_controls, Gtk::PACK_SHRINK);

  _pill.set_name("timer-today-pill");
  _pill.set_halign(Gtk::ALIGN_CENTER);
  _fire.set_size_request(16, 16);
  // The flame is a drawn shape in the success colour, not an icon from the theme.
  _fire.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return drawFire(cr, _fire); });
  _pillLabel.set_name("timer-today-text");
  _pillLabel.get_style_context()->add_class(textStyleClass(TextStyleRole::labelMedium));
  applyCss(_pillLabel, "label { color: @kv_success; font-weight: 600; }");
  // Gives the pill its soft colour and rounded look through CSS as well; the draw handler below
  // paints the capsule itself.
  applyCss(_pill, "* { background-color: @kv_success_soft; border-radius: 999px; }");
  _pillBox.set_margin_start(14);
  _pillBox.set_margin_end(14);
  _pillBox.set_margin_top(6);
  _pillBox.set_margin_bottom(6);
  _pillBox.pack_start(_fire, Gtk::PACK_SHRINK);
  _pillBox.pack_start(_pillLabel, Gtk::PACK_SHRINK);
  _pill.add(_pillBox);
  // Connected with `after` false, so this runs before the default handler; returning true then
  // skips the event box's own painting, which is why the child is drawn here by hand.
  _pill.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        // A fully rounded pill: the event box paints a plain rectangle otherwise.
        const double w = _pill.get_allocated_width(), h = _pill.get_allocated_height(), r = h / 2;
        const Gdk::RGBA soft = themeColor(_pill, "kv_success_soft");
        // Two half circles of radius h/2 joined by close_path form the capsule, e.g. a 120×30 pill
        // has half circles centred at x 15 and x 105.
        cr->arc(r, r, r, M_PI / 2, 3 * M_PI / 2);
        cr->arc(w - r, r, r, -M_PI / 2, M_PI / 2);
        cr->close_path();
        cr->set_source_rgba(soft.get_red(), soft.get_green(), soft.get_blue(), soft.get_alpha());
        cr->fill();
        if (auto* child = _pill.get_child()) _pill.propagate_draw(*child, cr);
        return true;
      },
      false);
  _column.pack_start(_pill, Gtk::PACK_SHRINK);
  // Shows every widget once, before the four state-driven ones are marked below.
  show_all();
  // These follow the timer; a show_all() of the page around must not bring them back.
  for (Gtk::Widget* shownByState : {static_cast<Gtk::Widget*>(_tomato.get()), static_cast<Gtk::Widget*>(_cup.get()),
                                    static_cast<Gtk::Widget*>(&_counters), static_cast<Gtk::Widget*>(&_pill)}) {
    shownByState->set_no_show_all(true);
  }

  ProviderContainer& container = context.container();
  // Wraps a handler so the watched value is ignored and the call goes through runGuarded under the
  // name `what`; the wrapped handlers reread what they need from the container.
  auto guarded = [](const char* what, auto fn) {
    return [what, fn](const auto&) { runGuarded(what, fn); };
  };
  // The header depends on the phase alone: label text, colour and which icon is shown.
  _watches.push_back(container.watch(timerProvider.select([](const TimerState& s) { return s.phase; }),
                                     guarded("timer phase", [this] { _showPhase(); })));
  // A language change rewrites every text on the page; the buttons are rebuilt from the status and
  // phase read here, because this watch carries no state.
  _watches.push_back(container.watch(stringsProvider, guarded("timer strings", [this] {
    _showPhase();
    _showCounters();
    const TimerState& state = _context.container().read(timerProvider);
    _showButtons(state.status, state.phase);
    _showPill();
  })));
  // Pairing progress with phase also redraws on a phase change with equal progress, e.g. idle work
  // and idle rest both give 1.0 yet need different colours. _drawRing reads the colour from
  // _phase, which _showPhase sets.
  _watches.push_back(container.watch(
      timerProvider.select([](const TimerState& s) { return std::make_pair(timerRingProgress(s), s.phase); }),
      [this](const std::pair<double, TimerPhase>& ring) {
        _progress = ring.first;
        _ring.queue_draw();
      }));
  // The label follows the formatted remaining time, e.g. 1499 s shows "24:59".
  _watches.push_back(container.watch(timerProvider.select([](const TimerState& s) { return s.displayTime(); }),
                                     [this](const std::string& time) { _time.set_text(time); }));
  // The counter line depends on phase and status too: it is hidden in breaks, and a started work
  // period counts as the next pomodoro.
  _watches.push_back(
      container.watch(timerProvider.select([](const TimerState& s) { return std::make_pair(s.phase, s.status); }),
                      guarded("timer counters", [this] { _showCounters(); })));
  // Today's count feeds both the counter line and the pill.
  _watches.push_back(container.watch(pomodoroTodayCountProvider, guarded("timer today", [this] {
    _showCounters();
    _showPill();
  })));
  _watches.push_back(
      container.watch(pomodoroTotalCountProvider, guarded("timer total", [this] { _showCounters(); })));
  // The buttons are rebuilt only for a new status or phase, which the key hands straight to
  // _showButtons.
  _watches.push_back(
      container.watch(timerProvider.select([](const TimerState& s) { return std::make_pair(s.status, s.phase); }),
                      [this](const std::pair<TimerStatus, TimerPhase>& key) {
                        runGuarded("timer controls", [&] { _showButtons(key.first, key.second); });
                      }));
}

// Marks the screen as gone through the shared `_alive` flag, then releases the watches, whose
// callbacks capture `this`.
TimerScreen::~TimerScreen() {
  *_alive = false;
  _watches.clear();
}

// Non-owning pointers to the current buttons; _showButtons destroys them on its next rebuild.
std::vector<Gtk::Button*> TimerScreen::buttons() const {
  std::vector<Gtk::Button*> out;
  for (const auto& button : _buttons) out.push_back(button.get());
  return out;
}

// Stores the phase in _phase for _drawRing, then sets the label text and colour and shows the
// tomato in work, the cup in either break.
void TimerScreen::_showPhase() {
  const auto strings = _context.container().read(stringsProvider);
  _phase = _context.container().read(timerProvider).phase;
  _phaseLabel.set_text(timerPhaseLabel(*strings, _phase));
  // The colour comes from the phase's theme colour name, e.g. @kv_amber in a break; each call adds
  // one more provider.
  applyCss(_phaseLabel, std::string("label { color: @") + timerPhaseColorName(_phase) + "; font-weight: bold; }");
  _tomato->set_visible(!isBreakPhase(_phase));
  _cup->set_visible(isBreakPhase(_phase));
}

// Rebuilds the counter line from the current state and both counts; with no text it is emptied and
// hidden, e.g. idle work with 0 today and 0 in total.
void TimerScreen::_showCounters() {
  ProviderContainer& container = _context.container();
  const TimerState& state = container.read(timerProvider);
  const auto text = timerCounterText(*container.read(stringsProvider), state.phase, state.status,
                                     countOf(container.read(pomodoroTodayCountProvider)),
                                     countOf(container.read(pomodoroTotalCountProvider)));
  _counters.set_text(text.value_or(""));
  _counters.set_visible(text.has_value());
}

// Shows the pill only when today's count gives a text, i.e. at least one completed pomodoro.
void TimerScreen::_showPill() {
  ProviderContainer& container = _context.container();
  const auto text = todayPillText(*container.read(stringsProvider), countOf(container.read(pomodoroTodayCountProvider)));
  _pillLabel.set_text(text.value_or(""));
  _pill.set_visible(text.has_value());
}

// Replaces all control buttons from the current specs instead of updating them in place, so the
// order and number always match timerButtons.
void TimerScreen::_showButtons(TimerStatus status, TimerPhase phase) {
  const auto strings = _context.container().read(stringsProvider);
  // The FlowBox wraps each added child in its own FlowBoxChild, so the wrapper is removed; the
  // button itself is released by clearing _buttons.
  for (auto& button : _buttons) _controls.remove(*button->get_parent());
  _buttons.clear();
  const std::vector<TimerButton> wanted = timerButtons(*strings, status, phase);
  for (const TimerButton& spec : wanted) {
    auto button = std::make_unique<Gtk::Button>(spec.label);
    // Widget names are timer-start, timer-pause, timer-resume, or timer-cancel for the remaining
    // action.
    button->set_name(std::string("timer-") + (spec.action == TimerAction::start    ? "start"
                                              : spec.action == TimerAction::pause  ? "pause"
                                              : spec.action == TimerAction::resume ? "resume"
                                                                                   : "cancel"));
    button->set_image_from_icon_name(spec.iconName, Gtk::ICON_SIZE_BUTTON);
    button->set_always_show_image(true);
    auto style = button->get_style_context();
    // Filled buttons get the suggested-action style; the others are outlined and coloured with the
    // theme's error colour.
    if (spec.filled) {
      style->add_class(theme_class::filledButton);
      style->add_class("suggested-action");
    } else {
      style->add_class(theme_class::outlinedButton);
      applyCss(*button, "button, button label, button image { color: @kv_error; }");
    }
    if (wanted.size() == 1) button->set_size_request(200, -1);  // the lone Start is wider
    // The action is captured as an int and turned back into a TimerAction in _onAction.
    button->signal_clicked().connect(
        [this, action = static_cast<int>(spec.action)] { runGuarded("timer button", [&] { _onAction(action); }); });
    _controls.add(*button);
    // The FlowBoxChild takes no focus, so keyboard focus goes straight to the button.
    if (auto* wrapper = button->get_parent()) wrapper->set_can_focus(false);
    _buttons.push_back(std::move(button));
  }
  // Newly created GTK widgets start hidden, so the new buttons and wrappers must be shown.
  _controls.show_all();
}

// Start, pause and resume go straight to the engine, and so does cancel of a break; cancel in work
// first asks through the prompter.
void TimerScreen::_onAction(int action) {
  TimerEngine& engine = _context.container().notifier(timerProvider);
  switch (static_cast<TimerAction>(action)) {
    case TimerAction::start: detach(engine.start(), "timer start"); return;
    case TimerAction::pause: detach(engine.pause(), "timer pause"); return;
    case TimerAction::resume: detach(engine.resume(), "timer resume"); return;
    case TimerAction::cancel: break;
  }
  if (!cancelAsksFirst(_context.container().read(timerProvider).phase)) {
    detach(engine.abandon(), "timer abandon");
    return;
  }
  const AbandonQuestion question = abandonQuestion(*_context.container().read(stringsProvider));
  // The coroutine captures nothing: the context pointer and the prompt live in its frame, so it
  // never touches the screen after the question is answered.
  auto ask = [](ScreenContext* context, Prompt prompt) -> Task<void> {
    const std::optional<int> answer = co_await context->prompter().ask(std::move(prompt));
    // Not awaited: the dialog is gone already; a failure is logged by detach.
    if (answer == 1) detach(context->container().notifier(timerProvider).abandon(), "timer abandon");
  };
  // Button 0 keeps the pomodoro; button 1, in the error style, is the confirmation the answer == 1
  // check looks for. Any other answer, or none, leaves the timer running.
  detach(ask(&_context, Prompt{question.title, question.text,
                               {{question.keep, PromptButtonStyle::text}, {question.cancel, PromptButtonStyle::error}}}),
         "timer cancel question");
}

// Paints a glow, a faint full-circle track, and, when there is progress, a round-capped arc
// clockwise from twelve o'clock, e.g. progress 0.25 ends at three o'clock.
bool TimerScreen::_drawRing(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = _ring.get_allocated_width(), h = _ring.get_allocated_height();
  const double cx = w / 2, cy = h / 2;
  const double radius = std::min(w, h) / 2 - kArcWidth - 8;
  const Gdk::RGBA color = themeColor(_ring, timerPhaseColorName(_phase));
  const double r = color.get_red(), g = color.get_green(), b = color.get_blue();
  // A soft glow in the phase colour.
  auto glow = Cairo::RadialGradient::create(cx, cy, radius * 0.6, cx, cy, std::min(w, h) / 2);
  glow->add_color_stop_rgba(0, r, g, b, 0.12);
  glow->add_color_stop_rgba(1, r, g, b, 0);
  cr->set_source(glow);
  cr->paint();
  cr->set_line_width(kArcWidth);
  cr->set_source_rgba(r, g, b, 0.15);
  cr->arc(cx, cy, radius, 0, 2 * M_PI);
  cr->stroke();
  // Clamped so a progress outside 0..1 never draws more than one full turn or a backward arc.
  const double progress = std::clamp(_progress, 0.0, 1.0);
  // At 0 the arc is skipped, since a degenerate round-capped stroke would still paint a dot.
  if (progress > 0) {
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_source_rgb(r, g, b);
    cr->arc(cx, cy, radius, -M_PI / 2, -M_PI / 2 + 2 * M_PI * progress);
    cr->stroke();
  }
  return true;
}

}  // namespace kelvara
