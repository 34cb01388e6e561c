// A realtime socket that sends nothing for the idle time given at start is closed.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { test } from 'node:test';
import { WebSocket } from 'ws';
import { useStandin } from './standin.mjs';

const standin = useStandin(['--realtime-idle-seconds', '1']);

test('a silent socket is closed after the idle time; a talking one stays', async () => {
  const url = `${standin.url.replace('http:', 'ws:')}/realtime/v1/websocket?apikey=${standin.anonKey}&vsn=2.0.0`;
  const silent = new WebSocket(url);
  const talking = new WebSocket(url);
  await Promise.all([once(silent, 'open'), once(talking, 'open')]);
  let talkingClosed = false;
  talking.on('close', () => {
    talkingClosed = true;
  });
  let ref = 0;
  const keepTalking = setInterval(() => talking.send(JSON.stringify([null, String(++ref), 'phoenix', 'heartbeat', {}])), 200);
  const [code, reason] = await once(silent, 'close');
  clearInterval(keepTalking);
  assert.equal(code, 1000);
  assert.match(reason.toString(), /no frame for 1 s/);
  assert.equal(talkingClosed, false);
  talking.close();
});
