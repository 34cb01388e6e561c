#pragma once

typedef struct _GUri GUri;

namespace kelvara {

// Whether a parsed web address names a host to connect to. "https:/x", "https:x",
// "https:///x" and "https://" parse as https but name none (or an empty one), and the HTTP
// library makes no request of them. Every address we are about to ask is checked with this.
bool namesHost(GUri* uri);

}  // namespace kelvara
