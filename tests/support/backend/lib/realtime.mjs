// The realtime WebSocket, protocol 2.0.0: frames are JSON arrays [join_ref, ref, topic, event,
// payload]. A channel joined with a user's token receives the row changes of that user's rows in
// the synced tables, as the row trigger announces them.
import pg from 'pg';
import { WebSocketServer } from 'ws';
import { quoteIdent } from './db.mjs';
import { verifyJwt } from './jwt.mjs';
import { withoutUnchangedLongValues } from './partial_records.mjs';

const PATH = '/realtime/v1/websocket';
const VERSION = '2.0.0';
const SYNCED_TABLES = new Set(['tasks', 'task_series', 'pomodoro_sessions', 'session_attributions']);
const EVENTS = new Set(['*', 'INSERT', 'UPDATE', 'DELETE']);
const PROTOCOL_ERROR = 1002;

function refuseUpgrade(socket, status, reason) {
  const body = JSON.stringify({ message: reason });
  socket.end(`HTTP/1.1 ${status}\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` +
    `Connection: close\r\n\r\n${body}`);
}

// One frame from the text, or null when it is not [join_ref, ref, topic, event, payload].
function parseFrame(text) {
  let frame;
  try {
    frame = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(frame) || frame.length !== 5) return null;
  const [joinRef, ref, topic, event, payload] = frame;
  const refOk = (value) => value === null || typeof value === 'string';
  if (!refOk(joinRef) || !refOk(ref) || typeof topic !== 'string' || typeof event !== 'string') return null;
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
  return { joinRef, ref, topic, event, payload };
}

export class Realtime {
  constructor({ db, jwtSecret, anonKey, log, idleSeconds }) {
    Object.assign(this, { db, jwtSecret, anonKey, log, idleSeconds });
    this.server = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
    this.sockets = new Map(); // socket -> { ws, channels, idle }
    this.muted = false;
    this.nextBindingId = 1;
  }

  async start(httpServer) {
    this.listener = new pg.Client(this.db.connection);
    this.listener.on('error', (error) => console.error(`stand-in: change listener failed: ${error.message}`));
    await this.listener.connect();
    this.listener.on('notification', (message) => {
      this.deliver(message.payload).catch((error) => console.error(`stand-in: a change was not delivered: ${error.message}`));
    });
    await this.listener.query('listen standin_changes');
    httpServer.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
  }

  async stop() {
    for (const ws of this.sockets.keys()) ws.terminate();
    await this.listener?.end().catch(() => {});
  }

  reset() {
    this.muted = false;
  }

  mute() {
    this.muted = true;
  }

  // Every socket at once, without a closing handshake.
  dropAll() {
    for (const ws of this.sockets.keys()) ws.terminate();
  }

  upgrade(req, socket, head) {
    socket.on('error', () => {});
    const url = new URL(req.url, 'http://127.0.0.1');
    this.log.addHttp(req, url, '');
    if (url.pathname !== PATH) return refuseUpgrade(socket, '404 Not Found', `no WebSocket at ${url.pathname}`);
    if (url.searchParams.get('apikey') !== this.anonKey) return refuseUpgrade(socket, '401 Unauthorized', 'Invalid API key');
    const vsn = url.searchParams.get('vsn');
    if (vsn !== VERSION) {
      return refuseUpgrade(socket, '400 Bad Request', `unsupported protocol version ${vsn ?? '(none)'}: only vsn=${VERSION} is served`);
    }
    this.server.handleUpgrade(req, socket, head, (ws) => this.connected(ws));
  }

  connected(ws) {
    const state = { ws, channels: new Map(), idle: null };
    this.sockets.set(ws, state);
    const touch = () => {
      clearTimeout(state.idle);
      state.idle = setTimeout(() => ws.close(1000, `no frame for ${this.idleSeconds} s`), this.idleSeconds * 1000);
    };
    touch();
    ws.on('message', (data, isBinary) => {
      touch();
      try {
        this.received(state, isBinary ? null : data.toString('utf8'));
      } catch (error) {
        console.error(`stand-in: realtime frame failed: ${error?.stack ?? error}`);
        ws.close(1011, 'server error');
      }
    });
    ws.on('error', () => {});
    ws.on('close', () => {
      clearTimeout(state.idle);
      for (const channel of state.channels.values()) clearTimeout(channel.expiry);
      this.sockets.delete(ws);
    });
  }

