// The local backend stand-in: answers the program's REST, auth, functions and realtime calls on
// 127.0.0.1 from a throwaway PostgreSQL cluster. Started by start-backend, which passes the
// cluster's port; prints one JSON line with its address and this run's random keys.
import http from 'node:http';
import { randomBytes } from 'node:crypto';
import { parseArgs } from 'node:util';
import { Accounts } from './lib/accounts.mjs';
import { Control } from './lib/control.mjs';
import { Database } from './lib/db.mjs';
import { Faults } from './lib/faults.mjs';
import { RateLimits } from './lib/rate_limits.mjs';
import { HttpError, sendJson } from './lib/replies.mjs';
import { RequestLog } from './lib/request_log.mjs';
import { callFunction, checkProfile, getTable, patchTable, postTable } from './lib/rest.mjs';
import { deleteAccount } from './lib/functions.mjs';
import { Realtime } from './lib/realtime.mjs';

const { values: options } = parseArgs({
  options: {
    'pg-port': { type: 'string' },
    'realtime-idle-seconds': { type: 'string', default: '60' },
    'work-dir': { type: 'string', default: '' },
    // The most rows one table read answers, as the hosted interface's max-rows setting.
    'max-rows': { type: 'string', default: '1000' },
  },
});
const pgPort = Number(options['pg-port']);
if (!Number.isInteger(pgPort) || pgPort <= 0) {
  console.error('server.mjs: --pg-port is required');
  process.exit(2);
}

const anonKey = `anon_${randomBytes(24).toString('base64url')}`;
const jwtSecret = randomBytes(32).toString('base64url');
const adminToken = randomBytes(24).toString('base64url');

const maxRows = Number(options['max-rows']);
if (!Number.isInteger(maxRows) || maxRows <= 0) {
  console.error('server.mjs: --max-rows must be a positive whole number');
  process.exit(2);
}

const db = new Database(pgPort);
await db.loadCatalogue();
const accounts = new Accounts(db, jwtSecret);
const faults = new Faults();
const rateLimits = new RateLimits();
const log = new RequestLog(anonKey);
const idleSeconds = Number(options['realtime-idle-seconds']);
const realtime = new Realtime({
  db, jwtSecret, anonKey, log, idleSeconds: Number.isFinite(idleSeconds) && idleSeconds > 0 ? idleSeconds : 60,
});
const control = new Control({ adminToken, db, accounts, faults, log, realtime, rateLimits });

const MAX_BODY = 4 * 1024 * 1024;

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new HttpError(413, { message: 'request body too large' }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function route(req, res, url, bodyText) {
  const path = url.pathname;
  if (req.headers.apikey !== anonKey) {
    throw new HttpError(401, { message: 'Invalid API key', hint: 'Double check the apikey header of the request.' });
  }
  let match;
  if (path.startsWith('/rest/v1/')) checkProfile(req);
  if ((match = /^\/rest\/v1\/rpc\/([^/]+)$/.exec(path))) {
    if (req.method !== 'POST') throw new HttpError(405, { code: 'PGRST117', message: `Unsupported HTTP method: ${req.method}` });
    const caller = accounts.callerFromBearer(req.headers.authorization, anonKey);
    return callFunction(db, caller, decodeURIComponent(match[1]), req, res, bodyText);
  }
  if ((match = /^\/rest\/v1\/([^/]+)$/.exec(path))) {
    const caller = accounts.callerFromBearer(req.headers.authorization, anonKey);
    const table = decodeURIComponent(match[1]);
    if (req.method === 'GET') return getTable(db, caller, table, url, req, res, maxRows);
    if (req.method === 'POST') return postTable(db, caller, table, url, req, res, bodyText);
    if (req.method === 'PATCH') return patchTable(db, caller, table, url, req, res, bodyText);
    throw new HttpError(405, { code: 'PGRST117', message: `Unsupported HTTP method: ${req.method}` });
  }
  if (path.startsWith('/auth/v1/')) return accounts.handle(path.slice('/auth/v1'.length), url, req, res, bodyText);
  if (path === '/functions/v1/delete-account' && req.method === 'POST') {
    return deleteAccount(db, accounts, req, res);
  }
  throw new HttpError(404, { message: `nothing is served at ${req.method} ${path}` });
}

async function handle(req, res) {
  const url = new URL(req.url, 'http://127.0.0.1');
  const bodyText = await readBody(req);
  if (url.pathname.startsWith('/__test/')) {
    await control.handle(url.pathname.slice('/__test'.length), req, res, bodyText);
    return;
  }
  log.addHttp(req, url, bodyText);
  if (rateLimits.answer(url.pathname, res)) return;
  const fault = faults.take(req.method, url.pathname);
  if (fault) {
    if (fault.delayMs) await sleep(fault.delayMs);
    if (fault.drop) {
      req.socket.destroy();
      return;
    }
    if (fault.status !== null) {
      sendJson(res, fault.status, typeof fault.body === 'string' ? fault.body : JSON.stringify(fault.body ?? {}));
      return;
    }
  }
  await route(req, res, url, bodyText);
}

const server = http.createServer((req, res) => {
  handle(req, res).catch((error) => {
    if (res.headersSent || res.destroyed) return;
    if (error instanceof HttpError) {
      sendJson(res, error.status, error.body);
    } else {
      console.error(`stand-in: ${req.method} ${req.url?.split('?')[0]} failed: ${error?.stack ?? error}`);
      sendJson(res, 500, { code: 'XX000', message: String(error?.message ?? error), details: null, hint: null });
    }
  });
});
server.keepAliveTimeout = 5000;

await realtime.start(server);
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address();

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  server.closeAllConnections?.();
  server.close();
  await realtime.stop();
  await db.end();
  process.exit(0);
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
// Without start-backend (killed) nothing would end this process: follow it.
const parent = process.ppid;
setInterval(() => {
  if (process.ppid !== parent) stop();
}, 1000).unref();

process.stdout.write(JSON.stringify({
  url: `http://127.0.0.1:${port}`,
  anonKey,
  jwtSecret,
  adminToken,
  pgHost: '127.0.0.1',
  pgPort,
  workDir: options['work-dir'],
}) + '\n');
