// The server functions: /functions/v1/delete-account removes the caller's account, its rows
// following through the foreign keys.
import { verifyJwt } from './jwt.mjs';
import { HttpError, sendJson } from './replies.mjs';

export async function deleteAccount(db, accounts, req, res) {
  const match = /^bearer\s+(.+)$/i.exec(req.headers.authorization ?? '');
  const verified = match ? verifyJwt(match[1].trim(), accounts.jwtSecret) : { error: 'malformed' };
  if (verified.error || verified.claims.role !== 'authenticated') {
    throw new HttpError(401, { code: 401, message: 'Invalid JWT' });
  }
  const deleted = await db.query('delete from auth.users where id::text = $1 returning id', [verified.claims.sub]);
  if (deleted.rowCount === 0) throw new HttpError(404, { error: 'user not found' });
  accounts.revokeSessions(verified.claims.sub);
  sendJson(res, 200, { ok: true });
}
