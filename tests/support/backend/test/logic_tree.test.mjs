// Logic trees in reads (or=(…) with nested and(…)), as the program pages by the pair of stamp and
// key: values in double quotes may hold commas, dots, colons and brackets.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useStandin } from './standin.mjs';

const standin = useStandin(['--max-rows', '3']);

const ids = ['00000000-0000-4000-8000-00000000000a', '00000000-0000-4000-8000-00000000000b',
  '00000000-0000-4000-8000-00000000000c', '00000000-0000-4000-8000-00000000000d'];

async function accountWithTiedTodos() {
  const account = await standin.makeUser();
  // Three todos share one stamp; the fourth is a second later.
  await standin.sql(
    `insert into public.tasks (id, user_id, title, created_at, updated_at)
     select ($2::uuid[])[n], $1::uuid, 'Todo ' || n, '2026-03-01T08:00:00Z',
            '2026-03-01T08:00:00.5Z'::timestamptz + ((n / 4) || ' seconds')::interval
     from generate_series(1, 4) as n`, [account.user.id, ids]);
  return account;
}

const titles = async (reply) => (await reply.json()).map((row) => row.title);

describe('logic trees', () => {
  test('the rows after a pair of stamp and key, ordered by both', async () => {
    const account = await accountWithTiedTodos();
    const token = account.session.access_token;
    const after = (stamp, id) => encodeURIComponent(
      `(updated_at.gt."${stamp}",and(updated_at.eq."${stamp}",id.gt."${id}"))`);
    const order = 'order=updated_at.asc,id.asc';
    const first = await standin.raw('GET', `/rest/v1/tasks?select=title&${order}&or=${after('2026-03-01T08:00:00.5Z', ids[0])}`, { token });
    assert.equal(first.status, 200);
    assert.deepEqual(await titles(first), ['Todo 2', 'Todo 3', 'Todo 4']);
    const last = await standin.raw('GET', `/rest/v1/tasks?select=title&${order}&or=${after('2026-03-01T08:00:00.500000+00:00', ids[2])}`, { token });
    assert.deepEqual(await titles(last), ['Todo 4']);
    const client = await standin.signedIn(account);
    const sdk = await client.from('tasks').select('title').or(`title.eq."Todo 1",and(title.gt."Todo 2",id.lt."${ids[3]}")`).order('title');
    assert.equal(sdk.error, null);
    assert.deepEqual(sdk.data.map((row) => row.title), ['Todo 1', 'Todo 3']);
  });

  test('a quoted value keeps its reserved characters, and a broken tree is a 400', async () => {
    const account = await standin.makeUser();
    await standin.sql(`insert into public.tasks (id, user_id, title, created_at, updated_at)
                       values ($2::uuid, $1::uuid, 'a,b.(c) "d"', now(), now())`, [account.user.id, ids[0]]);
    const token = account.session.access_token;
    const found = await standin.raw('GET', `/rest/v1/tasks?select=title&or=${encodeURIComponent('(title.eq."a,b.(c) \\"d\\"",title.eq.x)')}`, { token });
    assert.deepEqual(await titles(found), ['a,b.(c) "d"']);
    for (const broken of ['(title.eq."open', 'title.eq.x', '(title.eq.x', '(title)', '(title.eq.x))']) {
      const reply = await standin.raw('GET', `/rest/v1/tasks?select=title&or=${encodeURIComponent(broken)}`, { token });
      assert.equal(reply.status, 400, broken);
    }
  });
});
