#pragma once

namespace kelvara {

// The user's theme choice: follow the desktop, or always light or dark.
enum class ThemeMode { system, light, dark };

}  // namespace kelvara
