/*
 * Main-loop helpers for tests that drive GLib code: a bounded wait and a non-blocking drain of the
 * default context, GTK set up once per process, a tone written as a WAV fixture, and a whole file
 * read back.
 */
#include "tests/support/plugin_test_env.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kelvara::testing {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A ticking source so the blocking iteration wakes up to look at the clock.
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

void drainPending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void ensureGtk() {
  // If gtk_init_check fails, the lambda throws, the static stays uninitialised, and the next call
  // tries again.
  static const bool initialised = [] {
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("GTK cannot open a display");
    return true;
  }();
  (void)initialised;
}


void writeToneWav(const std::string& path, std::chrono::milliseconds duration) {
  constexpr uint32_t kRate = 8000;
  // The sample count is the rate times the milliseconds, divided by 1000. For example, 250 ms
  // gives 8000 * 250 / 1000 = 2000 samples, which is 4000 data bytes.
  const uint32_t samples = static_cast<uint32_t>(kRate * duration.count() / 1000);
  std::vector<int16_t> pcm(samples);
  // An amplitude of 8000 stays well inside int16's range.
  for (uint32_t i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kRate));
  const uint32_t dataBytes = samples * 2;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The RIFF size counts the 36 header bytes after this field plus the data, so 4000 data bytes
  // gives 4036.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  // The byte rate, block align and bit depth below all follow from one channel of two-byte
  // samples.
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives "", the same as an empty file.
  if (!in) return {};
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace kelvara::testing
