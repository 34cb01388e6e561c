// Reply helpers and the mapping of PostgreSQL errors to the REST interface's statuses.

export class HttpError extends Error {
  constructor(status, body) {
    super(body?.message ?? body?.msg ?? `HTTP ${status}`);
    this.status = status;
    this.body = body;
  }
}

// A REST error body: {code, message, details, hint}.
export const restError = (status, code, message, details = null, hint = null) =>
  new HttpError(status, { code, message, details, hint });

export function sendJson(res, status, value, contentType = 'application/json; charset=utf-8', extraHeaders = {}) {
  sendText(res, status, typeof value === 'string' ? value : JSON.stringify(value), contentType, extraHeaders);
}

export function sendText(res, status, text, contentType, extraHeaders = {}) {
  const body = Buffer.from(text ?? '', 'utf8');
  const headers = { ...extraHeaders, 'Content-Length': body.length };
  if (contentType && body.length > 0) headers['Content-Type'] = contentType;
  res.writeHead(status, headers);
  res.end(body);
}

export function sendEmpty(res, status) {
  res.writeHead(status, { 'Content-Length': 0 });
  res.end();
}

// PostgreSQL's SQLSTATE to the status the REST interface answers with.
export function statusForSqlState(code) {
  if (code === '23505' || code === '23503') return 409;
  if (code === '42501') return 403;
  if (code === '42P01' || code === '42883') return 404;
  if (typeof code === 'string' && /^(22|23|42703|P0001)/.test(code)) return 400;
  return 500;
}

export function restErrorFromDatabase(error) {
  if (typeof error?.code === 'string' && error.code.length === 5 && error.severity) {
    return restError(statusForSqlState(error.code), error.code, error.message, error.detail ?? null, error.hint ?? null);
  }
  return null;
}
