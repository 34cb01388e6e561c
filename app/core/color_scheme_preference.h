#pragma once

#include "app/base/event_stream.h"

namespace kelvara {

// Whether the desktop asks applications for a dark look, and when that changes.
class ColorSchemePreference {
 public:
  virtual ~ColorSchemePreference() = default;
  virtual bool prefersDark() const = 0;
  // Fires after prefersDark() changed.
  virtual EventStream<>& changes() = 0;
};

}  // namespace kelvara
