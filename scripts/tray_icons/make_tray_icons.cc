// Paints the tray pictures as PNG files into the folder given on the command line.
#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/core/tray/tray_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  try {
    for (const auto& name : kelvara::trayPictureNames()) {
      auto surface =
          Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kelvara::kTrayPictureSize, kelvara::kTrayPictureSize);
      auto cr = Cairo::Context::create(surface);
      kelvara::paintTrayPicture(cr, kelvara::kTrayPictureSize, name);
      surface->flush();
      // Cairo keeps premultiplied pixels; its PNG writer stores them straight again.
      surface->write_to_png(folder + "/" + name + ".png");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_tray_icons: %s\n", error.what());
    return 1;
  }
  return 0;
}
