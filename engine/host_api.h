#pragma once

// The host API shared by the runner and the application library: the view, the plugin
// registry and the typed plugin interfaces, the entry point's signature, the guard for
// GTK/GLib callbacks and the assets folder.
#include "engine/assets.h"
#include "engine/callback_list.h"
#include "engine/guard.h"
#include "engine/plugin_interfaces.h"
#include "engine/plugin_registry.h"
#include "engine/project.h"
#include "engine/view.h"

// The application library's one exported entry point, started by the view from an idle
// callback once the host has registered its plugins.
extern "C" void kelvara_app_main(kelvara::engine::View& view);
