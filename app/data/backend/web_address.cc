/*
 * Gives false for a null address, and for one whose host is null or empty.
 */
#include "app/data/backend/web_address.h"

#include <glib.h>

namespace kelvara {

bool namesHost(GUri* uri) {
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  return host && *host;
}

}  // namespace kelvara
