// The REST interface for tables and procedures: /rest/v1/<table> and /rest/v1/rpc/<name>.
// Names are checked against the catalogue, values are bound, rows are rendered by PostgreSQL.
import { quoteIdent } from './db.mjs';
import { HttpError, restError, restErrorFromDatabase, sendEmpty, sendJson } from './replies.mjs';

const OBJECT_TYPE = 'application/vnd.pgrst.object+json';
const FILTER_OPERATORS = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' };

const badQuery = (message, details = null) => restError(400, 'PGRST100', message, details);

// "array" or "object" from the Accept header.
export function replyShape(accept) {
  if (!accept) return 'array';
  for (const part of accept.split(',')) {
    const type = part.split(';')[0].trim().toLowerCase();
    if (type === OBJECT_TYPE) return 'object';
    if (type === 'application/json' || type === '*/*' || type === 'application/*') return 'array';
  }
  throw restError(406, 'PGRST107', 'None of these media types are available: ' + accept);
}

// Prefer: comma-separated preferences, each trimmed; several headers count as one list.
export function preferences(header) {
  const prefer = new Map();
  const text = Array.isArray(header) ? header.join(',') : header ?? '';
  for (const item of text.split(',')) {
    const [name, value] = item.trim().split('=');
    if (name) prefer.set(name.trim(), (value ?? '').trim());
  }
  return prefer;
}

// Accept-Profile and Content-Profile may name the one schema served.
export function checkProfile(req) {
  for (const header of ['accept-profile', 'content-profile']) {
    const value = req.headers[header];
    if (value !== undefined && value.trim() !== 'public') {
      throw restError(406, 'PGRST106', 'The schema must be one of the following: public');
    }
  }
}

function tableOrThrow(db, name) {
  const table = db.table(name);
  if (!table) {
    throw restError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);
  }
  return table;
}

function columnOrThrow(table, tableName, column) {
  const found = table.columns.find((c) => c.name === column);
  if (!found) throw restError(400, '42703', `column ${tableName}.${column} does not exist`);
  return found;
}

function selectList(table, tableName, select) {
  if (select === undefined || select.trim() === '*' || select.trim() === '') return '*';
  return select
    .split(',')
    .map((name) => quoteIdent(columnOrThrow(table, tableName, name.trim()).name))
    .join(', ');
}

function orderClause(table, tableName, order) {
  return order
    .split(',')
    .map((term) => {
      const [column, ...modifiers] = term.trim().split('.');
      let sql = quoteIdent(columnOrThrow(table, tableName, column).name);
      for (const modifier of modifiers) {
        if (modifier === 'asc' || modifier === 'desc') sql += ` ${modifier}`;
        else if (modifier === 'nullslast') sql += ' nulls last';
        else if (modifier === 'nullsfirst') sql += ' nulls first';
        else throw badQuery(`"failed to parse order (${order})"`, `unexpected "${modifier}"`);
      }
      return sql;
    })
    .join(', ');
}

function filterClause(table, tableName, column, expression, values) {
  const dot = expression.indexOf('.');
  const operator = dot < 0 ? '' : expression.slice(0, dot);
  const operand = dot < 0 ? '' : expression.slice(dot + 1);
  const name = quoteIdent(columnOrThrow(table, tableName, column).name);
  if (operator in FILTER_OPERATORS) {
    values.push(operand);
    return `${name} ${FILTER_OPERATORS[operator]} $${values.length}`;
  }
  if (operator === 'is') {
    const allowed = { null: 'null', true: 'true', false: 'false' };
    if (!(operand in allowed)) throw badQuery(`"failed to parse filter (${expression})"`);
    return `${name} is ${allowed[operand]}`;
  }
  throw badQuery(`"failed to parse filter (${expression})"`, `unknown operator "${operator}"`);
}

// A logic tree, "(a.gt.1,and(b.eq.2,c.gt.\"x,y\"))" for or=/and=, as SQL over bound values. A
// value in double quotes may hold the reserved characters, with \" and \\ escaped.
function logicClause(table, tableName, joiner, text, values) {
  let pos = 0;
  const fail = () => badQuery(`"failed to parse logic tree (${text})"`);
  function group(op) {
    if (text[pos] !== '(') throw fail();
    pos += 1;
    const parts = [];
    for (;;) {
      parts.push(condition());
      if (text[pos] === ',') pos += 1;
      else if (text[pos] === ')') { pos += 1; break; }
      else throw fail();
    }
    return `(${parts.join(` ${op} `)})`;
  }
  function condition() {
    for (const op of ['and', 'or']) {
      if (text.startsWith(`${op}(`, pos)) {
        pos += op.length;
        return group(op);
      }
    }
    const firstDot = text.indexOf('.', pos);
    const secondDot = firstDot < 0 ? -1 : text.indexOf('.', firstDot + 1);
    if (secondDot < 0) throw fail();
    const column = text.slice(pos, firstDot);
    const operator = text.slice(firstDot + 1, secondDot);
    pos = secondDot + 1;
    let value = '';
    if (text[pos] === '"') {
      pos += 1;
      while (pos < text.length && text[pos] !== '"') {
        if (text[pos] === '\\') pos += 1;
        value += text[pos] ?? '';
        pos += 1;
      }
      if (text[pos] !== '"') throw fail();
      pos += 1;
    } else {
      while (pos < text.length && text[pos] !== ',' && text[pos] !== ')') value += text[pos++];
    }
    return filterClause(table, tableName, column, `${operator}.${value}`, values);
  }
  const clause = group(joiner);
  if (pos !== text.length) throw fail();
  return clause;
}

