// Starts the stand-in for one test file and sets the official SDK up as the program is set up.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import pg from 'pg';
import { WebSocket } from 'ws';
import { createClient } from '@supabase/supabase-js';
import { after, before, beforeEach } from 'node:test';

export const standinDir = join(dirname(fileURLToPath(import.meta.url)), '..');

export class Standin {
  static async start(args = []) {
    const child = spawn(join(standinDir, 'start-backend'), args, { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout });
    const [line] = await Promise.race([
      once(lines, 'line'),
      once(child, 'exit').then(([code]) => {
        throw new Error(`start-backend ended with ${code} before it was ready`);
      }),
    ]);
    const standin = new Standin(child, JSON.parse(line));
    standin.db = new pg.Client({ host: standin.info.pgHost, port: standin.info.pgPort, user: 'postgres', database: 'postgres' });
    await standin.db.connect();
    return standin;
  }

  constructor(child, info) {
    this.child = child;
    this.info = info;
    this.url = info.url;
    this.anonKey = info.anonKey;
  }

  async stop() {
    await this.db?.end().catch(() => {});
    if (this.child.exitCode !== null) return;
    const exited = once(this.child, 'exit');
    this.child.stdin.end();
    await exited;
  }

  async control(method, path, body) {
    const res = await fetch(`${this.url}/__test${path}`, {
      method,
      headers: { 'X-Standin-Admin': this.info.adminToken, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  reset() {
    return this.control('POST', '/reset');
  }

  // {user:{id,email}, session, callback_fragment}
  makeUser(options = {}) {
    return this.control('POST', '/users', options);
  }

  fault(rule) {
    return this.control('POST', '/faults', rule);
  }

  requests() {
    return this.control('GET', '/requests');
  }

  sql(text, values) {
    return this.db.query(text, values);
  }

  // The SDK as the program sets it up: implicit flow, no URL detection, no stored session, the
  // `ws` transport for realtime (Node 20 has no global WebSocket).
  client(realtime = {}) {
    return createClient(this.url, this.anonKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, flowType: 'implicit' },
      realtime: { transport: WebSocket, ...realtime },
    });
  }

  // A client signed in with a session from makeUser().
  async signedIn(account, realtime = {}) {
    const client = this.client(realtime);
    const { error } = await client.auth.setSession({
      access_token: account.session.access_token,
      refresh_token: account.session.refresh_token,
    });
    if (error) throw error;
    return client;
  }

  // A raw request with the publishable key, for what the SDK never sends.
  raw(method, path, { headers = {}, body, token } = {}) {
    return fetch(`${this.url}${path}`, {
      method,
      headers: { apikey: this.anonKey, Authorization: `Bearer ${token ?? this.anonKey}`, ...headers },
      body,
    });
  }
}

// One stand-in for the test file, reset before each test: the returned object stands for it.
export function useStandin(args = []) {
  let current = null;
  before(async () => {
    current = await Standin.start(args);
  });
  after(() => current?.stop());
  beforeEach(() => current.reset());
  return new Proxy({}, {
    get(_, key) {
      const value = current[key];
      return typeof value === 'function' ? value.bind(current) : value;
    },
  });
}

// Waits for `check()` to give a truthy value, polling; fails after a generous limit.
export async function eventually(check, what, limitMs = 20000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

let counter = 0;
// A fresh UUID-shaped id that sorts by creation.
export function newId() {
  counter += 1;
  return `00000000-0000-4000-8000-${String(Date.now() % 1e6).padStart(6, '0')}${String(counter).padStart(6, '0')}`;
}

export function rowsFor(userId) {
  const id = newId();
  const at = '2026-03-01T08:05:00.000Z';
  return {
    tasks: {
      id, user_id: userId, title: 'Write report', notes: null, estimated_pomodoros: 2, completed_pomodoros: 1,
      is_completed: false, completed_at: null, is_pinned: false, sort_order: 3, parent_id: null,
      due_date: '2026-03-02', due_time: 600, reminder_at: '2026-03-02T09:30:00.000Z', tags: 'work,deep',
      series_id: null, occurrence_date: null, created_at: '2026-03-01T08:00:00.000Z', updated_at: at, deleted_at: null,
    },
    task_series: {
      id: newId(), user_id: userId, title: 'Stand-up', notes: null, estimated_pomodoros: 1, tags: null,
      repeat_type: 'weekly', repeat_days: [1, 3], due_time: 540, reminder_days_before: null, reminder_time: null,
      ends_on: '2026-12-31', max_count: null, ended_at: null, created_at: at, updated_at: at, deleted_at: null,
    },
    pomodoro_sessions: {
      id: newId(), user_id: userId, task_id: id, note: 'focused', type: 'work', started_at: '2026-03-01T08:00:00.000Z',
      ended_at: '2026-03-01T08:25:00.000Z', duration_minutes: 25, status: 'completed', created_at: at,
      updated_at: at, deleted_at: null,
    },
    session_attributions: {
      session_id: newId(), task_id: id, user_id: userId, created_at: at, updated_at: at, deleted_at: null,
    },
  };
}
