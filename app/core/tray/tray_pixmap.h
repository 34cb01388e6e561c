#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/base/task.h"

namespace kelvara {

// A picture as status-notifier hosts take it: 4 bytes a pixel (alpha, red, green, blue),
// rows top to bottom without padding.
struct TrayPixmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> argb;
};

// Straight RGBA bytes to ARGB, pixel by pixel; a trailing partial pixel is copied as it is.
std::vector<uint8_t> rgbaToArgb(const std::vector<uint8_t>& rgba);

// Decodes an image file's bytes (the first frame) into straight ARGB. Raises on bytes that
// are no image.
TrayPixmap decodeTrayPixmap(const std::string& fileBytes);

// The file of an asset path: "assets/tray/idle.png" is "tray/idle.png" in the data folder.
std::string assetFilePath(const std::string& assetPath);

// Reads and decodes the asset without blocking the loop. Raises when the file cannot be
// read or decoded.
Task<TrayPixmap> loadTrayPixmap(std::string assetPath);

}  // namespace kelvara
