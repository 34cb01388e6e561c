/*
 * Turns PNG asset files into the ARGB pixmaps status-notifier hosts take. loadTrayPixmap maps the
 * asset path to a file under the data folder with assetFilePath and reads it asynchronously. It
 * then hands the bytes to decodeTrayPixmap, which decodes them with gdk-pixbuf, expands them to
 * RGBA and reorders them with rgbaToArgb. GLib errors become std::runtime_error through errorFrom.
 */
#include "app/core/tray/tray_pixmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <memory>
#include <stdexcept>

#include "app/base/completion.h"
#include "engine/assets.h"

namespace kelvara {
namespace {

constexpr char kAssetsPrefix[] = "assets/";

// Takes ownership of `error` and frees it; a null error gives the fallback text.
std::runtime_error errorFrom(GError* error, const char* fallback) {
  std::string text = error ? error->message : fallback;
  if (error) g_error_free(error);
  return std::runtime_error(text);
}

}  // namespace

std::vector<uint8_t> rgbaToArgb(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> argb(rgba);
  // Stops before a trailing partial pixel, which stays as copied; RGBA bytes 10, 20, 30, 40 become
  // 40, 10, 20, 30.
  for (size_t k = 0; k + 3 < rgba.size(); k += 4) {
    argb[k] = rgba[k + 3];
    argb[k + 1] = rgba[k];
    argb[k + 2] = rgba[k + 1];
    argb[k + 3] = rgba[k + 2];
  }
  return argb;
}

TrayPixmap decodeTrayPixmap(const std::string& fileBytes) {
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(), g_object_unref);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(fileBytes.data()),
                                               fileBytes.size(), &error);
  // Closed in every case, so the loader never complains of being dropped mid-image.
  GError* closeError = nullptr;
  // When writing failed, close's own error is not collected, so the write error is the one raised.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &closeError : nullptr);
  if (!written) throw errorFrom(error, "the image cannot be decoded");
  if (!closed) throw errorFrom(closeError, "the image cannot be decoded");
  // The pixbuf belongs to the loader, which stays alive until the function returns.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) throw std::runtime_error("the file holds no image");

  // gdk-pixbuf keeps straight (not premultiplied) 8-bit samples, 3 or 4 a pixel, each row
  // possibly padded to `rowstride`.
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4))
    throw std::runtime_error("unsupported pixel format");
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by rowstride to skip padding, with the offset computed in size_t rather
    // than int.
    const guint8* row = pixels + static_cast<size_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const guint8* pixel = row + static_cast<size_t>(x) * channels;
      // Three-channel images get alpha 255, fully opaque.
      rgba.insert(rgba.end(), {pixel[0], pixel[1], pixel[2], channels == 4 ? pixel[3] : guint8{255}});
    }
  }
  return TrayPixmap{width, height, rgbaToArgb(rgba)};
}

std::string assetFilePath(const std::string& assetPath) {
  const std::string prefix = kAssetsPrefix;
  // Only a leading "assets/" is stripped; any other path is taken as already relative to the data
  // folder.
  const std::string relative =
      assetPath.compare(0, prefix.size(), prefix) == 0 ? assetPath.substr(prefix.size()) : assetPath;
  g_autofree gchar* path = g_build_filename(engine::assetsDirectory().c_str(), relative.c_str(), nullptr);
  // The text is copied into the returned string before g_autofree frees it.
  return path;
}

Task<TrayPixmap> loadTrayPixmap(std::string assetPath) {
  Completion<std::string> read;
  GFile* file = g_file_new_for_path(assetFilePath(assetPath).c_str());
  g_file_load_contents_async(
      file, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The callback owns the heap Completion handed to it and deletes it after setting the
        // value or error.
        std::unique_ptr<Completion<std::string>> read(static_cast<Completion<std::string>*>(data));
        gchar* contents = nullptr;
        gsize length = 0;
        GError* error = nullptr;
        if (g_file_load_contents_finish(G_FILE(source), result, &contents, &length, nullptr, &error)) {
          // `length` is used so bytes after a zero byte are kept.
          read->setValue(std::string(contents, length));
          g_free(contents);
        } else {
          read->setError(std::make_exception_ptr(errorFrom(error, "the file cannot be read")));
        }
      },
      new Completion<std::string>(read));
  g_object_unref(file);
  // Suspends until the read ends; a read error is raised here, a decode error on the next line.
  const std::string bytes = co_await read;
  co_return decodeTrayPixmap(bytes);
}

}  // namespace kelvara
