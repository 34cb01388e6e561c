/*
 * Reads, writes and deletes the one session file at `_path`; load() turns every failure into
 * "signed out", while save() raises on failure. The file text is converted by
 * authSessionFromFileText and authSessionToFileText.
 */
#include "app/data/backend/session_store.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <stdexcept>

#include "app/base/log.h"

namespace kelvara {

std::optional<AuthSession> SessionStore::load() const {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(_path.c_str(), &contents, &length, &error)) {
    // A missing file is the normal signed-out case and is not logged.
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) debugLog(std::string("Stored session unreadable, signed out: ") + error->message);
    g_error_free(error);
    return std::nullopt;
  }
  std::string text(contents, length);
  g_free(contents);
  try {
    return authSessionFromFileText(text);
  } catch (const std::exception&) {
    // The reason would quote the file; its content is a secret.
    debugLog("Stored session malformed, signed out.");
    return std::nullopt;
  }
}

void SessionStore::save(const AuthSession& session) const {
  gchar* folder = g_path_get_dirname(_path.c_str());
  // Parent folders are made with mode 0700; an existing folder counts as success.
  const int made = g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  if (made != 0) throw std::runtime_error("cannot create the folder of the session file");
  const std::string text = authSessionToFileText(session);
  GError* error = nullptr;
  // Written to a temporary file of mode 0600 and renamed over the old one.
  if (!g_file_set_contents_full(_path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    // The message is copied before the error is freed.
    std::string message = std::string("cannot write the session file: ") + error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
}

// The result is not checked, so a missing file raises nothing.
void SessionStore::remove() const { std::remove(_path.c_str()); }

// The path is built with g_build_filename, which inserts the separators.
std::string defaultSessionFilePath() {
  gchar* path =
      g_build_filename(g_get_user_data_dir(), "com.kelvara", "auth_session.json", nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

}  // namespace kelvara
