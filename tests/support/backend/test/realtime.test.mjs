// The realtime feed through the official SDK with the `ws` transport, as the program subscribes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { eventually, newId, rowsFor, useStandin } from './standin.mjs';

const standin = useStandin();
const TABLES = ['tasks', 'task_series', 'pomodoro_sessions', 'session_attributions'];

// Subscribes `client` to "sync:" + the user's id with listeners on the four tables; collects the
// changes and the statuses reported.
async function subscribe(client, userId) {
  const changes = [];
  const statuses = [];
  const channel = client.channel(`sync:${userId}`);
  for (const table of TABLES) {
    channel.on('postgres_changes', { event: '*', schema: 'public', table }, (change) => changes.push(change));
  }
  channel.subscribe((status) => statuses.push(status));
  await eventually(() => statuses.includes('SUBSCRIBED'), 'SUBSCRIBED');
  return { channel, changes, statuses };
}

// Leaves every channel and closes the socket, so no client of an earlier test reconnects later.
async function finish(...clients) {
  for (const client of clients) {
    await client.removeAllChannels();
    await client.realtime.disconnect();
  }
}

const frames = async (event) => (await standin.requests()).filter((r) => r.kind === 'realtime' && (!event || r.event === event));

async function insertTask(userId, title = 'from SQL') {
  const row = { ...rowsFor(userId).tasks, id: newId(), title };
  await standin.sql(`insert into public.tasks select * from json_populate_record(null::public.tasks, $1)`, [JSON.stringify(row)]);
  return row;
}

test('SQL changes of the own rows reach the listeners typed; other accounts\' rows never arrive', async () => {
  const account = await standin.makeUser();
  const stranger = await standin.makeUser();
  const client = await standin.signedIn(account);
  const { changes, channel } = await subscribe(client, account.user.id);

  const rows = rowsFor(account.user.id);
  const foreign = rowsFor(stranger.user.id);
  for (const table of TABLES) {
    for (const row of [foreign[table], rows[table]]) {
      await standin.sql(`insert into public.${table} select * from json_populate_record(null::public.${table}, $1)`,
        [JSON.stringify(row)]);
    }
  }
  await standin.sql("update public.tasks set title = 'renamed', is_completed = true where user_id = $1", [account.user.id]);
  await standin.sql('update public.tasks set title = $2 where user_id = $1', [stranger.user.id, 'not yours']);
  await standin.sql('delete from public.tasks where user_id in ($1, $2)', [account.user.id, stranger.user.id]);
  await eventually(() => changes.length >= 6, 'six changes');

  assert.deepEqual(changes.map((c) => `${c.table} ${c.eventType}`), [
    'tasks INSERT', 'task_series INSERT', 'pomodoro_sessions INSERT', 'session_attributions INSERT',
    'tasks UPDATE', 'tasks DELETE',
  ]);
  for (const change of changes) {
    assert.equal(change.schema, 'public');
    assert.match(change.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z$/);
    assert.equal(change.errors, null);
  }
  const [task, series, session, attribution, update, removal] = changes;
  assert.equal(task.new.id, rows.tasks.id);
  assert.equal(task.new.estimated_pomodoros, 2);
  assert.equal(task.new.is_completed, false);
  assert.equal(task.new.due_date, '2026-03-02');
  assert.equal(task.new.updated_at, '2026-03-01T08:05:00+00:00');
  assert.deepEqual(task.old, {});
  assert.deepEqual(series.new.repeat_days, [1, 3]);
  assert.equal(session.new.duration_minutes, 25);
  assert.equal(attribution.new.task_id, rows.session_attributions.task_id);
  assert.deepEqual([update.new.title, update.new.is_completed, update.old], ['renamed', true, { id: rows.tasks.id }]);
  assert.deepEqual([removal.new, removal.old], [{}, { id: rows.tasks.id }]);

  // Nothing of the stranger's came, not even later.
  await insertTask(stranger.user.id);
  const marker = await insertTask(account.user.id, 'marker');
  await eventually(() => changes.some((c) => c.new.id === marker.id), 'the marker');
  assert.equal(changes.some((c) => c.new.user_id === stranger.user.id || c.new.title === 'not yours'), false);

  const joins = await frames('phx_join');
  assert.equal(joins[0].topic, `realtime:sync:${account.user.id}`);
  assert.equal(joins[0].payload.access_token, `<jwt sub=${account.user.id}>`);
  assert.deepEqual(joins[0].payload.config.postgres_changes, TABLES.map((table) => ({ event: '*', schema: 'public', table })));
  await finish(client);
});

