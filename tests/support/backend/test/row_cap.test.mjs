// The hosted interface's row cap: every table read answers at most max-rows rows and says which
// in Content-Range; limit/offset and the Range header page through the rest.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useStandin } from './standin.mjs';

const standin = useStandin(['--max-rows', '4']);

async function accountWithTodos(count) {
  const account = await standin.makeUser();
  await standin.sql(
    `insert into public.tasks (id, user_id, title, created_at, updated_at)
     select gen_random_uuid(), $1::uuid, 'Todo ' || n, '2026-03-01T08:00:00Z',
            '2026-03-01T08:00:00Z'::timestamptz + (n || ' seconds')::interval
     from generate_series(1, $2::int) as n`, [account.user.id, count]);
  return account;
}

const titles = (data) => data.map((row) => row.title);

describe('row cap', () => {
  test('a read without a limit, or with a larger one, is cut to the cap', async () => {
    const account = await accountWithTodos(10);
    const client = await standin.signedIn(account);
    const all = await client.from('tasks').select('*').order('updated_at');
    assert.equal(all.error, null);
    assert.deepEqual(titles(all.data), ['Todo 1', 'Todo 2', 'Todo 3', 'Todo 4']);
    const large = await client.from('tasks').select('*').order('updated_at').limit(50);
    assert.equal(large.data.length, 4);

    const raw = await standin.raw('GET', '/rest/v1/tasks?select=id&order=updated_at.asc', {
      token: account.session.access_token,
    });
    assert.equal(raw.status, 200);
    assert.equal(raw.headers.get('content-range'), '0-3/*');
  });

  test('limit and offset, and the Range header, page through the rows in order', async () => {
    const account = await accountWithTodos(10);
    const client = await standin.signedIn(account);
    const page = await client.from('tasks').select('*').order('updated_at').range(4, 7);
    assert.equal(page.error, null);
    assert.deepEqual(titles(page.data), ['Todo 5', 'Todo 6', 'Todo 7', 'Todo 8']);

    const token = account.session.access_token;
    const byQuery = await standin.raw('GET', '/rest/v1/tasks?select=title&order=updated_at.asc&limit=3&offset=8', { token });
    assert.equal(byQuery.headers.get('content-range'), '8-9/*');
    assert.deepEqual(titles(await byQuery.json()), ['Todo 9', 'Todo 10']);

    const byHeader = await standin.raw('GET', '/rest/v1/tasks?select=title&order=updated_at.asc', {
      token, headers: { Range: '2-', 'Range-Unit': 'items' },
    });
    assert.equal(byHeader.headers.get('content-range'), '2-5/*');
    assert.deepEqual(titles(await byHeader.json()), ['Todo 3', 'Todo 4', 'Todo 5', 'Todo 6']);

    const past = await standin.raw('GET', '/rest/v1/tasks?select=title&offset=20', { token });
    assert.equal(past.status, 200);
    assert.equal(past.headers.get('content-range'), '*/*');
    assert.deepEqual(await past.json(), []);
  });
});
