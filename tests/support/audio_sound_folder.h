#pragma once

#include <string>

namespace kelvara::testing {

// A temporary asset folder with a "sounds" subfolder, removed with everything in it.
class SoundFolder {
 public:
  SoundFolder();
  ~SoundFolder();
  SoundFolder(const SoundFolder&) = delete;
  SoundFolder& operator=(const SoundFolder&) = delete;

  const std::string& root() const { return _root; }
  // Writes sounds/<id>.wav: a quiet 440 Hz tone of `seconds`, 16-bit mono 22050 Hz.
  void writeTone(const std::string& id, double seconds);
  // Writes sounds/<id>.wav with bytes that are no sound at all.
  void writeGarbage(const std::string& id);
  void removeSound(const std::string& id);

 private:
  std::string path(const std::string& id) const;
  std::string _root;
};

}  // namespace kelvara::testing
