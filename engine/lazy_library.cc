/*
 * Opens a shared library once, on first demand, and looks up its functions; loadError and require
 * both go through load, and require aborts with one stderr line on any failure.
 */
#include "engine/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace kelvara::engine {

bool LazyLibrary::load() {
  std::call_once(_once, [this] {
    // RTLD_NOW resolves every symbol at open, so unresolved ones fail here rather than at a later
    // call.
    _handle = dlopen(_soname, RTLD_NOW | RTLD_LOCAL);
    if (!_handle) {
      const char* message = dlerror();
      _error = message ? message : std::string("cannot open ") + _soname;
    }
  });
  return _handle != nullptr;
}

const std::string& LazyLibrary::loadError() {
  load();
  return _error;
}

void* LazyLibrary::require(const char* name) {
  if (!load()) {
    std::fprintf(stderr, "Cannot load %s: %s\n", _soname, _error.c_str());
    std::abort();
  }
  void* function = dlsym(_handle, name);
  if (!function) {
    std::fprintf(stderr, "%s has no function %s\n", _soname, name);
    std::abort();
  }
  return function;
}

}  // namespace kelvara::engine
