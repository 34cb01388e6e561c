// Sessions, refresh, sign-out and account deletion through the official SDK.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useStandin, rowsFor } from './standin.mjs';

const standin = useStandin();

test('the callback fragment carries a session the SDK accepts', async () => {
  const account = await standin.makeUser({ email: 'ada@example.test', expires_in: 600 });
  const fragment = new URLSearchParams(account.callback_fragment);
  assert.deepEqual([...fragment.keys()], ['access_token', 'expires_at', 'expires_in', 'refresh_token', 'token_type', 'type']);
  assert.equal(fragment.get('token_type'), 'bearer');
  assert.equal(fragment.get('type'), 'magiclink');
  assert.equal(fragment.get('expires_in'), '600');
  const client = standin.client();
  const { data, error } = await client.auth.setSession({
    access_token: fragment.get('access_token'), refresh_token: fragment.get('refresh_token'),
  });
  assert.equal(error, null);
  assert.equal(data.user.id, account.user.id);
  assert.equal(data.user.email, 'ada@example.test');
  assert.equal(data.user.aud, 'authenticated');
  assert.equal(data.session.access_token, fragment.get('access_token'));
  const log = await standin.requests();
  assert.deepEqual(log.map((r) => `${r.method} ${r.path}`), ['GET /auth/v1/user']);
});

test('an expired session is refreshed by setSession, and refresh tokens rotate', async () => {
  const account = await standin.makeUser({ expires_in: -30 });
  const client = standin.client();
  const set = await client.auth.setSession({
    access_token: account.session.access_token, refresh_token: account.session.refresh_token,
  });
  assert.equal(set.error, null);
  const fresh = set.data.session;
  assert.notEqual(fresh.access_token, account.session.access_token);
  assert.notEqual(fresh.refresh_token, account.session.refresh_token);
  assert.equal(fresh.token_type, 'bearer');
  assert.ok(fresh.expires_at > Date.now() / 1000);
  assert.equal(fresh.user.id, account.user.id);

  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, fresh.refresh_token);
  const { data: rows, error } = await client.from('tasks').select('*');
  assert.deepEqual([error, rows], [null, []]);

  const reused = await standin.client().auth.refreshSession({ refresh_token: fresh.refresh_token });
  assert.equal(reused.error.status, 400);
  assert.equal(reused.error.code, 'refresh_token_already_used');
  const unknown = await standin.client().auth.refreshSession({ refresh_token: 'never-issued' });
  assert.equal(unknown.error.code, 'refresh_token_not_found');
});

test('a bad token is refused by the user endpoint with bad_jwt', async () => {
  const account = await standin.makeUser();
  const forged = account.session.access_token.slice(0, -3) + 'abc';
  for (const token of [forged, 'not-a-jwt']) {
    const res = await standin.raw('GET', '/auth/v1/user', { token });
    assert.equal(res.status, 403);
    const body = await res.json();
    assert.equal(body.error_code, 'bad_jwt');
    assert.equal(typeof body.msg, 'string');
  }
});

test('sign-out ends the session: its refresh token no longer works', async () => {
  const account = await standin.makeUser();
  const client = await standin.signedIn(account);
  const { error } = await client.auth.signOut();
  assert.equal(error, null);
  const log = await standin.requests();
  const logout = log.find((r) => r.path === '/auth/v1/logout');
  assert.deepEqual(logout.query, [['scope', 'global']]);
  const again = await standin.client().auth.refreshSession({ refresh_token: account.session.refresh_token });
  assert.notEqual(again.error, null);
  const local = await standin.makeUser();
  const res = await standin.raw('POST', '/auth/v1/logout?scope=local', { token: local.session.access_token });
  assert.equal(res.status, 204);
});

test('delete-account removes the caller with every row; later calls see a deleted user', async () => {
  const account = await standin.makeUser();
  const keeper = await standin.makeUser();
  const client = await standin.signedIn(account);
  const rows = rowsFor(account.user.id);
  for (const table of ['tasks', 'task_series', 'pomodoro_sessions']) {
    assert.equal((await client.from(table).upsert(rows[table])).error, null);
  }
  const other = await standin.signedIn(keeper);
  assert.equal((await other.from('tasks').upsert(rowsFor(keeper.user.id).tasks)).error, null);

  const { data, error } = await client.functions.invoke('delete-account');
  assert.equal(error, null);
  assert.deepEqual(data, { ok: true });
  const sent = (await standin.requests()).find((r) => r.path === '/functions/v1/delete-account');
  assert.equal(sent.method, 'POST');
  assert.equal(sent.body, null);
  assert.equal(sent.headers['content-type'], undefined);

  const left = await standin.sql('select user_id::text, count(*)::int as n from public.tasks group by 1');
  assert.deepEqual(left.rows, [{ user_id: keeper.user.id, n: 1 }]);
  for (const table of ['task_series', 'pomodoro_sessions']) {
    const n = await standin.sql(`select count(*)::int as n from public.${table}`);
    assert.equal(n.rows[0].n, 0, table);
  }
  const logout = await standin.raw('POST', '/auth/v1/logout?scope=local', { token: account.session.access_token });
  assert.equal(logout.status, 403);
  assert.equal((await logout.json()).error_code, 'user_not_found');
});

test('a failing delete-account reaches the SDK as an HTTP error', async () => {
  const account = await standin.makeUser();
  const client = await standin.signedIn(account);
  await standin.fault({ method: 'POST', path: '/functions/v1/delete-account', status: 500, body: { error: 'boom' } });
  const { data, error } = await client.functions.invoke('delete-account');
  assert.equal(data, null);
  assert.equal(error.name, 'FunctionsHttpError');
  assert.equal(error.context.status, 500);
  assert.deepEqual(await error.context.json(), { error: 'boom' });
  const still = await standin.sql('select count(*)::int as n from auth.users where id = $1', [account.user.id]);
  assert.equal(still.rows[0].n, 1);
});
