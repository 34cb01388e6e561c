#pragma once

#include <stdexcept>

namespace kelvara {

// A text that is not in the form its value needs ("2025-x-01", "[1.5]").
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text with fewer parts than its form needs ("2025-01").
class IndexError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

}  // namespace kelvara
