// The official SDK's table and procedure calls, as the program makes them, against the stand-in.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useStandin, newId, rowsFor } from './standin.mjs';

const standin = useStandin();

const TABLES = ['task_series', 'tasks', 'pomodoro_sessions', 'session_attributions'];

describe('tables', () => {
  test('signed out, the prewarm read answers no row and no error', async () => {
    const { data, error, status } = await standin.client().from('tasks').select('id').limit(1).maybeSingle();
    assert.equal(error, null);
    assert.equal(data, null);
    assert.equal(status, 200);
  });

  test('an upload of each table gives back the stored row as PostgreSQL renders it', async () => {
    const account = await standin.makeUser();
    const client = await standin.signedIn(account);
    const rows = rowsFor(account.user.id);
    for (const table of TABLES) {
      const options = table === 'session_attributions' ? { onConflict: 'session_id,task_id' } : undefined;
      const { data, error, status } = await client.from(table).upsert(rows[table], options).select().single();
      assert.equal(error, null, `${table}: ${JSON.stringify(error)}`);
      assert.equal(status, 201);
      assert.equal(data.user_id, account.user.id);
      assert.equal(data.updated_at, '2026-03-01T08:05:00+00:00', `${table} keeps updated_at as sent`);
      for (const [key, value] of Object.entries(rows[table])) {
        if (typeof value === 'string' && /T\d\d:/.test(value)) continue;
        assert.deepEqual(data[key], value, `${table}.${key}`);
      }
    }
    // A second upload of the same keys merges instead of failing.
    const again = { ...rows.session_attributions, deleted_at: '2026-03-02T10:00:00.123456Z', updated_at: '2026-03-02T10:00:00.000Z' };
    const merged = await client.from('session_attributions').upsert(again, { onConflict: 'session_id,task_id' }).select().single();
    assert.equal(merged.error, null);
    assert.equal(merged.data.deleted_at, '2026-03-02T10:00:00.123456+00:00');
    const count = await standin.sql('select count(*)::int as n from public.session_attributions');
    assert.equal(count.rows[0].n, 1);
  });

  test('a pull filters by owner and cursor and orders newest first with nulls last', async () => {
    const account = await standin.makeUser();
    const client = await standin.signedIn(account);
    const base = rowsFor(account.user.id).tasks;
    const times = ['2026-03-01T08:00:00.000Z', '2026-03-01T09:00:00.000Z', '2026-03-01T10:00:00.000Z'];
    for (const updated_at of times) {
      const { error } = await client.from('tasks').upsert({ ...base, id: newId(), updated_at });
      assert.equal(error, null);
    }
    const pull = (cursor) => {
      let query = client.from('tasks').select('*').eq('user_id', account.user.id);
      if (cursor) query = query.gt('updated_at', cursor);
      return query.order('updated_at', { ascending: false, nullsFirst: false });
    };
    const all = await pull(null);
    assert.equal(all.error, null);
    assert.deepEqual(all.data.map((r) => r.updated_at),
      ['2026-03-01T10:00:00+00:00', '2026-03-01T09:00:00+00:00', '2026-03-01T08:00:00+00:00']);
    const later = await pull('2026-03-01T08:00:00.000Z');
    assert.equal(later.data.length, 2);
    const none = await pull('2026-03-01T10:00:00.000Z');
    assert.deepEqual(none.data, []);
  });

  test('the profile is pulled with limit 1 and pushed without a body; a taken nickname is 23505', async () => {
    const first = await standin.makeUser();
    const second = await standin.makeUser();
    const a = await standin.signedIn(first);
    const b = await standin.signedIn(second);
    const profile = (userId, nickname) => ({
      user_id: userId, nickname, country: 'CN', anonymous_in_leaderboard: false,
      nickname_updated_at: null, updated_at: '2026-03-01T08:05:00.000Z',
    });
    const empty = await a.from('user_profiles').select('*').eq('user_id', first.user.id).limit(1);
    assert.deepEqual([empty.error, empty.data], [null, []]);
    const pushed = await a.from('user_profiles').upsert(profile(first.user.id, 'tomato'));
    assert.deepEqual([pushed.error, pushed.data, pushed.status], [null, null, 201]);
    const pulled = await a.from('user_profiles').select('*').eq('user_id', first.user.id).limit(1);
    assert.equal(pulled.data[0].nickname, 'tomato');
    const taken = await b.from('user_profiles').upsert(profile(second.user.id, 'tomato'));
    assert.equal(taken.status, 409);
    assert.equal(taken.error.code, '23505');
  });

  test('the four procedures answer the stored rows unchanged and record the offset', async () => {
    const account = await standin.makeUser();
    const client = await standin.signedIn(account);
    const fixtures = {
      leaderboard_top: [{ window_kind: 'day', rank: 1, user_id: account.user.id, nickname: null, country: 'CN', pomodoros: 4, avg_per_day: '4.0' }],
      leaderboard_meta: [{ window_kind: 'decade', total_users: 'many', my_rank: null }],
      pomodoro_distribution: [],
      top_countries: [{ window_kind: 'all', country: 'DE', user_count: 2, total_pomodoros: 9, avg_pomodoros: 4.5 }, null],
    };
    for (const [name, rows] of Object.entries(fixtures)) await standin.control('POST', '/rpc-fixtures', { name, rows });
    for (const [name, rows] of Object.entries(fixtures)) {
      const { data, error, status } = await client.rpc(name, { tz_offset_minutes: -210 });
      assert.equal(error, null, name);
      assert.equal(status, 200);
      assert.deepEqual(data, rows, name);
    }
    const calls = await standin.control('GET', '/rpc-calls');
    assert.deepEqual(calls.map((c) => [c.fn, c.tz_offset_minutes, c.user_id]),
      Object.keys(fixtures).map((name) => [name, -210, account.user.id]));
    const unknown = await client.rpc('no_such_function', { tz_offset_minutes: 0 });
    assert.equal(unknown.status, 404);
    assert.equal(unknown.error.code, 'PGRST202');
  });
});

