/*
 * Checks the tray pictures in two ways. It reads each shipped PNG and decodes it to confirm its
 * size, and it paints pictures with Cairo at run time and reads the result back pixel by pixel.
 * readAll, pixelAt and paint are helpers for these two tests. The file test needs
 * KELVARA_SOURCE_DIR and KELVARA_BUNDLE_DIR set in the environment before it runs.
 */
#include "app/core/tray/tray_pictures.h"

#include <cairomm/surface.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app/core/tray/tray_pixmap.h"

namespace kelvara {
namespace {

// Returns the whole file as bytes, or an empty string when it cannot be read; callers treat empty
// as failure, so an empty file fails in the same way.
std::string readAll(const std::string& path) {
  gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return {};
  // The length is passed so that bytes after a zero byte are kept, as binary image data has them.
  std::string result(bytes, length);
  g_free(bytes);
  return result;
}

// One pixel of a painted picture, straight ARGB.
struct Pixel {
  int a, r, g, b;
};
// Cairo stores ARGB32 as one native-endian word per pixel, with colour premultiplied by alpha;
// this reads the word at row y, column x and divides the alpha back out. With a = 128 and a stored
// red of 64, red comes back as 64 * 255 / 128 = 127.
Pixel pixelAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
  // Pending drawing must reach the buffer before get_data is read.
  surface->flush();
  // The stride is in bytes, so the row offset is added before the pointer becomes a word pointer.
  const auto* word = reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride()) + x;
  const int a = (*word >> 24) & 0xFF;
  // A fully transparent pixel has no recoverable colour, so it reads as 0 instead of dividing by
  // zero.
  auto straight = [a](uint32_t v) { return a ? static_cast<int>((v & 0xFF) * 255 / a) : 0; };
  return {a, straight(*word >> 16), straight(*word >> 8), straight(*word)};
}

// Paints one named picture on a fresh transparent square of the tray size; unknown names throw
// from paintTrayPicture, as the second test expects.
Cairo::RefPtr<Cairo::ImageSurface> paint(const std::string& name) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kTrayPictureSize, kTrayPictureSize);
  paintTrayPicture(Cairo::Context::create(surface), kTrayPictureSize, name);
  return surface;
}

TEST(TrayPictures, The27ShippedPicturesDecodeToOneSize) {
  const auto names = trayPictureNames();
  // 27 is idle plus work_00 to work_12 and break_00 to break_12, thirteen of each, so work sits at
  // indexes 1 to 13 and break at 14 to 26.
  ASSERT_EQ(names.size(), 27u);
  EXPECT_EQ(names.front(), "idle");
  EXPECT_EQ(names[1], "work_00");
  EXPECT_EQ(names[13], "work_12");
  EXPECT_EQ(names[14], "break_00");
  EXPECT_EQ(names.back(), "break_12");
  // A set drops duplicates, so an unchanged size proves that every name is distinct.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 27u);

  // The committed files, and their copies in the bundle's data folder.
  for (const char* folder : {"KELVARA_SOURCE_DIR", "KELVARA_BUNDLE_DIR"}) {
    const char* root = std::getenv(folder);
    ASSERT_NE(root, nullptr) << folder;
    // The source tree keeps the pictures under assets and the bundle keeps them under data; both
    // hold a tray folder with one PNG per name.
    const std::string tray = std::string(root) + (std::string(folder) == "KELVARA_SOURCE_DIR" ? "/assets" : "/data");
    for (const auto& name : names) {
      SCOPED_TRACE(tray + "/tray/" + name + ".png");
      const std::string bytes = readAll(tray + "/tray/" + name + ".png");
      // ASSERT ends the whole test at the first unreadable file, after SCOPED_TRACE has named it.
      ASSERT_FALSE(bytes.empty());
      const TrayPixmap pixmap = decodeTrayPixmap(bytes);
      EXPECT_EQ(pixmap.width, kTrayPictureSize);
      EXPECT_EQ(pixmap.height, kTrayPictureSize);
    }
  }
}

TEST(TrayPictures, TheRingShowsTheStep) {
  struct Case {
    const char* name;
    int ringTopRed;   // the ring's colour at the top, or -1 for no colour there
    bool leftFilled;  // the ring's left side (three quarters round) in that colour
  };
  const Case cases[] = {
      {"work_00", -1, false}, {"work_01", 0xE5, false},  {"work_06", 0xE5, false},
      {"work_12", 0xE5, true}, {"break_06", 0xD6, false}, {"break_12", 0xD6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto surface = paint(c.name);
    // The top centre pixel, one in from the edge, lies where the ring starts; the left middle
    // pixel lies three quarters of the way round.
    const Pixel top = pixelAt(surface, kTrayPictureSize / 2, 1);
    const Pixel left = pixelAt(surface, 1, kTrayPictureSize / 2);
    if (c.ringTopRed < 0) {
      EXPECT_LT(top.a, 128) << "only the faint track";
    } else {
      EXPECT_EQ(top.a, 255);
      // The tolerance of 3 absorbs rounding from un-premultiplying in pixelAt.
      EXPECT_NEAR(top.r, c.ringTopRed, 3);
    }
    if (c.leftFilled) {
      EXPECT_EQ(left.a, 255);
      EXPECT_NEAR(left.r, c.ringTopRed, 3);
    } else {
      // Where the ring is not filled yet, the track shows: faint but not transparent. This
      // separates work_06, half round, from work_12, full.
      EXPECT_LT(left.a, 128);
      EXPECT_GT(left.a, 0) << "the track is drawn";
    }
    // The tomato or the cup sits in the middle.
    EXPECT_EQ(pixelAt(surface, kTrayPictureSize / 2, kTrayPictureSize * 6 / 10).a, 255);
  }
  // Idle is the tomato without a ring.
  const auto idle = paint("idle");
  const Pixel body = pixelAt(idle, kTrayPictureSize / 2, kTrayPictureSize * 6 / 10);
  EXPECT_EQ(body.a, 255);
  EXPECT_NEAR(body.r, 0xE5, 3);
  // Zero alpha at the left shows that idle draws no track at all.
  EXPECT_EQ(pixelAt(idle, 1, kTrayPictureSize / 2).a, 0);
  // A step past 12 and an unknown prefix are both rejected.
  EXPECT_THROW(paint("work_13"), std::invalid_argument);
  EXPECT_THROW(paint("rest_01"), std::invalid_argument);
}

}  // namespace
}  // namespace kelvara
