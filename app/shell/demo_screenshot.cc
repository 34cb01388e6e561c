#include "app/shell/demo_screenshot.h"

#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/base/completion.h"
#include "app/shell/kelvara_app.h"
#include "engine/view.h"

namespace kelvara {
namespace {

constexpr double kDefaultPixelRatio = 1.5;

std::optional<std::string> environmentValue(const char* name) {
  const char* value = g_getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

Task<void> waitFor(std::chrono::milliseconds delay) {
  Completion<void> done;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        static_cast<Completion<void>*>(data)->setValue();
        return G_SOURCE_REMOVE;
      },
      new Completion<void>(done), [](gpointer data) { delete static_cast<Completion<void>*>(data); });
  co_await done;
}

// The engine view that holds `widget`, or null.
engine::View* viewHolding(GtkWidget* widget) {
  for (GtkWidget* ancestor = widget; ancestor; ancestor = gtk_widget_get_parent(ancestor)) {
    if (engine::View* view = engine::View::fromWidget(ancestor)) return view;
  }
  return nullptr;
}

// The end of the frame being drawn; at once when there is no view to draw one.
Task<void> waitForFrameEnd() {
  Gtk::Widget* shell = KelvaraApp::shellKey.widget;
  engine::View* view = shell ? viewHolding(GTK_WIDGET(shell->gobj())) : nullptr;
  if (!view) co_return;
  Completion<void> framed;
  view->afterNextFrame([framed]() mutable { framed.setValue(); });
  co_await framed;
}

// Ends the process here: the run is over once the picture is written or has failed, and
// nothing of the running program should outlive it (no exit handlers on live widgets).
[[noreturn]] void endProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

// "" once `bytes` are in the file at `path`, else what went wrong.
std::string writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return path + ": " + std::strerror(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return path + ": " + std::strerror(written ? errno : writeError);
  return {};
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "screenshot: %s\n", message.c_str());
  endProcess(1);
}

}  // namespace

double screenshotPixelRatio(const std::optional<std::string>& text) {
  if (!text) return kDefaultPixelRatio;
  gchar* copy = g_strstrip(g_strdup(text->c_str()));
  gchar* end = nullptr;
  const double value = g_ascii_strtod(copy, &end);
  const bool whole = *copy != '\0' && end && *end == '\0';
  g_free(copy);
  if (!whole || !std::isfinite(value) || value <= 0) return kDefaultPixelRatio;
  return value;
}

std::string renderWidgetPng(GtkWidget* widget, double pixelRatio) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const int pixelWidth = static_cast<int>(std::ceil(width * pixelRatio));
  const int pixelHeight = static_cast<int>(std::ceil(height * pixelRatio));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
  cairo_surface_set_device_scale(surface.get(), pixelRatio, pixelRatio);
  cairo_t* cr = cairo_create(surface.get());
  // The page background comes from the window behind the widget, as on screen.
  if (GtkWidget* toplevel = gtk_widget_get_toplevel(widget); toplevel != widget && gtk_widget_is_toplevel(toplevel)) {
    gtk_render_background(gtk_widget_get_style_context(toplevel), cr, 0, 0, width, height);
  }
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());

  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  if (status != CAIRO_STATUS_SUCCESS) return {};
  return png;
}

Task<void> maybeAutoScreenshot() {
  const std::optional<std::string> path = environmentValue("KVR_SCREENSHOT_PATH");
  if (!path || path->empty()) co_return;

  // Long enough for the seeded lists and the timer to settle; then one whole frame.
  co_await waitFor(std::chrono::milliseconds(2500));
  co_await waitForFrameEnd();
  co_await waitFor(std::chrono::milliseconds(300));

  const double pixelRatio = screenshotPixelRatio(environmentValue("KVR_SCREENSHOT_DPR"));
  Gtk::Widget* shell = KelvaraApp::shellKey.widget;
  if (!shell) fail("shellKey has no context");
  GtkWidget* widget = GTK_WIDGET(shell->gobj());
  if (!gtk_widget_get_realized(widget) || gtk_widget_get_allocated_width(widget) <= 1 ||
      gtk_widget_get_allocated_height(widget) <= 1) {
    fail("no RepaintBoundary found");
  }
  const std::string png = renderWidgetPng(widget, pixelRatio);
  if (png.empty()) fail("toByteData returned null");

  // Written in place (truncating an earlier file), so the error names the path itself.
  if (const std::string error = writeFile(*path, png); !error.empty()) fail("write failed: " + error);
  co_await waitFor(std::chrono::milliseconds(200));
  endProcess(0);
}

}  // namespace kelvara