test('a row too large for one notification still arrives whole', async () => {
  const account = await standin.makeUser();
  const client = await standin.signedIn(account);
  const { changes } = await subscribe(client, account.user.id);
  const notes = '番茄'.repeat(3000);
  const row = { ...rowsFor(account.user.id).tasks, notes };
  const { error } = await client.from('tasks').upsert(row);
  assert.equal(error, null);
  await eventually(() => changes.length === 1, 'the change');
  assert.equal(changes[0].new.notes, notes);
  assert.equal(changes[0].new.id, row.id);
  await finish(client);
});

test('after a refresh the channel gets the new token and changes still arrive; an expired one is closed', async () => {
  const account = await standin.makeUser({ expires_in: 600 });
  const client = await standin.signedIn(account);
  const { changes, channel } = await subscribe(client, account.user.id);
  const { error } = await client.auth.refreshSession();
  assert.equal(error, null);
  await eventually(async () => (await frames('access_token')).length > 0, 'the access_token frame');
  const pushed = (await frames('access_token'))[0];
  assert.equal(pushed.topic, `realtime:sync:${account.user.id}`);
  assert.equal(pushed.payload.access_token, `<jwt sub=${account.user.id}>`);
  const row = await insertTask(account.user.id);
  await eventually(() => changes.some((c) => c.new.id === row.id), 'a change after the refresh');
  await client.removeChannel(channel);
  await finish(client);

  const shortLived = await standin.makeUser({ expires_in: 3 });
  const other = await standin.signedIn(shortLived);
  const subscribed = await subscribe(other, shortLived.user.id);
  await eventually(() => subscribed.statuses.includes('CLOSED'), 'the channel to be closed on expiry', 30000);
  const late = await insertTask(shortLived.user.id);
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(subscribed.changes.some((c) => c.new.id === late.id), false);
  await finish(other);
});

test('after a dropped socket the SDK reconnects and rejoins; unsubscribe leaves with a reply and a close', async () => {
  const account = await standin.makeUser();
  const client = await standin.signedIn(account);
  const { changes, channel } = await subscribe(client, account.user.id);
  await standin.control('POST', '/realtime/drop');
  await eventually(async () => (await frames('phx_join')).length >= 2, 'a second join', 30000);
  await eventually(() => channel.state === 'joined', 'the rejoin');
  const row = await insertTask(account.user.id);
  await eventually(() => changes.some((c) => c.new.id === row.id), 'a change after the rejoin');
  const upgrades = (await standin.requests()).filter((r) => r.path === '/realtime/v1/websocket');
  assert.equal(upgrades.length, 2);
  assert.deepEqual(upgrades[0].query.filter(([k]) => k !== 'log_level'), [['apikey', '<anon key>'], ['vsn', '2.0.0']]);

  assert.equal(await channel.unsubscribe(), 'ok');
  assert.equal(channel.state, 'closed');
  assert.equal((await frames('phx_leave')).length, 1);
  await finish(client);
});

test('heartbeats are answered; under mute the SDK gives up on the socket and reconnects', async () => {
  const account = await standin.makeUser();
  const beats = [];
  const client = await standin.signedIn(account, {
    heartbeatIntervalMs: 200,
    heartbeatCallback: (status) => beats.push(status),
  });
  const { channel } = await subscribe(client, account.user.id);
  await eventually(() => beats.filter((b) => b === 'ok').length >= 2, 'answered heartbeats');
  const beforeMute = (await frames('phx_join')).length;
  await standin.control('POST', '/realtime/mute');
  await eventually(() => beats.includes('timeout'), 'a heartbeat timeout', 30000);
  await eventually(async () => (await frames('phx_join')).length > beforeMute, 'a rejoin after the timeout', 30000);
  const heartbeats = await frames('heartbeat');
  assert.ok(heartbeats.every((f) => f.topic === 'phoenix'));
  await finish(client);
});

test('an update leaves out the long text values it did not change, as the hosted feed does', async () => {
  const account = await standin.makeUser();
  const client = await standin.signedIn(account);
  const { changes } = await subscribe(client, account.user.id);
  const note = 'n'.repeat(5 * 1024);
  const row = { ...rowsFor(account.user.id).tasks, id: newId(), notes: note, tags: 'short' };
  await standin.sql(`insert into public.tasks select * from json_populate_record(null::public.tasks, $1)`, [JSON.stringify(row)]);
  await standin.sql("update public.tasks set title = 'renamed' where id = $1", [row.id]);
  await standin.sql('update public.tasks set notes = $2 where id = $1', [row.id, `${note}!`]);
  await eventually(() => changes.length >= 3, 'three changes');

  const [insert, titleOnly, noteChanged] = changes;
  assert.equal(insert.new.notes, note, 'an insert carries every column');
  assert.equal('notes' in titleOnly.new, false, 'the unchanged long note is left out');
  assert.equal(titleOnly.new.title, 'renamed');
  assert.equal(titleOnly.new.tags, 'short', 'short texts stay');
  assert.equal(noteChanged.new.notes, `${note}!`, 'a changed long value is carried');
  await finish(client);
});
