#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

// Rings one bell by its sound id. Never raises: a bell that cannot ring stays silent.
class BellPlayer {
 public:
  virtual ~BellPlayer() = default;
  virtual Task<void> playBell(std::string soundId) = 0;
};

}  // namespace kelvara
