#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// The program's application object: single instance "com.kelvara", handling command lines
// (every launch's reaches the running instance) and open requests.
MyApplication* my_application_new();

// True when the application library failed to start before the window was shown; the run
// then ends with status 1.
gboolean my_application_startup_failed(MyApplication* self);
