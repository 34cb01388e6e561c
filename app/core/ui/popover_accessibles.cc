#include "app/core/ui/popover_accessibles.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace kelvara {
namespace {

struct KelvaraPopoverAccessible {
  GtkPopoverAccessible parent;
};
struct KelvaraPopoverAccessibleClass {
  GtkPopoverAccessibleClass parent_class;
};

G_DEFINE_TYPE(KelvaraPopoverAccessible, kelvara_popover_accessible, GTK_TYPE_POPOVER_ACCESSIBLE)

AtkStateSet* refStateSet(AtkObject* object) {
  if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(object))) {
    // The popover is gone: the widget layer's answer (which says "defunct") needs no popover.
    auto* widgetClass = ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER_ACCESSIBLE));
    return widgetClass->ref_state_set(object);
  }
  return ATK_OBJECT_CLASS(kelvara_popover_accessible_parent_class)->ref_state_set(object);
}

void kelvara_popover_accessible_class_init(KelvaraPopoverAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = refStateSet;
}

void kelvara_popover_accessible_init(KelvaraPopoverAccessible*) {}

}  // namespace

void installPopoverAccessibles() {
  // Kept referenced: a popover class made later copies its accessible type from this one.
  auto* popoverClass = GTK_WIDGET_CLASS(g_type_class_ref(GTK_TYPE_POPOVER));
  gtk_widget_class_set_accessible_type(popoverClass, kelvara_popover_accessible_get_type());
}

}  // namespace kelvara
