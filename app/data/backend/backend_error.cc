/*
 * Turns backend replies outside 2xx into BackendError and sorts any caught exception into a
 * FailureKind for retry decisions. decodeBackendError reads the code and message from a JSON
 * object body under the tables' and the authentication service's field names, and otherwise keeps
 * a non-empty body as the message. describe builds the what() text from status, reason, code,
 * message and details; the hint is stored but not part of that text.
 */
#include "app/data/backend/backend_error.h"

#include <nlohmann/json.hpp>

namespace kelvara {

namespace {

std::string describe(int status, const std::string& reason, const std::optional<std::string>& code,
                     const std::optional<std::string>& message,
                     const std::optional<std::string>& details) {
  // Example: "backend error 409 Conflict, code=23505, message=duplicate key".
  std::string text = "backend error " + std::to_string(status);
  if (!reason.empty()) text += " " + reason;
  if (code) text += ", code=" + *code;
  if (message) text += ", message=" + *message;
  if (details) text += ", details=" + *details;
  return text;
}

// A field as text: strings as they are, other values (numbers, objects) in JSON form.
std::optional<std::string> field(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  // A JSON null counts as absent, the same as a missing key.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace

BackendError::BackendError(int status, std::string reason, std::optional<std::string> code,
                           std::optional<std::string> message, std::optional<std::string> details,
                           std::optional<std::string> hint)
    : std::runtime_error(describe(status, reason, code, message, details)),
      _status(status),
      _reason(std::move(reason)),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)),
      _hint(std::move(hint)) {}

FailureKind failureKind(const std::exception& error) {
  // Order matters: transport and busy errors come first, and 401, 408 and 429 are tested before
  // the catch-all refusal of 400 and up; a status below 400 is other.
  if (dynamic_cast<const TransportError*>(&error) || dynamic_cast<const BackendBusyError*>(&error)) {
    return FailureKind::transient;
  }
  const auto* reply = dynamic_cast<const BackendError*>(&error);
  if (!reply) return FailureKind::other;
  const int status = reply->status();
  if (status == 401) return FailureKind::authentication;
  if (status == 408 || status == 429 || status >= 500) return FailureKind::transient;
  if (status >= 400) return FailureKind::refusal;
  return FailureKind::other;
}

FailureKind failureKindOf(std::exception_ptr error) {
  try {
    // A null pointer and an exception not derived from std::exception both end as other.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return failureKind(e);
  } catch (...) {
  }
  return FailureKind::other;
}

BackendError decodeBackendError(int status, std::string reason, const std::string& body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
    // The tables answer {"code":"23505"}; authentication answers {"code":403,"error_code":…}.
    std::optional<std::string> code;
    // A string `code` (a table's "23505") wins at once; an authentication reply's numeric `code`
    // is used only after `error_code` and `error`, in JSON form such as "403".
    if (parsed.contains("code") && parsed["code"].is_string()) code = field(parsed, "code");
    if (!code) code = field(parsed, "error_code");
    if (!code) code = field(parsed, "error");
    if (!code) code = field(parsed, "code");
    auto message = field(parsed, "message");
    if (!message) message = field(parsed, "msg");
    if (!message) message = field(parsed, "error_description");
    return BackendError(status, std::move(reason), std::move(code), std::move(message),
                        field(parsed, "details"), field(parsed, "hint"));
  }
  // Invalid JSON, or JSON that is not an object such as an array, keeps the raw body as the
  // message.
  std::optional<std::string> message;
  if (!body.empty()) message = body;
  return BackendError(status, std::move(reason), std::nullopt, std::move(message), std::nullopt,
                      std::nullopt);
}

}  // namespace kelvara
