// HS256 JSON Web Tokens, signed and checked with the secret of this run.
import { createHmac, timingSafeEqual } from 'node:crypto';

const base64url = (data) => Buffer.from(data).toString('base64url');

export function signJwt(claims, secret) {
  const head = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = base64url(JSON.stringify(claims));
  const signature = createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${signature}`;
}

// The claims of a well-signed token, or { error } saying why it is refused: "malformed",
// "signature" or "expired" (exp in the past, seconds since the epoch).
export function verifyJwt(token, secret, nowSeconds = Date.now() / 1000) {
  const parts = typeof token === 'string' ? token.split('.') : [];
  if (parts.length !== 3) return { error: 'malformed' };
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return { error: 'malformed' };
  }
  if (!header || header.alg !== 'HS256' || !claims || typeof claims !== 'object') return { error: 'malformed' };
  const expected = createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return { error: 'signature' };
  if (typeof claims.exp !== 'number' || claims.exp <= nowSeconds) return { error: 'expired', claims };
  return { claims };
}

// The subject of a token without checking it: for reducing tokens in the request log.
export function peekSubject(token) {
  const parts = typeof token === 'string' ? token.split('.') : [];
  if (parts.length !== 3) return null;
  try {
    const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    return typeof claims?.sub === 'string' ? claims.sub : null;
  } catch {
    return null;
  }
}
