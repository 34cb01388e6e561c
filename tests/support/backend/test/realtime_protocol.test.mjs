// The realtime socket frame by frame, and what it does with bad input.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { test } from 'node:test';
import { WebSocket } from 'ws';
import { eventually, useStandin } from './standin.mjs';

const standin = useStandin();

const endpoint = (query) => `${standin.url.replace('http:', 'ws:')}/realtime/v1/websocket?${query}`;

// A raw socket that keeps every frame it receives.
async function open(query = `apikey=${standin.anonKey}&vsn=2.0.0`) {
  const ws = new WebSocket(endpoint(query));
  const received = [];
  ws.on('message', (data) => received.push(JSON.parse(data.toString())));
  await once(ws, 'open');
  const closed = once(ws, 'close').then(([code, reason]) => ({ code, reason: reason.toString() }));
  return {
    ws, received, closed,
    send: (frame) => ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame)),
    replyTo: (ref) => eventually(() => received.find((f) => f[1] === ref && f[3] === 'phx_reply'), `the reply to ${ref}`),
  };
}

async function refusal(query) {
  const ws = new WebSocket(endpoint(query));
  ws.on('error', () => {});
  const [, res] = await once(ws, 'unexpected-response');
  const chunks = [];
  for await (const chunk of res) chunks.push(chunk);
  ws.terminate();
  return { status: res.statusCode, body: JSON.parse(Buffer.concat(chunks).toString()) };
}

const joinPayload = (token, bindings) => ({
  config: {
    broadcast: { ack: false, self: false }, presence: { key: '', enabled: false },
    postgres_changes: bindings, private: false,
  },
  access_token: token,
});
const ALL = [
  { event: '*', schema: 'public', table: 'tasks' },
  { event: 'INSERT', schema: 'public', table: 'pomodoro_sessions' },
];

test('the upgrade needs the publishable key and protocol 2.0.0', async () => {
  assert.equal((await refusal('vsn=2.0.0')).status, 401);
  assert.equal((await refusal('apikey=wrong&vsn=2.0.0')).status, 401);
  const old = await refusal(`apikey=${standin.anonKey}&vsn=1.0.0`);
  assert.equal(old.status, 400);
  assert.match(old.body.message, /vsn=2\.0\.0/);
});

test('join, heartbeat, token update and leave answer as the protocol says', async () => {
  const account = await standin.makeUser();
  const socket = await open();
  const topic = `realtime:sync:${account.user.id}`;
  socket.send(['1', '1', topic, 'phx_join', joinPayload(account.session.access_token, ALL)]);
  const reply = await socket.replyTo('1');
  assert.equal(reply[0], '1');
  assert.equal(reply[2], topic);
  assert.equal(reply[4].status, 'ok');
  const bindings = reply[4].response.postgres_changes;
  assert.deepEqual(bindings.map(({ id, ...rest }) => rest), ALL);
  assert.ok(bindings.every((b) => Number.isInteger(b.id)));
  assert.equal(new Set(bindings.map((b) => b.id)).size, 2);
  const system = await eventually(() => socket.received.find((f) => f[3] === 'system'), 'the system message');
  assert.deepEqual(system, [null, null, topic, 'system', {
    message: 'Subscribed to PostgreSQL', status: 'ok', extension: 'postgres_changes', channel: `sync:${account.user.id}`,
  }]);

  socket.send([null, '2', 'phoenix', 'heartbeat', {}]);
  assert.deepEqual(await socket.replyTo('2'), [null, '2', 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);

  const fresh = await standin.makeUser({ user_id: account.user.id });
  socket.send(['1', '3', topic, 'access_token', { access_token: fresh.session.access_token }]);
  socket.send(['1', '4', topic, 'some_future_event', {}]);
  socket.send([null, '5', 'phoenix', 'heartbeat', {}]);
  await socket.replyTo('5');
  assert.equal(socket.received.some((f) => f[1] === '3' || f[1] === '4'), false, 'no reply to a token or an unknown event');

  socket.send(['1', '6', topic, 'phx_leave', {}]);
  assert.deepEqual(await socket.replyTo('6'), ['1', '6', topic, 'phx_reply', { status: 'ok', response: {} }]);
  const close = await eventually(() => socket.received.find((f) => f[3] === 'phx_close'), 'phx_close');
  assert.deepEqual(close, ['1', '1', topic, 'phx_close', {}]);
  socket.ws.close();
});

test('bad joins get an error reply with a reason, and the socket goes on', async () => {
  const account = await standin.makeUser();
  const expired = await standin.makeUser({ expires_in: -10 });
  const token = account.session.access_token;
  const socket = await open();
  const cases = [
    ['a bad token', token.slice(0, -2) + 'xx', ALL],
    ['an expired token', expired.session.access_token, ALL],
    ['the publishable key', standin.anonKey, ALL],
    ['an unknown table', token, [{ event: '*', schema: 'public', table: 'user_profiles' }]],
    ['another schema', token, [{ event: '*', schema: 'auth', table: 'tasks' }]],
    ['a row filter', token, [{ event: '*', schema: 'public', table: 'tasks', filter: 'id=eq.1' }]],
    ['an unknown event', token, [{ event: 'TRUNCATE', schema: 'public', table: 'tasks' }]],
  ];
  for (const [index, [name, given, bindings]] of cases.entries()) {
    const ref = String(10 + index);
    socket.send([ref, ref, `realtime:case-${index}`, 'phx_join', joinPayload(given, bindings)]);
    const reply = await socket.replyTo(ref);
    assert.equal(reply[4].status, 'error', name);
    assert.equal(typeof reply[4].response.reason, 'string', name);
  }
  socket.send(['99', '99', 'realtime:never-joined', 'access_token', { access_token: token }]);
  assert.deepEqual((await socket.replyTo('99'))[4], { status: 'error', response: { reason: 'unmatched topic' } });
  socket.send([null, '100', 'phoenix', 'heartbeat', {}]);
  assert.equal((await socket.replyTo('100'))[4].status, 'ok');
  socket.ws.close();
});

test('a malformed frame closes that socket with a protocol error; other sockets are served on', async () => {
  const bystander = await open();
  const malformed = ['not json', '{"topic":"phoenix"}', '[null,"1","phoenix","heartbeat"]', '[1,"1","phoenix","heartbeat",{}]',
    '[null,"1","phoenix","heartbeat",[]]'];
  for (const text of malformed) {
    const socket = await open();
    socket.send(text);
    const { code } = await socket.closed;
    assert.equal(code, 1002, text);
  }
  const binary = await open();
  binary.ws.send(Buffer.from([1, 2, 3]), { binary: true });
  assert.equal((await binary.closed).code, 1002);

  bystander.send([null, '7', 'phoenix', 'heartbeat', {}]);
  assert.equal((await bystander.replyTo('7'))[4].status, 'ok');
  const frames = (await standin.requests()).filter((r) => r.kind === 'realtime');
  assert.deepEqual(frames.at(-1), { kind: 'realtime', topic: 'phoenix', event: 'heartbeat', payload: {} });
  bystander.ws.close();
});
