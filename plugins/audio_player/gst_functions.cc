// The GStreamer functions the player calls, opened when the first bell or preview makes a
// player instead of at start-up, where the library and its own dependencies delayed the window.
#include "plugins/audio_player/gst_functions.h"

#include <gst/gst.h>

#include "engine/lazy_library.h"

namespace kelvara::plugins {

// A function-local static: the library object is made on the first call, and every later call
// returns that same object.
engine::LazyLibrary& gstreamerLibrary() {
  // The versioned soname, so the name is the one the shared library carries at run time.
  static engine::LazyLibrary library("libgstreamer-1.0.so.0");
  return library;
}

}  // namespace kelvara::plugins

using kelvara::plugins::gstreamerLibrary;

// Each entry gives the library, the return type, the function's name, its parameter list and the
// arguments passed on; these mirror the declarations in gst.h, which this file includes, so a
// player call to any listed name goes through gstreamerLibrary().
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), gboolean, gst_init_check, (int* argc, char** argv[], GError** error),
                      (argc, argv, error))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), GstElement*, gst_element_factory_make,
                      (const gchar* factory, const gchar* name), (factory, name))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), GstBus*, gst_element_get_bus, (GstElement * element), (element))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), GstStateChangeReturn, gst_element_set_state,
                      (GstElement * element, GstState state), (element, state))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), gboolean, gst_element_seek_simple,
                      (GstElement * element, GstFormat format, GstSeekFlags flags, gint64 position),
                      (element, format, flags, position))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), guint, gst_bus_add_watch, (GstBus * bus, GstBusFunc func, gpointer data),
                      (bus, func, data))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), void, gst_message_parse_error,
                      (GstMessage * message, GError** error, gchar** debug), (message, error, debug))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), gpointer, gst_object_ref_sink, (gpointer object), (object))
KELVARA_LAZY_FUNCTION(gstreamerLibrary(), void, gst_object_unref, (gpointer object), (object))
