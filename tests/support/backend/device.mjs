// A second device for the C++ tests: one call of the official SDK as a given user. Reads one
// JSON request on standard input (tokens never travel on the command line) and prints one JSON
// line {data, error, status}.
//
//   {"url", "anonKey", "accessToken", "op": "upsert", "table", "row", "onConflict"?,
//    "ignoreDuplicates"?, "list"? (the stored rows as a list, not one object)}
//   {"url", "anonKey", "accessToken", "op": "update", "table", "row", "eq"?: {col: value},
//    "lt"?: {col: value}} (the changed rows back as a list)
//   {"url", "anonKey", "accessToken", "op": "select", "table", "columns"?, "eq"?: {col: value},
//    "gt"?: {col: value}, "order"?: {"column", "ascending", "nullsFirst"}, "limit"?}
import { createClient } from '@supabase/supabase-js';
import { text } from 'node:stream/consumers';
import { WebSocket } from 'ws';

function fail(message) {
  process.stdout.write(JSON.stringify({ data: null, error: { message }, status: 0 }) + '\n');
  process.exit(2);
}

let request;
try {
  request = JSON.parse(await text(process.stdin));
} catch (error) {
  fail(`device.mjs: bad request: ${error.message}`);
}
const { url, anonKey, accessToken, op, table } = request;
if (!url || !anonKey || !accessToken || !table) fail('device.mjs: url, anonKey, accessToken and table are needed');

const client = createClient(url, anonKey, {
  accessToken: async () => accessToken,
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: WebSocket },
});

let result;
if (op === 'upsert') {
  const options = {};
  if (request.onConflict) options.onConflict = request.onConflict;
  if (request.ignoreDuplicates) options.ignoreDuplicates = true;
  const stored = client.from(table).upsert(request.row, Object.keys(options).length ? options : undefined).select();
  result = await (request.list ? stored : stored.single());
} else if (op === 'update') {
  let query = client.from(table).update(request.row);
  for (const [column, value] of Object.entries(request.eq ?? {})) query = query.eq(column, value);
  for (const [column, value] of Object.entries(request.lt ?? {})) query = query.lt(column, value);
  result = await query.select();
} else if (op === 'select') {
  let query = client.from(table).select(request.columns ?? '*');
  for (const [column, value] of Object.entries(request.eq ?? {})) query = query.eq(column, value);
  for (const [column, value] of Object.entries(request.gt ?? {})) query = query.gt(column, value);
  if (request.order) {
    query = query.order(request.order.column, {
      ascending: request.order.ascending ?? true, nullsFirst: request.order.nullsFirst ?? false,
    });
  }
  if (Number.isInteger(request.limit)) query = query.limit(request.limit);
  result = await query;
} else {
  fail(`device.mjs: unknown op ${op}`);
}
process.stdout.write(JSON.stringify({ data: result.data, error: result.error, status: result.status }) + '\n');
