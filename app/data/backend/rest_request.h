#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  // Rows meeting any of `conditions`: "or=(c1,c2,…)", each condition "column.op.value" or a
  // nested "and(…)" of them, values written with quotedFilterValue.
  TableRead& anyOf(const std::vector<std::string>& conditions);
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

// A value inside a logic tree ("or=(…)"), in double quotes with its quotes and backslashes
// escaped, so that commas, dots, colons and brackets in it stay part of it.
std::string quotedFilterValue(std::string_view value);
// What a write asks back of the rows it stored.
enum class StoredBack {
  nothing,
  object,  // select=* and exactly one object (the single-object Accept)
  rows,    // select=* and a list, empty when nothing was stored
};

// An upsert of one JSON object: POST /rest/v1/<table>[?on_conflict=…][&select=*] with the
// Prefer tokens joined by ",".
struct TableUpsert {
  std::string table;
  std::string bodyJson;
  std::optional<std::string> onConflict;
  std::vector<std::string> prefer;
  StoredBack back = StoredBack::nothing;

  HttpRequest request() const;
};

// An update of the rows the filters name to the JSON object's values, the changed rows asked
// back as a list (empty when no row matched): PATCH /rest/v1/<table>?<column>=<op>.<value>…
// &select=* with Prefer "return=representation".
class TableUpdate {
 public:
  TableUpdate(std::string table, std::string bodyJson);

  TableUpdate& eq(std::string column, std::string value);
  TableUpdate& lt(std::string column, std::string value);
  TableUpdate& isNull(std::string column);

  HttpRequest request() const;

 private:
  HttpRequest _request;
};

// POST /rest/v1/rpc/<name> with a JSON body.
HttpRequest rpcRequest(const std::string& name, std::string bodyJson);
// POST /functions/v1/<name> with an empty body.
HttpRequest functionRequest(const std::string& name);

}  // namespace kelvara
