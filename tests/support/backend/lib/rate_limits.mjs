// Rate limits as the hosted service answers them: for the next N calls, the authentication
// endpoints answer 429 and the REST endpoints 503, each with Retry-After.
import { HttpError } from './replies.mjs';

const count = (value) => (Number.isInteger(value) && value >= 0 ? value : 0);

export class RateLimits {
  constructor() {
    this.clear();
  }

  clear() {
    this.auth = 0;
    this.rest = 0;
    this.retryAfter = 1;
  }

  // {auth?, rest?, retry_after?}: how many of the next calls of each kind are turned away, and
  // the seconds their Retry-After asks for.
  set(given) {
    if (!given || typeof given !== 'object') throw new HttpError(400, { message: 'a rate limit needs an object' });
    if (given.retry_after !== undefined && !(Number.isInteger(given.retry_after) && given.retry_after >= 0)) {
      throw new HttpError(400, { message: 'retry_after must be a whole number of seconds' });
    }
    this.auth = count(given.auth);
    this.rest = count(given.rest);
    this.retryAfter = given.retry_after ?? 1;
  }

  // Answers the call when it is turned away: true, the reply sent.
  answer(path, res) {
    let status;
    let body;
    if (path.startsWith('/auth/v1/') && this.auth > 0) {
      this.auth -= 1;
      status = 429;
      body = { code: 429, error_code: 'over_request_rate_limit', msg: 'Request rate limit reached' };
    } else if (path.startsWith('/rest/v1/') && this.rest > 0) {
      this.rest -= 1;
      status = 503;
      body = { code: 'PGRST002', message: 'Service temporarily unavailable', details: null, hint: null };
    } else {
      return false;
    }
    const text = Buffer.from(JSON.stringify(body), 'utf8');
    res.writeHead(status, {
      'Content-Length': text.length,
      'Content-Type': 'application/json; charset=utf-8',
      'Retry-After': String(this.retryAfter),
    });
    res.end(text);
    return true;
  }
}
