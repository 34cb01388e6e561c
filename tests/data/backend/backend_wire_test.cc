/*
 * Checks the wire layer between the app and the backend's REST interface. One group splits raw
 * JSON array text into its top-level elements, and another builds table, procedure and function
 * requests, comparing their method, target, Prefer and Accept headers. Further tests decode error
 * bodies into BackendError fields, write instants as UTC text and parse the timestamp forms the
 * backend returns. Every test runs a table of cases, with SCOPED_TRACE naming the case that fails.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/json_array_elements.h"
#include "app/data/backend/rest_request.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using testing::utcInstant;

// The splitter only tracks nesting depth and whether it is inside a string with its escapes;
// elements are not parsed, but returned as string_views into the text with surrounding blanks
// trimmed. Any structural fault gives nullopt rather than a partial list.
TEST(JsonArrayElements, FindsTheTopLevelElementsByBracketsAndStringsAlone) {
  using Views = std::vector<std::string_view>;
  using Elements = std::optional<Views>;
  struct Case {
    const char* name;
    std::string text;
    Elements expected;
  };
  // The views must point into c.text, which lives in this array, so comparing them inside the loop
  // is valid.
  const Case cases[] = {
      {"empty", "[]", Views{}},
      {"blank around and inside", " \n[ \t]\r\n", Views{}},
      {"rows", R"([{"id":"a"},{"id":"b"}])", Views{R"({"id":"a"})", R"({"id":"b"})"}},
      {"blanks trimmed off elements", "[ 1 ,\n2\n]", Views{"1", "2"}},
      {"brackets, braces and commas inside strings",
       R"([{"t":"a,b]}[{"},"x"])", Views{R"({"t":"a,b]}[{"})", R"("x")"}},
      {"escaped quotes and backslashes", R"(["a\"],", "b\\", "\\\"]"])",
       Views{R"("a\"],")", R"("b\\")", R"("\\\"]")"}},
      {"nested arrays and objects", R"([[1,[2,3]],{"a":{"b":[4]}},null])",
       Views{"[1,[2,3]]", R"({"a":{"b":[4]}})", "null"}},
      {"not an array", R"({"id":"a"})", std::nullopt},
      {"nothing", "", std::nullopt},
      {"unterminated array", R"([{"id":"a"})", std::nullopt},
      {"unterminated string", R"(["abc])", std::nullopt},
      {"a text ending in a backslash", R"(["abc\)", std::nullopt},
      {"an empty element", "[1,,2]", std::nullopt},
      {"a trailing comma", "[1,]", std::nullopt},
      {"text after the array", "[1] 2", std::nullopt},
      {"a stray closing brace", "[1}]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Elements are compared as exact substrings, so quoting and escapes must come through
    // untouched.
    EXPECT_EQ(jsonArrayElements(c.text), c.expected);
  }
}

TEST(BackendRequests, TargetsHeadersAndBodiesAsTheTablesExpect) {
  struct Case {
    const char* name;
    HttpRequest request;
    std::string method;
    std::string target;
    std::optional<std::string> prefer;
    std::optional<std::string> accept;
  };
  // Filter values are percent-encoded (':' becomes %3A and '+' becomes %2B), and TableRead selects
  // * unless given columns. The on_conflict comma becomes %2C, and Prefer entries are joined with
  // commas. StoredBack::object adds select=* and Accept kSingleObjectType, while rows adds only
  // select=*. An upsert without StoredBack gets neither. TableUpdate adds return=representation
  // and select=* by itself.
  const Case cases[] = {
      {"prewarm", TableRead("tasks", "id").limit(1).request(), "GET",
       "/rest/v1/tasks?select=id&limit=1", std::nullopt, std::nullopt},
      {"pull with a cursor carrying an offset",
       TableRead("tasks").eq("user_id", "u-1").gt("updated_at", "2026-03-01T08:05:00.5+01:00")
           .orderDescNullsLast("updated_at").request(),
       "GET",
       "/rest/v1/tasks?select=*&user_id=eq.u-1&updated_at=gt.2026-03-01T08%3A05%3A00.5%2B01%3A00"
       "&order=updated_at.desc.nullslast",
       std::nullopt, std::nullopt},
      {"pull without a cursor",
       TableRead("task_series").eq("user_id", "u-1").orderDescNullsLast("updated_at").request(),
       "GET", "/rest/v1/task_series?select=*&user_id=eq.u-1&order=updated_at.desc.nullslast",
       std::nullopt, std::nullopt},
      {"row upsert, one object back",
       TableUpsert{"tasks", "{}", std::nullopt,
                   {"resolution=merge-duplicates", "return=representation"}, StoredBack::object}
           .request(),
       "POST", "/rest/v1/tasks?select=*", "resolution=merge-duplicates,return=representation",
       kSingleObjectType},
      {"attribution insert with its conflict target, the stored rows back",
       TableUpsert{"session_attributions", "{}", "session_id,task_id",
                   {"resolution=ignore-duplicates", "return=representation"}, StoredBack::rows}
           .request(),
       "POST", "/rest/v1/session_attributions?on_conflict=session_id%2Ctask_id&select=*",
       "resolution=ignore-duplicates,return=representation", std::nullopt},
      {"profile upsert, nothing asked back",
       TableUpsert{"user_profiles", "{}", std::nullopt, {"resolution=merge-duplicates"}}.request(), "POST",
       "/rest/v1/user_profiles", "resolution=merge-duplicates", std::nullopt},
      {"update of an older row by key",
       TableUpdate("session_attributions", "{}")
           .eq("session_id", "s-1")
           .eq("task_id", "t-1")
           .lt("updated_at", "2026-03-01T08:05:00.000Z")
           .request(),
       "PATCH",
       "/rest/v1/session_attributions?session_id=eq.s-1&task_id=eq.t-1"
       "&updated_at=lt.2026-03-01T08%3A05%3A00.000Z&select=*",
       "return=representation", std::nullopt},
      {"procedure", rpcRequest("leaderboard_meta", "{\"tz_offset_minutes\":60}"), "POST",
       "/rest/v1/rpc/leaderboard_meta", std::nullopt, std::nullopt},
      {"server function", functionRequest("delete-account"), "POST",
       "/functions/v1/delete-account", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request.method, c.method);
    EXPECT_EQ(c.request.target(), c.target);
    // Prefer is looked up in lower case and Accept in title case; both must find the header the
    // builder set.
    EXPECT_EQ(c.request.header("prefer"), c.prefer);
    EXPECT_EQ(c.request.header("Accept"), c.accept);
  }
  // A function call sent without a body carries none, while an rpc request keeps its JSON body
  // exactly as given.
  EXPECT_EQ(functionRequest("delete-account").body, std::nullopt);
  EXPECT_EQ(rpcRequest("top_countries", "{}").body, "{}");
}

TEST(BackendRequests, PercentEncodingKeepsOnlyUnreservedCharacters) {
  // Letters, digits, '-', '_', '.' and '*' pass through unchanged.
  EXPECT_EQ(percentEncode("a-Z_0.9*"), "a-Z_0.9*");
  // Each reserved character becomes %XX in uppercase hex, so a space becomes %20 and '&' becomes
  // %26.
  EXPECT_EQ(percentEncode("eq.a b+c:d,e/f&g=h"), "eq.a%20b%2Bc%3Ad%2Ce%2Ff%26g%3Dh");
  // A multibyte UTF-8 character becomes one escape per byte, three here.
  EXPECT_EQ(percentEncode("番"), "%E7%95%AA");
}

TEST(BackendErrors, DecodesJsonBodiesTextAndNothing) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> code, message, details, hint;
  };
  // A table error maps code, message, details and hint, with JSON nulls becoming nullopt. An
  // authentication error passes over its numeric code for error_code and reads msg as the message.
  // A non-JSON body becomes the message, and an empty body leaves every field empty.
  const Case cases[] = {
      {"table error", 409,
       R"j({"code":"23505","message":"duplicate key","details":"Key (nickname)","hint":null})j",
       "23505", "duplicate key", "Key (nickname)", std::nullopt},
      {"missing table", 404, R"({"code":"PGRST205","message":"no table","details":null,"hint":"x"})",
       "PGRST205", "no table", std::nullopt, "x"},
      {"authentication error", 403, R"({"code":403,"error_code":"user_not_found","msg":"gone"})",
       "user_not_found", "gone", std::nullopt, std::nullopt},
      {"plain text", 502, "Bad Gateway from proxy", std::nullopt, "Bad Gateway from proxy",
       std::nullopt, std::nullopt},
      {"empty", 500, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BackendError error = decodeBackendError(c.status, "Reason", c.body);
    EXPECT_EQ(error.status(), c.status);
    EXPECT_EQ(error.reason(), "Reason");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(error.details(), c.details);
    EXPECT_EQ(error.hint(), c.hint);
    // The status number must appear in the what() text for every body form.
    EXPECT_NE(std::string(error.what()).find(std::to_string(c.status)), std::string::npos);
  }
}

TEST(BackendInstants, WritesUtcWithMillisecondsAndMicrosecondsOnlyWhenThere) {
  const Instant base = utcInstant(2026, 3, 1, 8, 5, 0);
  // Milliseconds are always written, as three zeros when there is no fraction.
  EXPECT_EQ(formatUtcInstant(base), "2026-03-01T08:05:00.000Z");
  EXPECT_EQ(formatUtcInstant(base + std::chrono::milliseconds(120)), "2026-03-01T08:05:00.120Z");
  // Six digits appear only when there are microseconds below a whole millisecond.
  EXPECT_EQ(formatUtcInstant(base + Micros(123456)), "2026-03-01T08:05:00.123456Z");
  // An instant before the Unix epoch still prints the right calendar fields.
  EXPECT_EQ(formatUtcInstant(utcInstant(1969, 12, 31, 23, 59, 59)), "1969-12-31T23:59:59.000Z");
}

TEST(BackendInstants, ReadsTheFormsTheBackendSendsAndRejectsTheRest) {
  const Instant base = utcInstant(2026, 3, 1, 8, 5, 0);
  struct Case {
    const char* text;
    std::optional<Instant> expected;
  };
  // 'T' or a space may separate date and time. Offsets Z, +00:00, +00, +0100 and -04:30 are
  // converted to UTC, so 09:05+0100 and 03:35-04:30 both give 08:05. Fractions up to nine digits
  // are cut to microseconds (123456789 becomes 123456), and ten are refused. Seconds may be left
  // out. A missing zone, a bare dot, an impossible day or hour, a date alone and trailing text
  // give nullopt.
  const Case cases[] = {
      {"2026-03-01T08:05:00Z", base},
      {"2026-03-01T08:05:00.000Z", base},
      {"2026-03-01T08:05:00.529427+00:00", base + Micros(529427)},
      {"2026-03-01 08:05:00.12+00", base + Micros(120000)},
      {"2026-03-01T09:05:00+0100", base},
      {"2026-03-01T03:35:00-04:30", base},
      {"2026-03-01T08:05:00.123456789Z", base + Micros(123456)},
      {"2026-03-01T08:05Z", base},
      {"2026-03-01T08:05:00", std::nullopt},         // no zone
      {"2026-03-01T08:05:00.Z", std::nullopt},       // fraction without digits
      {"2026-03-01T08:05:00.1234567890Z", std::nullopt},
      {"2026-02-30T08:05:00Z", std::nullopt},
      {"2026-03-01T24:05:00Z", std::nullopt},
      {"2026-03-01", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"2026-03-01T08:05:00Zjunk", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseInstantLenient(c.text), c.expected);
  }
  // A cursor written keeps its microseconds through a read.
  const Instant precise = base + Micros(1);
  // A single microsecond survives formatting and parsing, so a stored cursor loses no precision.
  EXPECT_EQ(parseInstantLenient(formatUtcInstant(precise)), precise);
}

}  // namespace
}  // namespace kelvara