function sendRows(res, status, shape, body, count, headers = {}) {
  if (shape === 'object') {
    if (count !== 1) {
      throw restError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object',
        `The result contains ${count} rows`);
    }
    sendJson(res, status, JSON.stringify(JSON.parse(body)[0]), `${OBJECT_TYPE}; charset=utf-8`, headers);
  } else {
    sendJson(res, status, body, undefined, headers);
  }
}

// The rows a read asks for as [first, last] (last null: to the end): the limit and offset of
// the query, narrowed by a Range header ("first-last" or "first-"), as the hosted interface
// intersects them; malformed headers are ignored as there.
function requestedRange(limit, offset, rangeHeader) {
  let first = offset ?? 0;
  let last = limit === null ? null : first + limit - 1;
  const match = /^\s*(\d+)-(\d*)\s*$/.exec(rangeHeader ?? '');
  if (match) {
    const headerFirst = Number(match[1]);
    const headerLast = match[2] === '' ? null : Number(match[2]);
    if (headerLast === null || headerLast >= headerFirst) {
      first = Math.max(first, headerFirst);
      if (headerLast !== null) last = last === null ? headerLast : Math.min(last, headerLast);
    }
  }
  return [first, last];
}

// Content-Range of a read without a count: "first-last/*", or "*/*" when no row came back.
function contentRange(first, count) {
  return count > 0 ? `${first}-${first + count - 1}/*` : '*/*';
}

// Runs `sql` (a select, which may read the rows an earlier common table expression wrote) and
// gives its rows as PostgreSQL's JSON text with their count.
async function readRows(db, caller, sql, values, writes = null) {
  const wrapped = `with ${writes ? `written as (${writes}), ` : ''}r as (${sql}) ` +
    `select coalesce(json_agg(r), '[]')::text as body, count(*)::int as count from r`;
  try {
    const result = await db.asCaller(caller.role, caller.claims, (client) => client.query(wrapped, values));
    return result.rows[0];
  } catch (error) {
    throw restErrorFromDatabase(error) ?? error;
  }
}

// Every read answers at most `maxRows` rows, whatever limit it asks for (the hosted
// interface's max-rows setting), and says which rows it answered in Content-Range.
export async function getTable(db, caller, tableName, url, req, res, maxRows = 1000) {
  const table = tableOrThrow(db, tableName);
  const shape = replyShape(req.headers.accept);
  const values = [];
  const where = [];
  let select;
  let order = '';
  let limit = null;
  let offset = null;
  for (const [name, value] of url.searchParams) {
    if (name === 'select') select = value;
    else if (name === 'order') order = ` order by ${orderClause(table, tableName, value)}`;
    else if (name === 'limit') {
      if (!/^\d+$/.test(value)) throw badQuery(`"failed to parse limit (${value})"`);
      limit = Number(value);
    } else if (name === 'offset') {
      if (!/^\d+$/.test(value)) throw badQuery(`"failed to parse offset (${value})"`);
      offset = Number(value);
    } else if (name === 'or' || name === 'and') where.push(logicClause(table, tableName, name, value, values));
    else where.push(filterClause(table, tableName, name, value, values));
  }
  const [first, last] = requestedRange(limit, offset, req.headers.range);
  const rows = last === null ? maxRows : Math.min(maxRows, Math.max(0, last - first + 1));
  const sql = `select ${selectList(table, tableName, select)} from public.${quoteIdent(tableName)}` +
    (where.length ? ` where ${where.join(' and ')}` : '') + order + ` limit ${rows} offset ${first}`;
  const found = await readRows(db, caller, sql, values);
  sendRows(res, 200, shape, found.body, found.count, { 'Content-Range': contentRange(first, found.count) });
}

function parseBodyObject(bodyText) {
  let body;
  try {
    body = JSON.parse(bodyText);
  } catch (error) {
    throw restError(400, 'PGRST102', 'Empty or invalid json', error.message);
  }
  if (!body || typeof body !== 'object' || Array.isArray(body)) {
    throw restError(400, 'PGRST102', 'Expected one JSON object');
  }
  return body;
}

function checkContentType(req) {
  const type = (req.headers['content-type'] ?? 'application/json').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json') {
    throw restError(415, 'PGRST107', `Content-Type not acceptable: ${req.headers['content-type']}`);
  }
}

// The quoted columns of a body's keys, each one the table has.
function bodyColumns(table, tableName, row) {
  const columns = Object.keys(row).map((key) => {
    const column = table.columns.find((c) => c.name === key);
    if (!column) {
      throw restError(400, 'PGRST204', `Could not find the '${key}' column of '${tableName}' in the schema cache`);
    }
    return quoteIdent(column.name);
  });
  if (columns.length === 0) throw restError(400, 'PGRST102', 'A write needs at least one column');
  return columns;
}

