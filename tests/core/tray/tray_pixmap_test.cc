/*
 * Tests the byte-order conversion, the asset path lookup and the decoder's failure on bad bytes,
 * each through its public function.
 */
#include "app/core/tray/tray_pixmap.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvara {
namespace {

TEST(TrayPixmap, RgbaBecomesArgbPixelByPixel) {
  struct Case {
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> argb;
  };
  // Each whole four-byte group has its last byte moved to the front; an empty input gives an empty
  // output.
  const Case cases[] = {
      {{}, {}},
      {{10, 20, 30, 255}, {255, 10, 20, 30}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {4, 1, 2, 3, 8, 5, 6, 7}},
      // A partial pixel keeps its bytes, so the length stays the input's.
      {{1, 2, 3, 4, 9, 9}, {4, 1, 2, 3, 9, 9}},
  };
  for (const auto& c : cases) EXPECT_EQ(rgbaToArgb(c.rgba), c.argb);
}

TEST(TrayPixmap, AssetPathsResolveInsideTheDataFolder) {
  // The third argument overwrites any value already set; both paths, with or without the assets/
  // prefix, land in the tray folder under the set root.
  setenv("KELVARA_ASSETS_DIR", "/opt/kelvara/data", 1);
  EXPECT_EQ(assetFilePath("assets/tray/idle.png"), "/opt/kelvara/data/tray/idle.png");
  EXPECT_EQ(assetFilePath("tray/work_00.png"), "/opt/kelvara/data/tray/work_00.png");
  unsetenv("KELVARA_ASSETS_DIR");
}

TEST(TrayPixmap, BytesThatAreNoImageRaise) {
  // Both an empty string and a stream that stops partway raise runtime_error instead of giving an
  // empty pixmap.
  EXPECT_THROW(decodeTrayPixmap(""), std::runtime_error);
  EXPECT_THROW(decodeTrayPixmap("\x89PNG\r\n\x1a\n but cut short"), std::runtime_error);
}

}  // namespace
}  // namespace kelvara
