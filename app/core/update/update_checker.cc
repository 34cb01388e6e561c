#include "app/core/update/update_checker.h"

#include <libsoup/soup.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/core/build_options.h"
#include "app/data/backend/web_address.h"
#include "app/data/models/decimal_integer.h"

namespace kelvara {
namespace {

// A manifest is a few hundred bytes; a larger answer is not one, and is not read on.
constexpr gsize kMaxManifestBytes = 64 * 1024;
// As many hops as the HTTP library follows by itself.
constexpr int kMaxRedirects = 20;

struct HttpReply {
  guint status = 0;
  std::string body;
  std::string mediaType;               // lower case, without parameters
  std::optional<std::string> charset;  // as declared
};

using ObjectPtr = std::shared_ptr<void>;
ObjectPtr own(gpointer object) { return ObjectPtr(object, [](gpointer o) { if (o) g_object_unref(o); }); }

// What one check's requests share: the session and one time limit for the whole answer,
// redirects included. Cancelled when the limit passes or the fetch is dropped.
struct Fetch {
  Fetch(std::chrono::milliseconds timeLimit, const std::string& trustedCertificates) : limit(timeLimit) {
    GTlsDatabase* database = nullptr;
    if (!trustedCertificates.empty()) {
      GError* error = nullptr;
      database = g_tls_file_database_new(trustedCertificates.c_str(), &error);
      if (!database) {
        const std::string text = error ? error->message : "unreadable";
        g_clear_error(&error);
        throw std::runtime_error("cannot read the trusted certificates: " + text);
      }
    }
    session = soup_session_new();
    if (database) {
      g_object_set(session, "tls-database", database, nullptr);
      g_object_unref(database);
    }
    cancellable = g_cancellable_new();
    timer = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
          auto* fetch = static_cast<Fetch*>(data);
          fetch->timer = 0;
          fetch->timedOut = true;
          g_cancellable_cancel(fetch->cancellable);
          return G_SOURCE_REMOVE;
        },
        this);
  }
  ~Fetch() {
    if (timer) g_source_remove(timer);
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    g_object_unref(session);
  }
  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;

  // The error of a failed step: the time-out when the limit has passed.
  std::runtime_error failure(GError* error) const {
    const std::string text = timedOut ? "timed out after " + std::to_string(limit.count()) + " ms"
                                      : std::string(error ? error->message : "no answer");
    g_clear_error(&error);
    return std::runtime_error(text);
  }

  SoupSession* session = nullptr;
  GCancellable* cancellable = nullptr;
  guint timer = 0;
  bool timedOut = false;
  std::chrono::milliseconds limit;
};

bool isHttps(GUri* uri) { return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0; }

// Why the downloads address is not to be asked, or none when it may be.
std::optional<std::string> refusalOfAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  const bool https = uri && isHttps(uri);
  const bool hasHost = namesHost(uri);
  if (uri) g_uri_unref(uri);
  if (!https) return "the downloads address is not an https address";
  if (!hasHost) return "the downloads address has no host";
  return std::nullopt;
}

// Sends `message` and gives its body's stream once the headers are in.
Task<ObjectPtr> send(std::shared_ptr<Fetch> fetch, ObjectPtr message) {
  struct Sending {
    Completion<ObjectPtr> done;
    std::shared_ptr<Fetch> fetch;
  };
  Completion<ObjectPtr> done;
  soup_session_send_async(
      fetch->session, static_cast<SoupMessage*>(message.get()), G_PRIORITY_DEFAULT, fetch->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (stream) {
          sending->done.setValue(own(stream));
        } else {
          sending->done.setError(std::make_exception_ptr(sending->fetch->failure(error)));
        }
      },
      new Sending{done, fetch});
  co_return co_await done;
}

// Reads the whole body, failing as soon as it holds more than kMaxManifestBytes.
Task<std::string> readManifestBody(std::shared_ptr<Fetch> fetch, ObjectPtr stream) {
  std::string body;
  while (true) {
    struct Reading {
      Completion<ObjectPtr> done;
      std::shared_ptr<Fetch> fetch;
    };
    Completion<ObjectPtr> done;
    // One byte more than may come tells a body at the limit from one beyond it.
    const gsize wanted = kMaxManifestBytes + 1 - body.size();
    g_input_stream_read_bytes_async(
        G_INPUT_STREAM(stream.get()), wanted, G_PRIORITY_DEFAULT, fetch->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
          GError* error = nullptr;
          GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
          if (bytes) {
            reading->done.setValue(ObjectPtr(bytes, [](gpointer b) { g_bytes_unref(static_cast<GBytes*>(b)); }));
          } else {
            reading->done.setError(std::make_exception_ptr(reading->fetch->failure(error)));
          }
        },
        new Reading{done, fetch});
    ObjectPtr bytes = co_await done;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(bytes.get()), &size));
    if (size == 0) co_return body;
    body.append(data, size);
    if (body.size() > kMaxManifestBytes) {
      // Ends the request: letting go of an unfinished body would otherwise wait for the rest.
      g_cancellable_cancel(fetch->cancellable);
      throw std::runtime_error("the manifest is larger than 64 KiB");
    }
  }
}

