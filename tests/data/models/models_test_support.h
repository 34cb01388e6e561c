#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "app/base/date_time.h"

namespace kelvara {

// Readable failure messages for date-times.
inline void PrintTo(const DateTime& value, std::ostream* out) { *out << value.toString(); }

namespace testing {

// Sets an environment variable for one test and puts the old value back afterwards;
// TZ changes are applied at once.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : _name(name) {
    if (const char* old = std::getenv(name)) _old = old;
    ::setenv(name, value, 1);
    ::tzset();
  }
  ~ScopedEnv() {
    if (_old) {
      ::setenv(_name.c_str(), _old->c_str(), 1);
    } else {
      ::unsetenv(_name.c_str());
    }
    ::tzset();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string _name;
  std::optional<std::string> _old;
};

inline int64_t unixSeconds(const DateTime& value) { return toUnixSeconds(value.instant()); }

}  // namespace testing
}  // namespace kelvara
