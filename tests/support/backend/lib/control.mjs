// The control interface for tests, under /__test/: reset, users and sessions, faults, rate limits, the
// log and the procedures' fixture rows. Every call needs the header X-Standin-Admin.
import { timingSafeEqual } from 'node:crypto';
import { HttpError, sendEmpty, sendJson } from './replies.mjs';

const LEADERBOARD_FUNCTIONS = ['leaderboard_top', 'leaderboard_meta', 'pomodoro_distribution', 'top_countries'];

function sameSecret(given, expected) {
  const a = Buffer.from(String(given ?? ''));
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

function parseJson(bodyText) {
  if (!bodyText || bodyText.trim() === '') return {};
  try {
    return JSON.parse(bodyText);
  } catch (error) {
    throw new HttpError(400, { message: `bad JSON: ${error.message}` });
  }
}

// The login-callback fragment the web site would hand the program after a sign-in.
export function callbackFragment(session) {
  return new URLSearchParams([
    ['access_token', session.access_token],
    ['expires_at', String(session.expires_at)],
    ['expires_in', String(session.expires_in)],
    ['refresh_token', session.refresh_token],
    ['token_type', 'bearer'],
    ['type', 'magiclink'],
  ]).toString();
}

export class Control {
  constructor({ adminToken, db, accounts, faults, log, realtime, rateLimits }) {
    Object.assign(this, { adminToken, db, accounts, faults, log, realtime, rateLimits });
  }

  async handle(path, req, res, bodyText) {
    if (!sameSecret(req.headers['x-standin-admin'], this.adminToken)) {
      throw new HttpError(401, { message: 'the control interface needs X-Standin-Admin' });
    }
    const route = `${req.method} ${path}`;
    const body = parseJson(bodyText);
    switch (route) {
      case 'POST /reset':
        await this.db.query('truncate auth.users cascade');
        await this.db.query('truncate standin.rpc_fixtures, standin.rpc_calls');
        this.accounts.clear();
        this.faults.clear();
        this.rateLimits?.clear();
        this.log.clear();
        this.realtime?.reset();
        return sendEmpty(res, 204);
      case 'POST /users':
        return sendJson(res, 201, await this.makeSession(body));
      case 'POST /faults':
        return sendJson(res, 201, { id: this.faults.add(body) });
      case 'POST /rate-limit':
        this.rateLimits.set(body);
        return sendEmpty(res, 204);
      case 'DELETE /faults':
        this.faults.clear();
        return sendEmpty(res, 204);
      case 'GET /requests':
        return sendJson(res, 200, this.log.entries);
      case 'DELETE /requests':
        this.log.clear();
        return sendEmpty(res, 204);
      case 'POST /rpc-fixtures':
        await this.setFixtures(body);
        return sendEmpty(res, 204);
      case 'GET /rpc-calls': {
        const calls = await this.db.query(
          'select fn, tz_offset_minutes, user_id::text from standin.rpc_calls order by seq');
        return sendJson(res, 200, calls.rows);
      }
      case 'POST /realtime/drop':
        this.realtime?.dropAll();
        return sendEmpty(res, 204);
      case 'POST /realtime/mute':
        this.realtime?.mute();
        return sendEmpty(res, 204);
      default:
        throw new HttpError(404, { message: `no control call ${route}` });
    }
  }

  // {email?, user_id?, expires_in?, refresh_expires_in?}: a new user (or the user with user_id)
  // and a new session for it.
  async makeSession(body) {
    const user = typeof body.user_id === 'string'
      ? await this.accounts.findUser(body.user_id)
      : await this.accounts.createUser(body.email);
    if (!user) throw new HttpError(404, { message: 'no such user' });
    const lifetime = (value) => (Number.isInteger(value) ? value : 3600);
    const session = this.accounts.openSession(user, lifetime(body.expires_in), lifetime(body.refresh_expires_in));
    return { user: { id: user.id, email: user.email }, session, callback_fragment: callbackFragment(session) };
  }

  // {name, rows}: the rows a procedure answers from now on, as given (any JSON values).
  async setFixtures(body) {
    if (!LEADERBOARD_FUNCTIONS.includes(body.name)) {
      throw new HttpError(400, { message: `rpc-fixtures: name must be one of ${LEADERBOARD_FUNCTIONS.join(', ')}` });
    }
    if (!Array.isArray(body.rows)) throw new HttpError(400, { message: 'rpc-fixtures: rows must be an array' });
    await this.db.query('delete from standin.rpc_fixtures where fn = $1', [body.name]);
    for (const [position, row] of body.rows.entries()) {
      await this.db.query('insert into standin.rpc_fixtures (fn, position, row_value) values ($1, $2, $3::jsonb)',
        [body.name, position, JSON.stringify(row)]);
    }
  }
}
