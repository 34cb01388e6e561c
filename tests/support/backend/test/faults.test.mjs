// Injected faults and the request log.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useStandin, rowsFor } from './standin.mjs';

const standin = useStandin();

test('faults answer a status, wait, or drop the connection, from the nth call for n calls', async () => {
  const account = await standin.makeUser();
  const token = account.session.access_token;
  const get = () => standin.raw('GET', '/rest/v1/tasks?select=id', { token });

  await standin.fault({ method: 'GET', path: '/rest/v1/task.*', nth: 2, times: 2, status: 503, body: { message: 'busy' } });
  const statuses = [];
  for (let i = 0; i < 5; i += 1) statuses.push((await get()).status);
  assert.deepEqual(statuses, [200, 503, 503, 200, 200]);

  await standin.reset();
  await standin.fault({ path: '/rest/v1/tasks', drop: true });
  await assert.rejects(get(), /fetch failed/);
  assert.equal((await get()).status, 200);

  await standin.fault({ method: 'POST', path: '/rest/v1/tasks', status: 500, body: 'plain' });
  const other = await get();
  assert.equal(other.status, 200, 'a rule for another method leaves this call alone');

  await standin.fault({ path: '/rest/v1/tasks', delay_ms: 300 });
  const started = Date.now();
  const delayed = await get();
  assert.equal(delayed.status, 200);
  assert.ok(Date.now() - started >= 290, 'the delayed answer came after the delay');

  await standin.fault({ path: '/rest/v1/.*', times: 0, status: 520, body: {} });
  for (let i = 0; i < 3; i += 1) assert.equal((await get()).status, 520, 'times 0 applies for ever');
});

test('the SDK retries a read that met a 503 and succeeds', async () => {
  const account = await standin.makeUser();
  const client = await standin.signedIn(account);
  await standin.fault({ method: 'GET', path: '/rest/v1/tasks', status: 503, body: { message: 'busy' } });
  const { data, error } = await client.from('tasks').select('*');
  assert.deepEqual([error, data], [null, []]);
  const reads = (await standin.requests()).filter((r) => r.path === '/rest/v1/tasks');
  assert.equal(reads.length, 2);
  assert.equal(reads[1].headers['x-retry-count'], '1');
});

test('the log holds method, path, decoded query, headers and body, and no secret', async () => {
  const account = await standin.makeUser();
  const client = await standin.signedIn(account);
  const row = rowsFor(account.user.id).session_attributions;
  await client.from('session_attributions').upsert(row, { onConflict: 'session_id,task_id' }).select().single();
  await client.from('tasks').select('*').gt('updated_at', '2026-03-01T08:05:00.000Z');
  await client.auth.refreshSession();
  await client.functions.invoke('delete-account');

  const log = await standin.requests();
  const upload = log.find((r) => r.method === 'POST' && r.path === '/rest/v1/session_attributions');
  assert.deepEqual(upload.query, [['on_conflict', 'session_id,task_id'], ['select', '*']]);
  assert.equal(upload.headers.authorization, `Bearer <jwt sub=${account.user.id}>`);
  assert.equal(upload.headers.apikey, '<anon key>');
  assert.equal(upload.headers.accept, 'application/vnd.pgrst.object+json');
  assert.deepEqual(upload.body, row);
  const pull = log.find((r) => r.method === 'GET' && r.path === '/rest/v1/tasks');
  assert.deepEqual(pull.query, [['select', '*'], ['updated_at', 'gt.2026-03-01T08:05:00.000Z']]);
  const refresh = log.find((r) => r.path === '/auth/v1/token');
  assert.deepEqual(refresh.body, { refresh_token: '<refresh token>' });

  const text = JSON.stringify(log);
  for (const secret of [account.session.access_token, account.session.refresh_token, standin.anonKey,
    standin.info.jwtSecret, standin.info.adminToken]) {
    assert.equal(text.includes(secret), false, 'a secret in the log');
  }
  assert.equal(log.some((r) => r.path.startsWith('/__test')), false);
});

test('the control interface needs its token', async () => {
  for (const headers of [{}, { 'X-Standin-Admin': 'guess' }, { 'X-Standin-Admin': standin.anonKey }]) {
    const res = await fetch(`${standin.url}/__test/reset`, { method: 'POST', headers });
    assert.equal(res.status, 401);
  }
});

test('a rate limit answers auth with 429 and REST with 503, with Retry-After, for the next calls', async () => {
  const account = await standin.makeUser();
  const token = account.session.access_token;
  await standin.control('POST', '/rate-limit', { auth: 2, rest: 1, retry_after: 7 });

  const read = await standin.raw('GET', '/rest/v1/tasks?select=id', { token });
  assert.equal(read.status, 503);
  assert.equal(read.headers.get('retry-after'), '7');
  assert.equal((await standin.raw('GET', '/rest/v1/tasks?select=id', { token })).status, 200);

  const refresh = () => standin.raw('POST', '/auth/v1/token?grant_type=refresh_token', {
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ refresh_token: account.session.refresh_token }),
  });
  for (let i = 0; i < 2; i += 1) {
    const limited = await refresh();
    assert.equal(limited.status, 429);
    assert.equal(limited.headers.get('retry-after'), '7');
    assert.equal((await limited.json()).error_code, 'over_request_rate_limit');
  }
  assert.equal((await refresh()).status, 200, 'the refresh token was not used up by the refusals');
  const log = await standin.requests();
  assert.equal(log.filter((r) => r.path === '/auth/v1/token').length, 3, 'turned-away calls are logged');
});