  send(ws, frame) {
    if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(frame));
  }

  reply(ws, frame, status, response) {
    this.send(ws, [frame.joinRef, frame.ref, frame.topic, 'phx_reply', { status, response }]);
  }

  received(state, text) {
    const frame = text === null ? null : parseFrame(text);
    if (!frame) {
      state.ws.close(PROTOCOL_ERROR, 'frames are JSON text arrays [join_ref, ref, topic, event, payload]');
      return;
    }
    this.log.addFrame(frame.topic, frame.event, frame.payload);
    if (frame.topic === 'phoenix') {
      if (frame.event === 'heartbeat' && !this.muted) this.reply(state.ws, frame, 'ok', {});
      return;
    }
    if (frame.event === 'phx_join') {
      this.join(state, frame);
      return;
    }
    const channel = state.channels.get(frame.topic);
    if (!channel) {
      this.reply(state.ws, frame, 'error', { reason: 'unmatched topic' });
      return;
    }
    if (frame.event === 'access_token') this.updateToken(state, channel, frame.payload.access_token);
    else if (frame.event === 'phx_leave') {
      this.reply(state.ws, frame, 'ok', {});
      this.close(state, channel);
    }
    // Other events (broadcast, presence) are not served and go unanswered.
  }

  // The claims of an unexpired user token, or the reason it is refused.
  checkToken(token) {
    if (typeof token !== 'string' || token === '' || token === this.anonKey) return { reason: 'a user access_token is needed' };
    const verified = verifyJwt(token, this.jwtSecret);
    if (verified.error === 'expired') return { reason: 'Token has expired' };
    if (verified.error || verified.claims.role !== 'authenticated' || typeof verified.claims.sub !== 'string') {
      return { reason: 'Invalid token' };
    }
    return { claims: verified.claims };
  }

  join(state, frame) {
    const fail = (reason) => this.reply(state.ws, frame, 'error', { reason });
    if (!frame.topic.startsWith('realtime:')) return fail('topics are realtime:<name>');
    const config = frame.payload.config ?? {};
    const wanted = config.postgres_changes ?? [];
    if (!Array.isArray(wanted)) return fail('config.postgres_changes must be a list');
    for (const binding of wanted) {
      if (!binding || typeof binding !== 'object') return fail('a postgres_changes binding must be an object');
      if ('filter' in binding && binding.filter !== undefined) return fail('row filters are not served');
      if (!EVENTS.has(binding.event)) return fail(`unknown event ${binding.event}`);
      if (binding.schema !== 'public' || !SYNCED_TABLES.has(binding.table)) {
        return fail(`no changes are published for ${binding.schema}.${binding.table}`);
      }
    }
    const token = this.checkToken(frame.payload.access_token);
    if (token.reason) return fail(token.reason);

    const previous = state.channels.get(frame.topic);
    if (previous) this.close(state, previous);
    const bindings = wanted.map((b) => ({ id: this.nextBindingId++, event: b.event, schema: b.schema, table: b.table }));
    const channel = { topic: frame.topic, joinRef: frame.joinRef, claims: token.claims, bindings, expiry: null };
    state.channels.set(frame.topic, channel);
    this.scheduleExpiry(state, channel);
    this.reply(state.ws, frame, 'ok', { postgres_changes: bindings });
    this.send(state.ws, [null, null, frame.topic, 'system', {
      message: 'Subscribed to PostgreSQL', status: 'ok', extension: 'postgres_changes',
      channel: frame.topic.slice('realtime:'.length),
    }]);
  }

  updateToken(state, channel, token) {
    const checked = this.checkToken(token);
    if (checked.reason || checked.claims.sub !== channel.claims.sub) {
      this.close(state, channel);
      return;
    }
    channel.claims = checked.claims;
    this.scheduleExpiry(state, channel);
  }

  // A channel whose token expires without a new one is ended.
  scheduleExpiry(state, channel) {
    clearTimeout(channel.expiry);
    const left = channel.claims.exp * 1000 - Date.now();
    channel.expiry = setTimeout(() => this.close(state, channel), Math.max(0, Math.min(left, 2 ** 31 - 1)));
  }

  close(state, channel) {
    clearTimeout(channel.expiry);
    if (state.channels.get(channel.topic) !== channel) return;
    state.channels.delete(channel.topic);
    this.send(state.ws, [channel.joinRef, channel.joinRef, channel.topic, 'phx_close', {}]);
  }

  async deliver(text) {
    let change;
    try {
      change = JSON.parse(text);
    } catch {
      return;
    }
    const table = this.db.table(change.table);
    if (!table) return;
    if (change.record_key) change.record = await this.readRow(change.table, change.record_key);
    const data = {
      schema: change.schema,
      table: change.table,
      commit_timestamp: change.commit_timestamp,
      type: change.type,
      columns: table.columns.map((c) => ({ name: c.name, type: c.type })),
      errors: null,
    };
    if (change.type !== 'DELETE') data.record = withoutUnchangedLongValues(change);
    if (change.type !== 'INSERT') data.old_record = change.old_record;
    for (const [ws, state] of this.sockets) {
      for (const channel of state.channels.values()) {
        if (channel.claims.sub !== change.owner) continue;
        const ids = channel.bindings
          .filter((b) => b.table === change.table && (b.event === '*' || b.event === change.type))
          .map((b) => b.id);
        if (ids.length > 0) this.send(ws, [null, null, channel.topic, 'postgres_changes', { ids, data }]);
      }
    }
  }

  // A row announced by its key only, as PostgreSQL renders it now.
  async readRow(tableName, key) {
    const table = this.db.table(tableName);
    const columns = Object.keys(key).filter((column) => table.columns.some((c) => c.name === column));
    const where = columns.map((column, i) => `${quoteIdent(column)}::text = $${i + 1}`).join(' and ');
    const result = await this.db.query(
      `select to_jsonb(t)::text as row from public.${quoteIdent(tableName)} t where ${where}`,
      columns.map((column) => String(key[column])));
    return result.rows[0] ? JSON.parse(result.rows[0].row) : null;
  }
}
