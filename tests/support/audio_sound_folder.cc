/*
 * Implements SoundFolder. The constructor makes a unique temporary folder with a sounds subfolder,
 * and the writers put <id>.wav files into it. The destructor deletes every entry of the sounds
 * folder before removing both folders.
 */
#include "tests/support/audio_sound_folder.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kelvara::testing {
namespace {

void put16(std::ofstream& out, uint16_t v) {
  // Little-endian, low byte first, as WAV requires.
  const char bytes[] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(bytes, 2);
}
void put32(std::ofstream& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xffff));
  put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

SoundFolder::SoundFolder() {
  gchar* dir = g_dir_make_tmp("kelvara-sounds-XXXXXX", nullptr);
  if (!dir) throw std::runtime_error("Cannot make a temporary folder");
  _root = dir;
  g_free(dir);
  g_mkdir((_root + "/sounds").c_str(), 0700);
}

SoundFolder::~SoundFolder() {
  const std::string sounds = _root + "/sounds";
  if (GDir* dir = g_dir_open(sounds.c_str(), 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) g_remove((sounds + "/" + name).c_str());
    g_dir_close(dir);
  }
  g_rmdir(sounds.c_str());
  g_rmdir(_root.c_str());
}

std::string SoundFolder::path(const std::string& id) const { return _root + "/sounds/" + id + ".wav"; }

void SoundFolder::writeTone(const std::string& id, double seconds) {
  constexpr uint32_t rate = 22050;
  const auto frames = static_cast<uint32_t>(seconds * rate);
  std::ofstream out(path(id), std::ios::binary);
  out.write("RIFF", 4);
  // File size minus 8: the 36 header bytes after this field plus the data; 0.5 seconds is 11025
  // frames, so 36 + 22050 = 22086.
  put32(out, 36 + frames * 2);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, rate);
  // Byte rate at 2 bytes per mono 16-bit frame, followed by block align 2 and 16 bits per sample.
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, frames * 2);
  for (uint32_t i = 0; i < frames; ++i)
    put16(out, static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(2 * M_PI * 440.0 * i / rate))));
}

void SoundFolder::writeGarbage(const std::string& id) {
  std::ofstream out(path(id), std::ios::binary);
  out << "these bytes are not a sound file, whatever their name says";
}

void SoundFolder::removeSound(const std::string& id) { g_remove(path(id).c_str()); }

}  // namespace kelvara::testing
