#pragma once

#include "engine/plugin_registry.h"

// Registers the native plugins this program carries with the view's registry.
void register_plugins(kelvara::engine::PluginRegistry* registry);
