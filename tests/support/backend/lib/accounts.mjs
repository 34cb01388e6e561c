// Users, sessions and tokens: the auth interface (/auth/v1/*) and the sessions that the control
// interface hands out. Access tokens are HS256 JWTs; refresh tokens are random and rotate.
import { randomBytes, randomUUID } from 'node:crypto';
import { signJwt, verifyJwt } from './jwt.mjs';
import { HttpError, sendEmpty, sendJson } from './replies.mjs';

const DEFAULT_LIFETIME_SECONDS = 3600;

// Errors of the auth interface: {code, error_code, msg}.
const authError = (status, errorCode, msg) => new HttpError(status, { code: status, error_code: errorCode, msg });

export class Accounts {
  constructor(db, jwtSecret) {
    this.db = db;
    this.jwtSecret = jwtSecret;
    this.clear();
  }

  clear() {
    this.sessions = new Map(); // session id -> { userId, email, refreshLifetime, revoked }
    this.refreshTokens = new Map(); // token -> { sessionId, used }
  }

  async createUser(email) {
    const address = typeof email === 'string' && email !== '' ? email : `user-${randomUUID()}@example.test`;
    const result = await this.db.query(
      'insert into auth.users (email) values ($1) returning id::text, email, created_at::text', [address]);
    return result.rows[0];
  }

  async findUser(id) {
    const result = await this.db.query(
      'select id::text, email, created_at::text from auth.users where id::text = $1', [id]);
    return result.rows[0] ?? null;
  }

  userObject(user) {
    const at = new Date(user.created_at ?? Date.now()).toISOString();
    return {
      id: user.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: user.email,
      email_confirmed_at: at,
      phone: '',
      confirmed_at: at,
      last_sign_in_at: at,
      app_metadata: { provider: 'email', providers: ['email'] },
      user_metadata: {},
      identities: [],
      created_at: at,
      updated_at: at,
      is_anonymous: false,
    };
  }

  // A new session of `user`: its access token expires `expiresIn` seconds from now (negative:
  // already expired); tokens made by refreshing it last `refreshLifetime` seconds.
  openSession(user, expiresIn = DEFAULT_LIFETIME_SECONDS, refreshLifetime = DEFAULT_LIFETIME_SECONDS) {
    const sessionId = randomUUID();
    this.sessions.set(sessionId, { userId: user.id, email: user.email, refreshLifetime, revoked: false });
    return this.issueTokens(sessionId, user, expiresIn);
  }

  issueTokens(sessionId, user, expiresIn) {
    const now = Math.floor(Date.now() / 1000);
    const expiresAt = now + expiresIn;
    const accessToken = signJwt({
      aud: 'authenticated',
      exp: expiresAt,
      iat: now,
      sub: user.id,
      email: user.email,
      role: 'authenticated',
      session_id: sessionId,
      jti: randomUUID(),
    }, this.jwtSecret);
    const refreshToken = randomBytes(18).toString('base64url');
    this.refreshTokens.set(refreshToken, { sessionId, used: false });
    return {
      access_token: accessToken,
      token_type: 'bearer',
      expires_in: expiresIn,
      expires_at: expiresAt,
      refresh_token: refreshToken,
      user: this.userObject(user),
    };
  }

  // The caller of a request from its Authorization header: { role, claims, token }.
  // The publishable key (or no token) is the anonymous role; a user JWT must verify.
  callerFromBearer(authorization, anonKey) {
    const match = /^bearer\s+(.+)$/i.exec(authorization ?? '');
    const token = match ? match[1].trim() : null;
    if (!token || token === anonKey) return { role: 'anon', claims: { role: 'anon' }, token: null };
    const verified = verifyJwt(token, this.jwtSecret);
    if (verified.error === 'expired') {
      throw new HttpError(401, { code: 'PGRST303', message: 'JWT expired', details: null, hint: null });
    }
    if (verified.error) {
      throw new HttpError(401, { code: 'PGRST301', message: 'JWT could not be decoded or verified', details: null, hint: null });
    }
    const role = verified.claims.role === 'authenticated' ? 'authenticated' : 'anon';
    return { role, claims: verified.claims, token };
  }

  // The user behind a bearer token, for the auth and functions interfaces.
  async userFromBearer(authorization) {
    const match = /^bearer\s+(.+)$/i.exec(authorization ?? '');
    const verified = match ? verifyJwt(match[1].trim(), this.jwtSecret) : { error: 'malformed' };
    if (verified.error) {
      const why = verified.error === 'expired' ? 'token has invalid claims: token is expired'
        : 'unable to parse or verify signature';
      throw authError(403, 'bad_jwt', `invalid JWT: ${why}`);
    }
    const user = await this.findUser(verified.claims.sub);
    if (!user) throw authError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    const session = this.sessions.get(verified.claims.session_id);
    if (!session || session.revoked) {
      throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    }
    return { user, sessionId: verified.claims.session_id };
  }

  revokeSessions(userId, onlySessionId = null) {
    for (const [id, session] of this.sessions) {
      if (session.userId === userId && (!onlySessionId || id === onlySessionId)) session.revoked = true;
    }
  }

  async handle(path, url, req, res, bodyText) {
    if (path === '/user' && req.method === 'GET') {
      const { user } = await this.userFromBearer(req.headers.authorization);
      sendJson(res, 200, this.userObject(user));
      return;
    }
    if (path === '/token' && req.method === 'POST') {
      if (url.searchParams.get('grant_type') !== 'refresh_token') {
        throw authError(400, 'unsupported_grant_type', 'Only the refresh_token grant is served here');
      }
      let body;
      try {
        body = JSON.parse(bodyText || '{}');
      } catch {
        throw authError(400, 'bad_json', 'Could not parse request body as JSON');
      }
      sendJson(res, 200, await this.refresh(body?.refresh_token));
      return;
    }
    if (path === '/logout' && req.method === 'POST') {
      const scope = url.searchParams.get('scope') ?? 'global';
      if (!['global', 'local', 'others'].includes(scope)) throw authError(400, 'validation_failed', 'Unsupported scope');
      const { user, sessionId } = await this.userFromBearer(req.headers.authorization);
      if (scope === 'local') this.revokeSessions(user.id, sessionId);
      else if (scope === 'global') this.revokeSessions(user.id);
      else {
        for (const [id, session] of this.sessions) if (session.userId === user.id && id !== sessionId) session.revoked = true;
      }
      sendEmpty(res, 204);
      return;
    }
    throw new HttpError(404, { code: 404, error_code: 'not_found', msg: 'Not found' });
  }

  async refresh(token) {
    if (typeof token !== 'string' || token === '') throw authError(400, 'validation_failed', 'Refresh token is missing');
    const entry = this.refreshTokens.get(token);
    if (!entry) throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
    if (entry.used) throw authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
    const session = this.sessions.get(entry.sessionId);
    if (!session || session.revoked) throw authError(400, 'session_not_found', 'Invalid Refresh Token: Session Expired');
    const user = await this.findUser(session.userId);
    if (!user) throw authError(403, 'user_not_found', 'User not found');
    entry.used = true;
    return this.issueTokens(entry.sessionId, user, session.refreshLifetime);
  }
}