describe('conditional writes', () => {
  // The key filters of each table's row.
  const keyOf = (table, row) => (table === 'session_attributions'
    ? { session_id: row.session_id, task_id: row.task_id } : { id: row.id });
  const conflictOf = (table) => (table === 'session_attributions' ? 'session_id,task_id' : undefined);

  test('an update filtered by key and older stamp changes only an older row, and says which', async () => {
    const account = await standin.makeUser();
    const client = await standin.signedIn(account);
    const rows = rowsFor(account.user.id);
    for (const table of TABLES) {
      const row = rows[table];
      const stored = await client.from(table).upsert(row, { onConflict: conflictOf(table) });
      assert.equal(stored.error, null, table);
      const write = (updated_at, extra = {}) => {
        let query = client.from(table).update({ ...row, ...extra, updated_at });
        for (const [column, value] of Object.entries(keyOf(table, row))) query = query.eq(column, value);
        return query.lt('updated_at', updated_at).select();
      };
      // Equal to the stored stamp (08:05:00), and older: nothing changes, and no error.
      for (const stamp of ['2026-03-01T08:05:00.000Z', '2026-03-01T08:04:59.000Z']) {
        const same = await write(stamp, { deleted_at: '2026-03-03T00:00:00.000Z' });
        assert.deepEqual([same.error, same.data, same.status], [null, [], 200], `${table} ${stamp}`);
      }
      const newer = await write('2026-03-01T08:05:01.000Z', { deleted_at: '2026-03-03T00:00:00.000Z' });
      assert.equal(newer.error, null, table);
      assert.equal(newer.status, 200);
      assert.equal(newer.data.length, 1, table);
      assert.equal(newer.data[0].deleted_at, '2026-03-03T00:00:00+00:00', table);
      assert.equal(newer.data[0].updated_at, '2026-03-01T08:05:01+00:00', table);
      // Without asking for the rows: 204 and nothing.
      let minimal = client.from(table).update({ updated_at: '2026-03-01T08:05:02.000Z' });
      for (const [column, value] of Object.entries(keyOf(table, row))) minimal = minimal.eq(column, value);
      assert.deepEqual([(await minimal).error, (await minimal).status], [null, 204], table);
    }
    // A stamp stored with a fraction is newer than the whole second it falls in.
    await standin.sql("update public.tasks set updated_at = '2026-03-01T09:00:00.5Z' where id = $1", [rows.tasks.id]);
    const overFraction = await client.from('tasks').update({ title: 'x', updated_at: '2026-03-01T09:00:00.000Z' })
      .eq('id', rows.tasks.id).lt('updated_at', '2026-03-01T09:00:00.000Z').select();
    assert.deepEqual(overFraction.data, []);
  });

  test('an insert that ignores duplicates adds a missing row and leaves a present one alone', async () => {
    const account = await standin.makeUser();
    const client = await standin.signedIn(account);
    const rows = rowsFor(account.user.id);
    for (const table of TABLES) {
      const options = { onConflict: conflictOf(table), ignoreDuplicates: true };
      const first = await client.from(table).upsert(rows[table], options).select();
      assert.deepEqual([first.error, first.status, first.data.length], [null, 201, 1], table);
      const again = await client.from(table).upsert({ ...rows[table], updated_at: '2026-03-02T00:00:00.000Z' }, options).select();
      assert.deepEqual([again.error, again.status, again.data], [null, 201, []], table);
      const kept = await client.from(table).select('updated_at');
      assert.deepEqual(kept.data, [{ updated_at: '2026-03-01T08:05:00+00:00' }], table);
    }
    // The profile, keyed by its owner.
    const profile = { user_id: account.user.id, nickname: 'tomato', updated_at: '2026-03-01T08:05:00.000Z' };
    const made = await client.from('user_profiles').upsert(profile, { ignoreDuplicates: true }).select();
    assert.equal(made.data.length, 1);
    const ignored = await client.from('user_profiles').upsert({ ...profile, nickname: 'potato' }, { ignoreDuplicates: true }).select();
    assert.deepEqual(ignored.data, []);
  });

  test('another account\'s row is neither updated nor replaced, and no error tells it is there', async () => {
    const owner = await standin.makeUser();
    const other = await standin.makeUser();
    const a = await standin.signedIn(owner);
    const b = await standin.signedIn(other);
    const row = rowsFor(owner.user.id).tasks;
    assert.equal((await a.from('tasks').upsert(row)).error, null);
    const theirs = { ...row, user_id: other.user.id, title: 'Theirs', updated_at: '2026-03-09T00:00:00.000Z' };
    const update = await b.from('tasks').update(theirs).eq('id', row.id).lt('updated_at', theirs.updated_at).select();
    assert.deepEqual([update.error, update.data], [null, []]);
    const insert = await b.from('tasks').upsert(theirs, { ignoreDuplicates: true }).select();
    assert.deepEqual([insert.error, insert.data], [null, []]);
    const stored = await standin.sql('select title, user_id::text from public.tasks where id = $1', [row.id]);
    assert.deepEqual(stored.rows, [{ title: 'Write report', user_id: owner.user.id }]);
  });
});