export async function postTable(db, caller, tableName, url, req, res, bodyText) {
  const table = tableOrThrow(db, tableName);
  checkContentType(req);
  const shape = replyShape(req.headers.accept);
  const prefer = preferences(req.headers.prefer);
  let select;
  let conflict = table.key;
  for (const [name, value] of url.searchParams) {
    if (name === 'select') select = value;
    else if (name === 'on_conflict') {
      conflict = value.split(',').map((column) => columnOrThrow(table, tableName, column.trim()).name);
    } else if (name === 'columns') {
      // The body's keys are the columns already.
    } else throw badQuery(`unexpected query parameter "${name}" on an insert`);
  }
  const row = parseBodyObject(bodyText);
  const columns = bodyColumns(table, tableName, row);
  const resolution = prefer.get('resolution');
  let onConflict = '';
  if (resolution === 'merge-duplicates' || resolution === 'ignore-duplicates') {
    const target = conflict.map(quoteIdent).join(', ');
    const updates = columns.map((c) => `${c} = excluded.${c}`).join(', ');
    onConflict = resolution === 'merge-duplicates'
      ? ` on conflict (${target}) do update set ${updates}`
      : ` on conflict (${target}) do nothing`;
  }
  const insert = `insert into public.${quoteIdent(tableName)} (${columns.join(', ')}) ` +
    `select ${columns.join(', ')} from json_populate_record(null::public.${quoteIdent(tableName)}, $1::json)` +
    `${onConflict} returning *`;
  const sql = `select ${selectList(table, tableName, select)} from written`;
  const rows = await readRows(db, caller, sql, [JSON.stringify(row)], insert);
  if (prefer.get('return') === 'representation') sendRows(res, 201, shape, rows.body, rows.count);
  else sendEmpty(res, 201);
}

// An update of the rows the filters name (all of them without a filter) to the body's values:
// PATCH /rest/v1/<table>?<column>=<op>.<value>…[&select=…]. With Prefer return=representation
// the changed rows come back (200), else nothing (204); a filter that names no row changes
// nothing and is no error. Row-level security hides other accounts' rows from the filters.
export async function patchTable(db, caller, tableName, url, req, res, bodyText) {
  const table = tableOrThrow(db, tableName);
  checkContentType(req);
  const shape = replyShape(req.headers.accept);
  const prefer = preferences(req.headers.prefer);
  const row = parseBodyObject(bodyText);
  const columns = bodyColumns(table, tableName, row);
  const values = [JSON.stringify(row)];
  const where = [];
  let select;
  for (const [name, value] of url.searchParams) {
    if (name === 'select') select = value;
    else if (name === 'columns') {
      // The body's keys are the columns already.
    } else if (name === 'limit' || name === 'offset' || name === 'order') {
      throw badQuery(`"${name}" is not taken on an update here`);
    } else where.push(filterClause(table, tableName, name, value, values));
  }
  const update = `update public.${quoteIdent(tableName)} set (${columns.join(', ')}) = ` +
    `(select ${columns.join(', ')} from json_populate_record(null::public.${quoteIdent(tableName)}, $1::json))` +
    (where.length ? ` where ${where.join(' and ')}` : '') + ' returning *';
  const sql = `select ${selectList(table, tableName, select)} from written`;
  const rows = await readRows(db, caller, sql, values, update);
  const range = { 'Content-Range': contentRange(0, rows.count) };
  if (prefer.get('return') === 'representation') sendRows(res, 200, shape, rows.body, rows.count, range);
  else {
    res.writeHead(204, { ...range, 'Content-Length': 0 });
    res.end();
  }
}

export async function callFunction(db, caller, name, req, res, bodyText) {
  const parameters = db.functions.get(name);
  const args = bodyText && bodyText.trim() !== '' ? parseBodyObject(bodyText) : {};
  const missing = () =>
    restError(404, 'PGRST202',
      `Could not find the function public.${name}(${Object.keys(args).sort().join(', ')}) in the schema cache`);
  if (!parameters) throw missing();
  const names = Object.keys(args);
  if (names.length !== parameters.length || names.some((n) => !parameters.some((p) => p.name === n))) throw missing();
  const values = [];
  const bound = parameters.map((p) => {
    const value = args[p.name];
    values.push(value === null ? null : typeof value === 'object' ? JSON.stringify(value) : String(value));
    return `${quoteIdent(p.name)} => $${values.length}::${p.type}`;
  });
  const sql = `select coalesce(json_agg(v), '[]')::text as body from public.${quoteIdent(name)}(${bound.join(', ')}) as v`;
  try {
    const result = await db.asCaller(caller.role, caller.claims, (client) => client.query(sql, values));
    sendJson(res, 200, result.rows[0].body);
  } catch (error) {
    throw restErrorFromDatabase(error) ?? error;
  }
}

export { HttpError };
