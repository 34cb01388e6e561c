#include "app/core/update/update_checker.h"

#include <libsoup/soup.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/core/build_options.h"
#include "app/data/models/decimal_integer.h"

namespace kelvara {
namespace {

struct HttpReply {
  guint status = 0;
  std::string body;
  std::string mediaType;               // lower case, without parameters
  std::optional<std::string> charset;  // as declared
};

// One GET in flight: the session, message and time limit live until its callback.
struct PendingGet {
  Completion<HttpReply> done;
  SoupSession* session = nullptr;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = nullptr;
  guint timer = 0;
  bool timedOut = false;
  std::chrono::milliseconds limit{};

  ~PendingGet() {
    if (timer) g_source_remove(timer);
    g_clear_object(&cancellable);
    g_clear_object(&message);
    g_clear_object(&session);
  }
};

void finishGet(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingGet> get(static_cast<PendingGet*>(data));
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (!bytes) {
    const std::string text = get->timedOut ? "timed out after " + std::to_string(get->limit.count()) + " ms"
                                           : std::string(error ? error->message : "no answer");
    g_clear_error(&error);
    get->done.setError(std::make_exception_ptr(std::runtime_error(text)));
    return;
  }
  HttpReply reply;
  reply.status = soup_message_get_status(get->message);
  gsize size = 0;
  const auto* data_ = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  reply.body.assign(data_ ? data_ : "", size);
  g_bytes_unref(bytes);
  GHashTable* params = nullptr;
  const char* type =
      soup_message_headers_get_content_type(soup_message_get_response_headers(get->message), &params);
  if (type) {
    gchar* lower = g_ascii_strdown(type, -1);
    reply.mediaType = lower;
    g_free(lower);
  }
  if (params) {
    if (const auto* charset = static_cast<const char*>(g_hash_table_lookup(params, "charset"))) {
      reply.charset = charset;
    }
    g_hash_table_destroy(params);
  }
  get->done.setValue(std::move(reply));
}

// A GET without extra headers, failing when the whole answer has not arrived within `limit`.
Completion<HttpReply> startGet(const std::string& url, std::chrono::milliseconds limit) {
  auto get = std::make_unique<PendingGet>();
  Completion<HttpReply> done = get->done;
  GError* error = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (!uri) {
    const std::string text = error ? error->message : "not a web address";
    g_clear_error(&error);
    done.setError(std::make_exception_ptr(std::runtime_error(text)));
    return done;
  }
  get->message = soup_message_new_from_uri("GET", uri);
  g_uri_unref(uri);
  get->session = soup_session_new();
  get->cancellable = g_cancellable_new();
  get->limit = limit;
  PendingGet* raw = get.get();
  get->timer = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<PendingGet*>(data);
        pending->timer = 0;
        pending->timedOut = true;
        g_cancellable_cancel(pending->cancellable);
        return G_SOURCE_REMOVE;
      },
      raw);
  soup_session_send_and_read_async(raw->session, raw->message, G_PRIORITY_DEFAULT, raw->cancellable, finishGet,
                                   get.release());
  return done;
}

bool isJsonMediaType(const std::string& type) {
  return type == "application/json" || (type.size() > 5 && type.ends_with("+json"));
}

// The body as UTF-8: in its declared character set; without one, UTF-8 for JSON, else Latin-1.
std::string bodyText(const HttpReply& reply) {
  if (!reply.charset && isJsonMediaType(reply.mediaType)) return reply.body;
  const std::string from = reply.charset.value_or("ISO-8859-1");
  GError* error = nullptr;
  gsize written = 0;
  gchar* converted = g_convert(reply.body.data(), static_cast<gssize>(reply.body.size()), "UTF-8", from.c_str(),
                               nullptr, &written, &error);
  if (!converted) {
    const std::string text = "the body is not " + from + ": " + (error ? error->message : "unreadable");
    g_clear_error(&error);
    throw std::runtime_error(text);
  }
  std::string text(converted, written);
  g_free(converted);
  return text;
}

Task<std::optional<UpdateRecord>> fetchUpdate(std::string baseUrl, int64_t currentBuild,
                                              std::chrono::milliseconds limit) {
  const HttpReply reply = co_await startGet(baseUrl + "/latest/manifest.json", limit);
  if (reply.status != 200) co_return std::nullopt;
  const nlohmann::json manifest = nlohmann::json::parse(bodyText(reply));
  if (!manifest.is_object()) throw std::runtime_error("the manifest is not a JSON object");
  co_return parseUpdateManifest(manifest, currentBuild);
}

Task<std::optional<UpdateRecord>> checkedUpdate(std::string baseUrl, int64_t currentBuild,
                                                std::chrono::milliseconds limit) {
  if (currentBuild == 0 || baseUrl.empty()) co_return std::nullopt;
  try {
    co_return co_await fetchUpdate(baseUrl, currentBuild, limit);
  } catch (...) {
    debugLog("Update check skipped: " + describeCurrentException());
  }
  co_return std::nullopt;
}

}  // namespace

UpdateChecker::UpdateChecker(std::string baseUrl, std::string buildNumber, std::chrono::milliseconds timeLimit)
    : _baseUrl(std::move(baseUrl)), _buildNumber(std::move(buildNumber)), _timeLimit(timeLimit) {}

Task<std::optional<UpdateRecord>> UpdateChecker::check() const {
  // The check runs on copies, so it does not depend on this object once started.
  return checkedUpdate(_baseUrl, parseDecimalInteger(_buildNumber).value_or(0), _timeLimit);
}

const UpdateChecker& updateChecker() {
  static const UpdateChecker& checker =
      *new UpdateChecker(buildOptions().downloadsUrl, buildOptions().buildNumber);
  return checker;
}

}  // namespace kelvara
