/*
 * Builds failure text with the current call stack appended, one "    at" line per caught frame,
 * and checks that an id has the 8-4-4-4-12 layout of hex digits and dashes.
 */
#include "app/data/sync/sync_diagnostics.h"

#include <execinfo.h>

#include <cstdlib>

namespace kelvara {

std::string diagnosticWithTrace(const std::string& prefix, const std::string& error) {
  std::string text = prefix + error + "\n";
  void* frames[16];
  // At most 16 frames are taken; callers deeper than that are cut off.
  const int count = backtrace(frames, 16);
  char** names = backtrace_symbols(frames, count);
  // Frame 0 is this function.
  for (int i = 1; names && i < count; ++i) {
    text += "    at ";
    text += names[i];
    if (i + 1 < count) text += "\n";
  }
  std::free(names);
  return text;
}

bool looksLikeUuid(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    // The dashes sit at fixed offsets; every other position accepts hex digits of either case.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace kelvara