// The redirects the HTTP library would follow for a GET.
bool isFollowedRedirect(guint status) {
  return status == SOUP_STATUS_MOVED_PERMANENTLY || status == SOUP_STATUS_FOUND || status == SOUP_STATUS_SEE_OTHER ||
         status == SOUP_STATUS_TEMPORARY_REDIRECT || status == SOUP_STATUS_PERMANENT_REDIRECT;
}

// A GET without extra headers, following redirects only to https addresses, failing when the
// whole answer has not arrived within `limit`. Only a 200 answer's body is read.
Task<HttpReply> getManifest(std::string url, std::chrono::milliseconds limit, std::string trustedCertificates) {
  auto fetch = std::make_shared<Fetch>(limit, trustedCertificates);
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (!parsed) {
    const std::string text = error ? error->message : "not a web address";
    g_clear_error(&error);
    throw std::runtime_error(text);
  }
  std::shared_ptr<GUri> uri(parsed, g_uri_unref);
  for (int hop = 0;; ++hop) {
    ObjectPtr message = own(soup_message_new_from_uri("GET", uri.get()));
    auto* msg = static_cast<SoupMessage*>(message.get());
    if (!msg) throw std::runtime_error("cannot build a request for that address");
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    ObjectPtr stream = co_await send(fetch, message);
    const guint status = soup_message_get_status(msg);
    SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
    const char* location = soup_message_headers_get_one(headers, "Location");
    if (isFollowedRedirect(status) && location) {
      GUri* next = g_uri_parse_relative(uri.get(), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
      if (!next) throw std::runtime_error("redirected to an unreadable address");
      uri.reset(next, g_uri_unref);
      if (!isHttps(uri.get())) throw std::runtime_error("redirected to an address that is not https");
      if (!namesHost(uri.get())) throw std::runtime_error("redirected to an address without a host");
      if (hop == kMaxRedirects) throw std::runtime_error("too many redirects");
      // The redirect's own body is let go of in the background, not waited for.
      g_input_stream_close_async(G_INPUT_STREAM(stream.get()), G_PRIORITY_DEFAULT, fetch->cancellable, nullptr, nullptr);
      continue;
    }
    HttpReply reply;
    reply.status = status;
    if (status != 200) {
      g_cancellable_cancel(fetch->cancellable);  // its body is not wanted
      co_return reply;
    }
    reply.body = co_await readManifestBody(fetch, stream);
    GHashTable* params = nullptr;
    if (const char* type = soup_message_headers_get_content_type(headers, &params)) {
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
    co_return reply;
  }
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
                                              std::chrono::milliseconds limit, std::string trustedCertificates) {
  const HttpReply reply = co_await getManifest(baseUrl + "/latest/manifest.json", limit, trustedCertificates);
  if (reply.status != 200) co_return std::nullopt;
  const nlohmann::json manifest = nlohmann::json::parse(bodyText(reply));
  if (!manifest.is_object()) throw std::runtime_error("the manifest is not a JSON object");
  co_return parseUpdateManifest(manifest, currentBuild);
}

Task<std::optional<UpdateRecord>> checkedUpdate(std::string baseUrl, int64_t currentBuild,
                                                std::chrono::milliseconds limit, std::string trustedCertificates,
                                                std::shared_ptr<bool> addressRefusalLogged) {
  if (currentBuild == 0 || baseUrl.empty()) co_return std::nullopt;
  if (const auto refusal = refusalOfAddress(baseUrl)) {
    // A build option, so the same each time: said once, and nothing is asked.
    if (!std::exchange(*addressRefusalLogged, true)) debugLog("Update check skipped: " + *refusal);
    co_return std::nullopt;
  }
  try {
    co_return co_await fetchUpdate(baseUrl, currentBuild, limit, trustedCertificates);
  } catch (...) {
    debugLog("Update check skipped: " + describeCurrentException());
  }
  co_return std::nullopt;
}

}  // namespace

UpdateChecker::UpdateChecker(std::string baseUrl, std::string buildNumber, std::chrono::milliseconds timeLimit,
                             std::string trustedCertificates)
    : _baseUrl(std::move(baseUrl)),
      _buildNumber(std::move(buildNumber)),
      _timeLimit(timeLimit),
      _trustedCertificates(std::move(trustedCertificates)) {}

Task<std::optional<UpdateRecord>> UpdateChecker::check() const {
  // The check runs on copies, so it does not depend on this object once started.
  return checkedUpdate(_baseUrl, parseDecimalInteger(_buildNumber).value_or(0), _timeLimit, _trustedCertificates,
                       _addressRefusalLogged);
}

const UpdateChecker& updateChecker() {
  static const UpdateChecker& checker =
      *new UpdateChecker(buildOptions().downloadsUrl, buildOptions().buildNumber);
  return checker;
}

}  // namespace kelvara
