#include "app/core/ui/popover_accessibles.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdio>
#include <set>
#include <utility>

namespace kelvara {
namespace {

using RefStateSet = AtkStateSet* (*)(AtkObject*);

// Enough for every accessible class of the toolkit.
constexpr size_t kSlotCount = 128;

// The toolkit's own state-set function of each mended class, by slot. Process-wide, like the
// classes they belong to; written on the UI thread only.
struct Mended {
  std::array<RefStateSet, kSlotCount> originals{};
  size_t used = 0;
  std::set<GType> widgetTypesSeen;
};

Mended& mended() {
  static Mended table;
  return table;
}

// What a client hears of an object whose widget is gone: "defunct", asking nothing of the
// widget. The toolkit's own answers ask the destroyed widget (a popover whether it is modal:
// a critical) or answer no state set at all (buttons, labels, windows).
template <size_t Slot>
AtkStateSet* refStateSetOrDefunct(AtkObject* object) {
  if (gtk_accessible_get_widget(GTK_ACCESSIBLE(object)) == nullptr) {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  return mended().originals[Slot](object);
}

template <size_t... Slots>
constexpr std::array<RefStateSet, kSlotCount> makeMenders(std::index_sequence<Slots...>) {
  return {&refStateSetOrDefunct<Slots>...};
}

constexpr std::array<RefStateSet, kSlotCount> kMenders = makeMenders(std::make_index_sequence<kSlotCount>{});

bool isMender(RefStateSet function) {
  for (RefStateSet mender : kMenders) {
    if (mender == function) return true;
  }
  return false;
}

// Each class has a slot of its own, so that a subclass chaining up to its parent's answer
// reaches the parent's own function.
void mendClass(AtkObjectClass* klass) {
  if (isMender(klass->ref_state_set)) return;
  Mended& table = mended();
  if (table.used == kSlotCount) {
    std::fprintf(stderr, "Accessible classes beyond %zu are not mended\n", kSlotCount);
    return;
  }
  const size_t slot = table.used++;
  table.originals[slot] = klass->ref_state_set;
  klass->ref_state_set = kMenders[slot];
}

// The first widget of each type that joins or leaves a window shows its accessible class, which
// learns to answer for a destroyed widget before any widget of that type is gone. (Popovers'
// classes are mended at once: the toolkit's accessible for a popover tied to no widget
// raises a critical as it is made.)
gboolean mendOnHierarchyChange(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (!widget || GTK_IS_POPOVER(widget)) return TRUE;
  if (!mended().widgetTypesSeen.insert(G_OBJECT_TYPE(widget)).second) return TRUE;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible && GTK_IS_WIDGET_ACCESSIBLE(accessible)) mendClass(ATK_OBJECT_GET_CLASS(accessible));
  return TRUE;  // stay connected
}

}  // namespace

void installPopoverAccessibles() {
  // The classes an accessibility client meets first; every other one as its first widget comes or goes.
  for (GType type : {GTK_TYPE_WIDGET_ACCESSIBLE, GTK_TYPE_CONTAINER_ACCESSIBLE, GTK_TYPE_POPOVER_ACCESSIBLE,
                     GTK_TYPE_WINDOW_ACCESSIBLE, GTK_TYPE_BUTTON_ACCESSIBLE, GTK_TYPE_LABEL_ACCESSIBLE}) {
    mendClass(ATK_OBJECT_CLASS(g_type_class_ref(type)));
  }
  auto* widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("hierarchy-changed", GTK_TYPE_WIDGET), 0, mendOnHierarchyChange,
                             nullptr, nullptr);
  g_type_class_unref(widgetClass);
}

}  // namespace kelvara
