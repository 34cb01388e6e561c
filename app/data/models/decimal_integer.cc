#include "app/data/models/decimal_integer.h"

#include <charconv>

namespace kelvara {

std::optional<int64_t> parseDecimalInteger(std::string_view text) {
  // from_chars takes a "-" but no "+"; a "+-5" must still be refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace kelvara
