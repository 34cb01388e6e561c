/*
 * Checks a link with refusalForUrl and, when it may be opened, hands it to GIO's default handler.
 * Either way the completion runs later from the main loop, never inside launch. launch moves the
 * callback to the heap, and finish runs it and frees it: once per launch, reached either from the
 * idle source that carries a refusal or from the asynchronous launch's callback.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <utility>

#include "engine/guard.h"

namespace kelvara::plugins {

namespace {

using Done = std::function<void(engine::LaunchResult)>;

// Takes ownership of done; an empty std::function is not called but is still freed.
void finish(Done* done, engine::LaunchResult result) {
  if (*done) engine::guarded("URL launcher completion", [&] { (*done)(std::move(result)); });
  delete done;
}

}  // namespace

std::optional<std::string> refusalForUrl(const std::string& url) {
  g_autoptr(GError) error = nullptr;
  // g_uri_parse accepts only absolute URIs, so relative or schemeless text ends here with the
  // first refusal.
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) return std::string("Not a valid link");
  // Lowercased so that "HTTPS:" or "Mailto:" match the comparisons below.
  g_autofree gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  const std::string s = scheme;
  if (s == "mailto") return std::nullopt;
  if (s == "http" || s == "https") {
    const char* host = g_uri_get_host(uri);
    // "http:foo" parses, but it has no host and is refused.
    if (!host || !*host) return std::string("The link has no host");
    return std::nullopt;
  }
  return "Links of the scheme \"" + s + "\" are not opened";
}

void UrlLauncherPlugin::launch(const std::string& url, Done done) {
  // Kept on the heap until one of the two callbacks below passes it to finish.
  auto* pending = new Done(std::move(done));
  if (auto refusal = refusalForUrl(url)) {
    // Completions never run inside the call, refused or not.
    auto* posted = new std::pair<Done*, std::string>(pending, std::move(*refusal));
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* p = static_cast<std::pair<Done*, std::string>*>(data);
          finish(p->first, {false, std::move(p->second)});
          delete p;
          return G_SOURCE_REMOVE;
        },
        posted);
    return;
  }
  g_autoptr(GAppLaunchContext) context = nullptr;
  if (GdkDisplay* display = gdk_display_get_default()) {
    // With no default display the context stays null, and GIO is given no launch context.
    context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  }
  g_app_info_launch_default_for_uri_async(
      url.c_str(), context, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        const bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
        // error is set only when the finish call returns false, so its message is read only then.
        finish(static_cast<Done*>(data), {launched, launched ? std::string() : std::string(error->message)});
      },
      pending);
}

void registerUrlLauncherPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(std::make_shared<UrlLauncherPlugin>());
}

}  // namespace kelvara::plugins
