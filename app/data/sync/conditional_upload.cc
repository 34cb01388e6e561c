#include "app/data/sync/conditional_upload.h"

#include <algorithm>

#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/rest_request.h"
#include "app/data/local/stored_precision.h"
#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

using nlohmann::json;

namespace {

// Each round is three requests; only a client writing older rows in between repeats one.
constexpr int kRounds = 3;

// The first row of a list reply, if any.
std::optional<json> firstRow(const json& reply, const std::string& table) {
  if (!reply.is_array()) throw BackendProtocolError("the backend's " + table + " reply is not a list");
  if (reply.empty()) return std::nullopt;
  return reply.front();
}

// Not newer at whole seconds: before the second after `stamp`.
std::string notNewerThan(Instant stamp) { return formatUtcInstant(fromStoredSeconds(toStoredSeconds(stamp) + 1)); }

Task<std::optional<json>> readRow(std::shared_ptr<BackendClient> client, BackendRowKey key) {
  TableRead read(key.table);
  for (const auto& [column, value] : key.columns) read.eq(column, value);
  HttpRequest request = read.request();
  const json reply = co_await client->sendJson(std::move(request));
  co_return firstRow(reply, key.table);
}

// A wire value as a filter operand.
std::string operand(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// A value too long for a filter in the request line (proxies refuse long lines): it is compared
// on a read of the row instead, and the write then filtered by the stamp that read found.
constexpr size_t kLongestFilteredValue = 512;
bool checkedOnRead(const json& value) { return !value.is_null() && operand(value).size() > kLongestFilteredValue; }

}  // namespace

Task<ConditionalUpload> uploadIfNewer(std::shared_ptr<BackendClient> client, BackendRowKey key,
                                      std::string bodyJson, Instant stamp) {
  const std::string notNewer = notNewerThan(stamp);
  for (int round = 0; round < kRounds; ++round) {
    TableUpdate update(key.table, bodyJson);
    for (const auto& [column, value] : key.columns) update.eq(column, value);
    update.lt("updated_at", notNewer);
    HttpRequest updateRequest = update.request();
    const json updated = co_await client->sendJson(std::move(updateRequest));
    if (auto row = firstRow(updated, key.table)) {
      co_return ConditionalUpload{ConditionalUpload::Result::stored, std::move(*row)};
    }

    TableUpsert insert{key.table, bodyJson, key.onConflict, {"resolution=ignore-duplicates", "return=representation"},
                       StoredBack::rows};
    HttpRequest insertRequest = insert.request();
    const json inserted = co_await client->sendJson(std::move(insertRequest));
    if (auto row = firstRow(inserted, key.table)) {
      co_return ConditionalUpload{ConditionalUpload::Result::stored, std::move(*row)};
    }

    auto row = co_await readRow(client, key);
    // Present for the insert, absent for the read: another account's row with this key.
    if (!row) co_return ConditionalUpload{ConditionalUpload::Result::hidden, json()};
    const auto remote = remoteUpdatedAt(*row);
    if (!remote) co_return ConditionalUpload{ConditionalUpload::Result::hidden, json()};
    if (newerAtStoredPrecision(*remote, stamp)) {
      co_return ConditionalUpload{ConditionalUpload::Result::backendNewer, std::move(*row)};
    }
  }
  throw BackendProtocolError("the backend's " + key.table + " row changed under every try of its upload");
}

Task<ConditionalUpload> uploadChangedColumns(std::shared_ptr<BackendClient> client, BackendRowKey key,
                                             json was, json row, Instant stamp) {
  const std::string notNewer = notNewerThan(stamp);
  // The stamp the last read found, once columns too long to filter by were checked on it.
  std::optional<std::string> readStamp;
  const bool readFirst = std::any_of(was.begin(), was.end(), [](const json& value) { return checkedOnRead(value); });
  for (int round = 0; round < kRounds + (readFirst ? 1 : 0); ++round) {
    if (!was.empty() && (!readFirst || readStamp)) {
      json body = json::object();
      for (const auto& [column, value] : was.items()) body[column] = row.at(column);
      body["updated_at"] = row.at("updated_at");
      TableUpdate update(key.table, body.dump());
      for (const auto& [column, value] : key.columns) update.eq(column, value);
      for (const auto& [column, value] : was.items()) {
        if (value.is_null()) {
          update.isNull(column);
        } else if (!checkedOnRead(value)) {
          update.eq(column, operand(value));
        }
      }
      if (readStamp) {
        update.eq("updated_at", *readStamp);
      } else {
        update.lt("updated_at", notNewer);
      }
      HttpRequest request = update.request();
      const json updated = co_await client->sendJson(std::move(request));
      if (auto stored = firstRow(updated, key.table)) {
        co_return ConditionalUpload{ConditionalUpload::Result::stored, std::move(*stored)};
      }
    }

    auto there = co_await readRow(client, key);
    if (!there) {
      std::string whole = row.dump();
      co_return co_await uploadIfNewer(client, std::move(key), std::move(whole), stamp);
    }
    const auto remote = remoteUpdatedAt(*there);
    if (!remote) co_return ConditionalUpload{ConditionalUpload::Result::hidden, json()};
    if (newerAtStoredPrecision(*remote, stamp)) {
      co_return ConditionalUpload{ConditionalUpload::Result::backendNewer, std::move(*there)};
    }
    json left = json::object();
    for (const auto& [column, value] : was.items()) {
      if (there->contains(column) && sameWireValue(there->at(column), value)) left[column] = value;
    }
    if (left.empty()) co_return ConditionalUpload{ConditionalUpload::Result::backendKept, std::move(*there)};
    was = std::move(left);
    readStamp = there->at("updated_at").get<std::string>();
  }
  throw BackendProtocolError("the backend's " + key.table + " row changed under every try of its upload");
}

}  // namespace kelvara
