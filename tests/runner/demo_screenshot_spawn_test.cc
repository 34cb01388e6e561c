/*
 * Runs the kelvara binary with a seeded demo and a screenshot path, then checks the exit status,
 * the error output and the PNG it wrote, reading the pixels through cairo. One test renders two
 * locale and tab pairs at a pixel ratio of 1.5 and checks the picture's size, background, tab
 * highlight and content ink. The other test points at a directory that does not exist and expects
 * status 1 and exactly one error line.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/runner/runner_harness.h"

namespace kelvara::testing {
namespace {

constexpr uint32_t kPageBackground = 0xFFFAF6F0;  // opaque #FAF6F0

// A PNG file's pixels (premultiplied ARGB, as cairo reads it).
class Picture {
 public:
  explicit Picture(const std::string& path)
      : _surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}
  bool loaded() const { return cairo_surface_status(_surface.get()) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(_surface.get()); }
  int height() const { return cairo_image_surface_get_height(_surface.get()); }
  // Reads the 32-bit word of pixel (x, y). Rows lie `stride` bytes apart, and the stride can be
  // more than width × 4.
  uint32_t at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(_surface.get()) +
                               static_cast<size_t>(y) * cairo_image_surface_get_stride(_surface.get());
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  // Pixels of the rectangle clearly unlike `colour` (text, icons, rings).
  int inkAgainst(uint32_t colour, int x0, int y0, int x1, int y1) const {
    int ink = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint32_t pixel = at(x, y);
        // A pixel counts once when any of its four 8-bit channels, alpha included, differs from
        // the same channel of `colour` by more than 60. For example, 250 against 180 differs by 70
        // and counts.
        for (int shift = 0; shift < 32; shift += 8) {
          if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 60) {
            ++ink;
            break;
          }
        }
      }
    }
    return ink;
  }

 private:
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> _surface;
};

// Eight upper-case hex digits, so a failed comparison prints the pixel readably.
std::string hex(uint32_t pixel) {
  char text[16];
  g_snprintf(text, sizeof text, "%08X", pixel);
  return text;
}

TEST(DemoScreenshot, ADemoRunWritesThePictureOfTheShellAtThePixelRatioAndEndsWithZero) {
  struct Case {
    const char* name;
    const char* locale;
    const char* tab;
    const char* pixelRatio;
    int width;
    int height;
    // The selected tab's highlight behind its icon in the bottom bar, at 1.5 × (47, 775),
    // and the same spot of another tab, which shows the bar's background.
    int selectedX;
    int unselectedX;
    // Where the seeded content lies: the first todo's row, or the timer's digits.
    int contentTop;
    int contentBottom;
  };
  // 630 × 1230 is 1.5 × (420, 820). 1.5 × 47 = 70.5 gives column 70, and 1.5 × 775 = 1162.5 gives
  // row 1163.
  const Case cases[] = {
      {"English, todos", "en", "0", "1.5", 630, 1230, 70, 280, 150, 215},
      {"Chinese, timer", "zh", "1", "1.5", 630, 1230, 280, 70, 400, 470},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    // An earlier, longer file is replaced whole.
    const std::string path = home.prepareFile("shots/shell.png");
    // Four MiB of filler is written first, far longer than the picture. A write that does not
    // truncate the file leaves stray bytes, which the IEND check catches.
    home.write("shots/shell.png", std::string(4 << 20, 'x'));
    PrivateBus bus;
    KelvaraProcess run(bus.address(), {}, home, {},
                       {{"KVR_SEED_DEMO", "1"}, {"KVR_LOCALE", c.locale}, {"KVR_INITIAL_TAB", c.tab},
                        {"KVR_SCREENSHOT_PATH", path}, {"KVR_SCREENSHOT_DPR", c.pixelRatio}});
    ASSERT_TRUE(run.waitForExit()) << run.errorOutput();
    EXPECT_EQ(run.exitStatus(), 0) << run.errorOutput();
    EXPECT_EQ(run.errorOutput().find("screenshot:"), std::string::npos) << run.errorOutput();
    // The demo seed leaves no database in the data directory, which the harness places under
    // `home`.
    EXPECT_FALSE(g_file_test(home.file("data/com.kelvara/kelvara_db.sqlite").c_str(), G_FILE_TEST_EXISTS));

    const std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // A PNG ends with the IEND chunk. Its four type bytes and then a four-byte CRC are the file's
    // last eight bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << "trailing bytes of the older file";
    const Picture picture(path);
    ASSERT_TRUE(picture.loaded());
    ASSERT_EQ(picture.width(), c.width);
    ASSERT_EQ(picture.height(), c.height);
    // The bottom bar over the light page background, not the black before the first frame.
    EXPECT_EQ(hex(picture.at(10, 1200)), hex(kPageBackground));
    EXPECT_EQ(hex(picture.at(c.unselectedX, 1163)), hex(kPageBackground));
    EXPECT_NE(hex(picture.at(c.selectedX, 1163)), hex(kPageBackground));
    EXPECT_GT(picture.inkAgainst(kPageBackground, 100, c.contentTop, 530, c.contentBottom), 200);
  }
}

TEST(DemoScreenshot, APathThatCannotBeWrittenEndsWithOneAndOneClearLine) {
  TempDir home;
  const std::string path = home.file("missing/shell.png");
  PrivateBus bus;
  KelvaraProcess run(bus.address(), {}, home, {},
                     {{"KVR_SEED_DEMO", "1"}, {"KVR_LOCALE", "en"}, {"KVR_SCREENSHOT_PATH", path}});
  ASSERT_TRUE(run.waitForExit()) << run.errorOutput();
  EXPECT_EQ(run.exitStatus(), 1);
  const std::string output = run.errorOutput();
  const size_t line = output.find("screenshot: write failed: ");
  ASSERT_NE(line, std::string::npos) << output;
  // Takes the line up to its newline. If there is no newline, npos - line makes substr run to the
  // end of the output.
  const std::string text = output.substr(line, output.find('\n', line) - line);
  EXPECT_EQ(text, "screenshot: write failed: " + path + ": No such file or directory");
  // Searching again from one past the first match finds any second screenshot line.
  EXPECT_EQ(output.find("screenshot:", line + 1), std::string::npos) << output;
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
}  // namespace kelvara::testing
