#pragma once

namespace kelvara {

// What a profile upload came to.
enum class ProfilePushOutcome {
  ok,             // uploaded and marked as uploaded
  clean,          // already uploaded; nothing sent
  skipped,        // nobody signed in, or no local profile (and always without a backend)
  takenConflict,  // the nickname belongs to another account
  error,          // any other failure of the upload or the marking
};

}  // namespace kelvara