describe('row-level security', () => {
  test('another account sees none of the rows and cannot upload over them', async () => {
    const owner = await standin.makeUser();
    const other = await standin.makeUser();
    const a = await standin.signedIn(owner);
    const b = await standin.signedIn(other);
    const rows = rowsFor(owner.user.id);
    for (const table of TABLES) {
      const options = table === 'session_attributions' ? { onConflict: 'session_id,task_id' } : undefined;
      assert.equal((await a.from(table).upsert(rows[table], options)).error, null);
      const seen = await b.from(table).select('*');
      assert.deepEqual([seen.error, seen.data], [null, []], table);
      // The other account's copy of the same keys, under its own id: the row exists, so this is
      // an update of a row the policy hides.
      const over = await b.from(table).upsert({ ...rows[table], user_id: other.user.id }, options).select().single();
      assert.equal(over.status, 403, `${table} ${JSON.stringify(over.error)}`);
      assert.equal(over.error.code, '42501', table);
      // Under the owner's id the check refuses it as well.
      const forged = await b.from(table).upsert(rowsFor(owner.user.id)[table], options);
      assert.equal(forged.error.code, '42501', table);
    }
    const owners = await standin.sql('select distinct user_id::text from public.tasks');
    assert.deepEqual(owners.rows, [{ user_id: owner.user.id }]);
  });
});

