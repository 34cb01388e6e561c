#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/data/backend/http_request.h"

namespace kelvara {

// The object type asked for when one row, not a list, is wanted back.
inline constexpr char kSingleObjectType[] = "application/vnd.pgrst.object+json";

// A read of table rows: GET /rest/v1/<table>?select=…&<column>=<op>.<value>…&order=…&limit=…
class TableRead {
 public:
  explicit TableRead(std::string table, std::string columns = "*");

  TableRead& eq(std::string column, std::string value);
  TableRead& gt(std::string column, std::string value);
  TableRead& gte(std::string column, std::string value);
  // `updated_at`, descending, nulls last: "updated_at.desc.nullslast".
  TableRead& orderDescNullsLast(std::string column);
  // Ascending by each column in turn: "updated_at.asc,id.asc".
  TableRead& orderAscending(const std::vector<std::string>& columns);
  TableRead& limit(int rows);
  TableRead& offset(int64_t rows);

  HttpRequest request() const { return _request; }

 private:
  HttpRequest _request;
};

// An upsert of one JSON object: POST /rest/v1/<table>[?on_conflict=…][&select=*] with the
// Prefer tokens joined by ",", and the single-object Accept when the stored row is asked back.
struct TableUpsert {
  std::string table;
  std::string bodyJson;
  std::optional<std::string> onConflict;
  std::vector<std::string> prefer;
  bool selectStored = false;  // select=* and one object back

  HttpRequest request() const;
};

// POST /rest/v1/rpc/<name> with a JSON body.
HttpRequest rpcRequest(const std::string& name, std::string bodyJson);
// POST /functions/v1/<name> with an empty body.
HttpRequest functionRequest(const std::string& name);

}  // namespace kelvara
