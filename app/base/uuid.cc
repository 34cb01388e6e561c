/*
 * Makes random and name-based UUIDs with libuuid and returns them as lower-case canonical text.
 */
#include "app/base/uuid.h"

#include <uuid/uuid.h>

#include <stdexcept>

namespace kelvara {
namespace {
std::string unparse(const uuid_t id) {
  // Holds the 36 characters of the canonical form plus the terminating NUL.
  char text[37];
  uuid_unparse_lower(id, text);
  return text;
}
}  // namespace

std::string uuidV4() {
  uuid_t id;
  uuid_generate_random(id);
  return unparse(id);
}

std::string uuidV5(std::string_view namespaceUuid, std::string_view name) {
  // Copied because uuid_parse needs a NUL-terminated string.
  const std::string ns_text(namespaceUuid);
  uuid_t ns;
  if (uuid_parse(ns_text.c_str(), ns) != 0) throw std::invalid_argument("not a UUID: " + ns_text);
  uuid_t id;
  uuid_generate_sha1(id, ns, name.data(), name.size());
  return unparse(id);
}

}  // namespace kelvara