describe('protocol details', () => {
  test('errors carry the codes and statuses of the REST interface', async () => {
    const account = await standin.makeUser();
    const token = account.session.access_token;
    const json = { 'Content-Type': 'application/json' };
    const cases = [
      ['no apikey', () => fetch(`${standin.url}/rest/v1/tasks`), 401, undefined],
      ['wrong apikey', () => fetch(`${standin.url}/rest/v1/tasks`, { headers: { apikey: 'nope' } }), 401, undefined],
      ['unknown table', () => standin.raw('GET', '/rest/v1/nothing?select=*'), 404, 'PGRST205'],
      ['another schema', () => standin.raw('GET', '/rest/v1/tasks', { headers: { 'Accept-Profile': 'auth' } }), 406, 'PGRST106'],
      ['unknown operator', () => standin.raw('GET', '/rest/v1/tasks?title=like.x'), 400, 'PGRST100'],
      ['bad order', () => standin.raw('GET', '/rest/v1/tasks?order=title.sideways'), 400, 'PGRST100'],
      ['bad limit', () => standin.raw('GET', '/rest/v1/tasks?limit=many'), 400, 'PGRST100'],
      ['unknown column', () => standin.raw('GET', '/rest/v1/tasks?nothing=eq.1'), 400, '42703'],
      ['non-UUID id', () => standin.raw('GET', '/rest/v1/tasks?id=eq.abc', { token }), 400, '22P02'],
      ['bad JSON', () => standin.raw('POST', '/rest/v1/tasks', { token, headers: json, body: '{"id":' }), 400, 'PGRST102'],
      ['missing required value', () => standin.raw('POST', '/rest/v1/tasks', {
        token, headers: json, body: JSON.stringify({ id: newId(), user_id: account.user.id }),
      }), 400, '23502'],
      ['single row requested, none there', () => standin.raw('GET', '/rest/v1/tasks?select=*', {
        token, headers: { Accept: 'application/vnd.pgrst.object+json' },
      }), 406, 'PGRST116'],
      ['expired token', async () => {
        const stale = await standin.makeUser({ expires_in: -60 });
        return standin.raw('GET', '/rest/v1/tasks', { token: stale.session.access_token });
      }, 401, 'PGRST303'],
    ];
    for (const [name, send, status, code] of cases) {
      const res = await send();
      assert.equal(res.status, status, name);
      const body = await res.json();
      if (code) assert.deepEqual(Object.keys(body).sort(), ['code', 'details', 'hint', 'message'], name);
      if (code) assert.equal(body.code, code, name);
    }
  });

  test('query values are percent-decoded, + is a blank, and Prefer and Accept forms are read alike', async () => {
    const account = await standin.makeUser();
    const token = account.session.access_token;
    const row = { ...rowsFor(account.user.id).tasks, title: 'a b,c', updated_at: '2026-03-01T08:05:00.000Z' };
    const post = (prefer, contentType, query = '') => standin.raw('POST', `/rest/v1/tasks?select=*${query}`, {
      token, headers: { 'Content-Type': contentType, Prefer: prefer }, body: JSON.stringify(row),
    });
    const first = await post('resolution=merge-duplicates,return=representation', 'application/json');
    assert.equal(first.status, 201);
    assert.equal(first.headers.get('content-type'), 'application/json; charset=utf-8');
    assert.equal((await first.json())[0].title, 'a b,c');
    const second = await post('resolution=merge-duplicates, return=minimal', 'application/json;charset=UTF-8', '&on_conflict=id');
    assert.deepEqual([second.status, await second.text()], [201, '']);
    const duplicate = await post('return=minimal', 'application/json');
    assert.equal(duplicate.status, 409);
    assert.equal((await duplicate.json()).code, '23505');

    const forms = [
      `title=eq.a+b%2Cc&updated_at=gt.2026-03-01T08%3A00%3A00%2B00%3A00`,
      `title=eq.a%20b,c&updated_at=gt.2026-03-01T09%3A00%3A00%2B01%3A00`,
    ];
    for (const query of forms) {
      for (const accept of [undefined, '*/*', 'application/json']) {
        const res = await standin.raw('GET', `/rest/v1/tasks?select=id,title&${query}`, {
          token, headers: accept ? { Accept: accept } : {},
        });
        assert.equal(res.status, 200, query);
        assert.deepEqual(await res.json(), [{ id: row.id, title: 'a b,c' }], `${query} ${accept}`);
      }
    }
    const single = await standin.raw('GET', `/rest/v1/tasks?select=id&id=eq.${row.id}`, {
      token, headers: { Accept: 'application/vnd.pgrst.object+json' },
    });
    assert.equal(single.headers.get('content-type'), 'application/vnd.pgrst.object+json; charset=utf-8');
    assert.deepEqual(await single.json(), { id: row.id });
  });

  test('an unexpected failure answers 500 with its text and the server goes on', async () => {
    const account = await standin.makeUser();
    const token = account.session.access_token;
    await standin.sql(`create function public.break_profiles() returns trigger language plpgsql as
      $$ begin raise exception 'disk on fire' using errcode = 'XX001'; end $$`);
    await standin.sql('create trigger break_profiles before insert on public.user_profiles for each row execute function public.break_profiles()');
    try {
      const broken = await standin.raw('POST', '/rest/v1/user_profiles', {
        token, headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ user_id: account.user.id, nickname: 'x', updated_at: '2026-03-01T08:05:00.000Z' }),
      });
      assert.equal(broken.status, 500);
      assert.match((await broken.json()).message, /disk on fire/);
    } finally {
      await standin.sql('drop trigger break_profiles on public.user_profiles');
      await standin.sql('drop function public.break_profiles()');
    }
    const tooLarge = await standin.raw('POST', '/rest/v1/rpc/leaderboard_top', {
      token, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ tz_offset_minutes: 1e12 }),
    });
    assert.equal(tooLarge.status, 400);
    const later = await standin.raw('GET', '/rest/v1/tasks?select=id', { token });
    assert.equal(later.status, 200);
  });
});
