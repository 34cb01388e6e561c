#include "runner/my_application.h"

#include <gdk/gdkx.h>

#include "engine/host_api.h"
#include "runner/generated_plugin_registrant.h"

namespace {

constexpr char kApplicationId[] = "com.kelvara";
constexpr GApplicationFlags kFlags =
    static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE);  // 12
constexpr char kTitle[] = "Kelvara";

}  // namespace

struct _MyApplication {
  GtkApplication parent_instance;
  char** entrypoint_arguments;
  gboolean startup_failed;
  gboolean window_shown;  // the window has been shown at least once
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

// Shows the window once the application's first frame is there, unless it has been shown
// before: the application library then decides when it is visible, and a window it has
// hidden since (to the tray, while start-up was still running) must stay hidden.
void first_frame_cb(MyApplication* self, GtkWidget* view) {
  if (!self->window_shown) gtk_widget_show(gtk_widget_get_toplevel(view));
}

void window_shown_cb(MyApplication* self) { self->window_shown = TRUE; }

// The application library could not start and the window was never shown: end the run
// with status 1 instead of leaving an invisible process holding the application id.
void startup_failed_cb(MyApplication* self, const gchar*, GtkWidget* view) {
  self->startup_failed = TRUE;
  gtk_widget_destroy(gtk_widget_get_toplevel(view));
}

// The window shows why start-up failed: the run ends, with status 1, when it is closed.
void startup_failure_shown_cb(MyApplication* self, const gchar*) { self->startup_failed = TRUE; }

// A header bar unless the window is on an X11 screen whose window manager is not GNOME
// Shell (other window managers draw their own title bars).
bool wants_header_bar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* wm_name = gdk_x11_screen_get_window_manager_name(screen);
    if (g_strcmp0(wm_name, "GNOME Shell") != 0) return false;
  }
#endif
  return true;
}

// The window, its title bar, the view and the plugins.
void show_application_window(MyApplication* self, GApplication* application) {
  // The X11 class as well as the instance name equal the application id, so that window
  // activation by WM class finds the window (GDK would capitalise the class otherwise).
  gdk_set_program_class(kApplicationId);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (wants_header_bar(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, kTitle);
  }

  gtk_window_set_default_size(window, 1280, 720);
  g_signal_connect_swapped(window, "show", G_CALLBACK(window_shown_cb), self);

  kelvara::engine::Project project;
  project.entryPoint = &kelvara_app_main;
  for (char** argument = self->entrypoint_arguments; argument && *argument; ++argument) {
    project.entrypointArguments.emplace_back(*argument);
  }
  kelvara::engine::View& view = kelvara::engine::View::create(std::move(project));
  GtkWidget* view_widget = view.widget();

  GdkRGBA background_color;
  gdk_rgba_parse(&background_color, "#000000");
  view.setBackgroundColor(background_color);
  gtk_widget_show(view_widget);
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  g_signal_connect_swapped(view_widget, "first-frame", G_CALLBACK(first_frame_cb), self);
  g_signal_connect_swapped(view_widget, "startup-failed", G_CALLBACK(startup_failed_cb), self);
  g_signal_connect_swapped(view_widget, "startup-failure-shown", G_CALLBACK(startup_failure_shown_cb), self);
  gtk_widget_realize(view_widget);

  register_plugins(&view.registry());

  gtk_widget_grab_focus(view_widget);
}

}  // namespace

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);

  if (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application))) {
    gtk_window_present(GTK_WINDOW(windows->data));
    return;
  }
  // No exception may unwind into GLib: a failure to make the window, the view or a plugin
  // is logged and ends the run with status 1 instead of leaving a half-made window.
  try {
    show_application_window(self, application);
  } catch (...) {
    kelvara::engine::reportUnhandledError("application start-up");
    self->startup_failed = TRUE;
    for (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application)); windows;
         windows = gtk_application_get_windows(GTK_APPLICATION(application))) {
      gtk_widget_destroy(GTK_WIDGET(windows->data));
    }
  }
}


static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The arguments after the program name are the entry point's.
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  // Not handled here: GLib then hands this launch's whole command line to the primary
  // instance, in this process or over the session bus.
  g_application_activate(application);
  *exit_status = 0;
  return FALSE;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  // The program name is the X11 WM class and must be set before the application exists.
  g_set_prgname(kApplicationId);
  return MY_APPLICATION(
      g_object_new(my_application_get_type(), "application-id", kApplicationId, "flags", kFlags, nullptr));
}

gboolean my_application_startup_failed(MyApplication* self) { return self->startup_failed; }
