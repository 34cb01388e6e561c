#include "app/core/ui/popover_accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace kelvara {
namespace {

AtkStateSet* refStateSet(AtkObject* accessible) {
  const GType popoverAccessible = gtk_popover_accessible_get_type();
  // The pop-up's own answer reads the pop-up; without one, the answer of the class above it,
  // which says "defunct".
  const GType answering = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) ? popoverAccessible
                                                                                 : g_type_parent(popoverAccessible);
  return ATK_OBJECT_CLASS(g_type_class_peek(answering))->ref_state_set(accessible);
}

void classInit(gpointer klass, gpointer) { ATK_OBJECT_CLASS(klass)->ref_state_set = refStateSet; }

GType soundPopoverAccessibleType() {
  static const GType type = [] {
    const GType parent = gtk_popover_accessible_get_type();
    GTypeQuery query;
    g_type_query(parent, &query);
    return g_type_register_static_simple(parent, "KelvaraPopoverAccessible", query.class_size, classInit,
                                         query.instance_size, nullptr, GTypeFlags{});
  }();
  return type;
}

}  // namespace

void useSoundPopoverAccessibles() {
  // The class is kept for the whole run (as every widget class is once used).
  auto* popoverClass = static_cast<GtkWidgetClass*>(g_type_class_ref(GTK_TYPE_POPOVER));
  gtk_widget_class_set_accessible_type(popoverClass, soundPopoverAccessibleType());
}

}  // namespace kelvara
