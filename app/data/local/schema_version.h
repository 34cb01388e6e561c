#pragma once

namespace kelvara {

// The schema version this program writes into the file's user_version.
inline constexpr int kSchemaVersion = 16;

}  // namespace kelvara
