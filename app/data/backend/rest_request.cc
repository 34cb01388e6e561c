/*
 * Builds HttpRequest values for the REST and functions endpoints: the read and update builders
 * append one query pair per filter call, in call order, and request() hands out a copy. Filter
 * values are written as "<op>.<value>" with the value appended as given; only quotedFilterValue
 * escapes anything.
 */
#include "app/data/backend/rest_request.h"

namespace kelvara {

TableRead::TableRead(std::string table, std::string columns) {
  _request.method = "GET";
  // The table name is appended to the path unescaped.
  _request.path = "/rest/v1/" + table;
  // `select` is always the first query pair of a read.
  _request.query.emplace_back("select", std::move(columns));
}

TableRead& TableRead::eq(std::string column, std::string value) {
  // For example eq("id", "7") adds the pair ("id", "eq.7").
  _request.query.emplace_back(std::move(column), "eq." + value);
  return *this;
}

TableRead& TableRead::gt(std::string column, std::string value) {
  _request.query.emplace_back(std::move(column), "gt." + value);
  return *this;
}

TableRead& TableRead::gte(std::string column, std::string value) {
  _request.query.emplace_back(std::move(column), "gte." + value);
  return *this;
}

// The conditions are joined by commas inside brackets: {"a.eq.1", "b.eq.2"} gives
// or=(a.eq.1,b.eq.2); with no conditions the value is just ")".
TableRead& TableRead::anyOf(const std::vector<std::string>& conditions) {
  std::string tree;
  for (const auto& condition : conditions) {
    tree += tree.empty() ? "(" : ",";
    tree += condition;
  }
  _request.query.emplace_back("or", tree + ")");
  return *this;
}

// For example a"b\c becomes "a\"b\\c", quotes included.
std::string quotedFilterValue(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// With no columns the value of `order` is empty.
TableRead& TableRead::orderAscending(const std::vector<std::string>& columns) {
  std::string order;
  for (const auto& column : columns) {
    if (!order.empty()) order += ",";
    order += column + ".asc";
  }
  _request.query.emplace_back("order", std::move(order));
  return *this;
}

TableRead& TableRead::offset(int64_t rows) {
  _request.query.emplace_back("offset", std::to_string(rows));
  return *this;
}

// A second order call adds a second `order` pair rather than replacing the first.
TableRead& TableRead::orderDescNullsLast(std::string column) {
  _request.query.emplace_back("order", column + ".desc.nullslast");
  return *this;
}

TableRead& TableRead::limit(int rows) {
  _request.query.emplace_back("limit", std::to_string(rows));
  return *this;
}

// on_conflict, when set, comes before select=*, and both come after the path.
HttpRequest TableUpsert::request() const {
  HttpRequest request;
  request.method = "POST";
  request.path = "/rest/v1/" + table;
  if (onConflict) request.query.emplace_back("on_conflict", *onConflict);
  // Rows and object both ask for every column back; only `object` also sets the single-object
  // Accept.
  if (back != StoredBack::nothing) request.query.emplace_back("select", "*");
  std::string preferText;
  for (const auto& token : prefer) {
    if (!preferText.empty()) preferText += ",";
    preferText += token;
  }
  if (!preferText.empty()) request.setHeader("Prefer", preferText);
  if (back == StoredBack::object) request.setHeader("Accept", kSingleObjectType);
  request.body = bodyJson;
  request.idempotent = true;  // an upsert by key: sending it twice stores the same row
  return request;
}

TableUpdate::TableUpdate(std::string table, std::string bodyJson) {
  _request.method = "PATCH";
  _request.path = "/rest/v1/" + table;
  _request.body = std::move(bodyJson);
  // Makes the server return the changed rows, which select=* in request() then asks for in full.
  _request.setHeader("Prefer", "return=representation");
  // Setting the same values again changes nothing more: the connection may be reused.
  _request.idempotent = true;
}

TableUpdate& TableUpdate::eq(std::string column, std::string value) {
  _request.query.emplace_back(std::move(column), "eq." + value);
  return *this;
}

TableUpdate& TableUpdate::lt(std::string column, std::string value) {
  _request.query.emplace_back(std::move(column), "lt." + value);
  return *this;
}

TableUpdate& TableUpdate::isNull(std::string column) {
  _request.query.emplace_back(std::move(column), "is.null");
  return *this;
}

// select=* is added to a copy at this point, so it follows every filter, and calling request()
// twice does not add it twice.
HttpRequest TableUpdate::request() const {
  HttpRequest request = _request;
  request.query.emplace_back("select", "*");
  return request;
}

HttpRequest rpcRequest(const std::string& name, std::string bodyJson) {
  HttpRequest request;
  request.method = "POST";
  request.path = "/rest/v1/rpc/" + name;
  request.body = std::move(bodyJson);
  return request;
}

// No body and no query are set.
HttpRequest functionRequest(const std::string& name) {
  HttpRequest request;
  request.method = "POST";
  request.path = "/functions/v1/" + name;
  return request;
}

}  // namespace kelvara
