#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelvara {

// A reply of the backend outside 200-299. `code`, `message`, `details` and `hint` come from a
// JSON error body; a body of another kind is kept as `message`.
class BackendError : public std::runtime_error {
 public:
  BackendError(int status, std::string reason, std::optional<std::string> code,
               std::optional<std::string> message, std::optional<std::string> details,
               std::optional<std::string> hint);

  int status() const { return _status; }
  const std::string& reason() const { return _reason; }
  const std::optional<std::string>& code() const { return _code; }
  const std::optional<std::string>& message() const { return _message; }
  const std::optional<std::string>& details() const { return _details; }
  const std::optional<std::string>& hint() const { return _hint; }

 private:
  int _status;
  std::string _reason;
  std::optional<std::string> _code;
  std::optional<std::string> _message;
  std::optional<std::string> _details;
  std::optional<std::string> _hint;
};

// The request never got an answer (no connection, TLS failure, cancelled): the GLib text.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A reply or a sign-in link that does not have the shape the program relies on.
class BackendProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The backend asked to wait (Retry-After on a 429 or 503) and the time has not come: the
// request was not sent.
class BackendBusyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a failed request means for sending it again.
enum class FailureKind {
  transient,       // no answer, 408, 429, 5xx or a wait the backend asked for: a later try may pass
  authentication,  // 401: the token was not accepted
  refusal,         // any other 4xx: the backend refuses this request as it stands
  other,           // a reply of the wrong shape, or an error that is not the backend's
};
FailureKind failureKind(const std::exception& error);
FailureKind failureKindOf(std::exception_ptr error);

// The error a reply of `status` with `body` stands for. JSON bodies give their fields (also the
// authentication service's `error`/`error_description`/`msg` spellings); any other non-empty
// body is the message.
BackendError decodeBackendError(int status, std::string reason, const std::string& body);

}  // namespace kelvara
