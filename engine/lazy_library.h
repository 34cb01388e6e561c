#pragma once
// A shared library that is opened when one of its functions is first called rather than when
// the program starts: every library in the start-up link delays the first frame, and the
// network and sound libraries are not needed for it.

#include <mutex>
#include <string>

namespace kelvara::engine {

class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname) : _soname(soname) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Opens the library once; false when it cannot be opened (loadError() says why).
  bool load();
  const std::string& loadError();
  // The library's function `name`; ends the program with one clear line when the library or
  // the function is missing (before, such a program did not start at all).
  void* require(const char* name);

 private:
  const char* _soname;
  std::once_flag _once;
  void* _handle = nullptr;
  std::string _error;
};

}  // namespace kelvara::engine

// Defines the C function `name` (declared by the library's own header, which checks the
// signature) as a forwarder to the library's function. Hidden: only this module's calls
// come here, the library's own calls and other modules' stay with the library.
#define KELVARA_LAZY_FUNCTION(library, ret, name, params, args)                              \
  extern "C" __attribute__((visibility("hidden"))) ret name params {                          \
    static const auto real = reinterpret_cast<ret(*) params>((library).require(#name));       \
    return real args;                                                                         \
  }
