#include "app/core/ui/popover_accessible.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/support/gtk_test_init.h"

namespace kelvara::testing {
namespace {

// An assistive tool reads the state of a pop-up after the pop-up went (the tag list closed):
// GTK's own accessible asked the destroyed pop-up whether it is modal, a critical (fatal in the
// tests); now the answer is "defunct".
TEST(PopoverAccessible, AGonePopUpAnswersDefunctWithoutACritical) {
  ASSERT_TRUE(initGtkForTests());
  useSoundPopoverAccessibles();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* anchor = gtk_button_new_with_label("Anchor");
  gtk_container_add(GTK_CONTAINER(window), anchor);
  GtkWidget* popover = gtk_popover_new(anchor);
  AtkObject* accessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(popover)));

  AtkStateSet* alive = atk_object_ref_state_set(accessible);
  EXPECT_FALSE(atk_state_set_contains_state(alive, ATK_STATE_DEFUNCT));
  EXPECT_TRUE(atk_state_set_contains_state(alive, ATK_STATE_MODAL));  // a pop-up is modal by default
  g_object_unref(alive);

  gtk_widget_destroy(popover);
  AtkStateSet* gone = atk_object_ref_state_set(accessible);
  EXPECT_TRUE(atk_state_set_contains_state(gone, ATK_STATE_DEFUNCT));
  g_object_unref(gone);

  g_object_unref(accessible);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace kelvara::testing
