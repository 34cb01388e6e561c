#pragma once

#include <string>
#include <string_view>

namespace kelvara::testing {

// A fresh directory under the temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return _path; }
  // The path of `relative` below this directory (nothing is created).
  std::string file(std::string_view relative) const;
  // The same, with its parent folders created.
  std::string prepareFile(std::string_view relative) const;
  void write(std::string_view relative, const std::string& content) const;

 private:
  std::string _path;
};

}  // namespace kelvara::testing
