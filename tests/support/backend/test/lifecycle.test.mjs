// The stand-in ends with the process that started it, however that process ends.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { test } from 'node:test';
import { eventually, standinDir } from './standin.mjs';

// Processes whose command line names `dir` (the cluster's postgres processes, the server).
function processesUsing(dir) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(dir)) found.push(pid);
    } catch {
      // The process ended while being read.
    }
  }
  return found;
}

async function refused(url) {
  try {
    await fetch(url);
    return false;
  } catch {
    return true;
  }
}

// A stand-in test process: starts the stand-in with its standard input on a pipe, as
// BackendFixture does, passes the JSON line on, and then waits until it is killed.
const HOLDER = `
  const { spawn } = require('node:child_process');
  const child = spawn(process.argv[1], [], { stdio: ['pipe', 'pipe', 'inherit'] });
  child.stdout.pipe(process.stdout);
  setInterval(() => {}, 1000);
`;

for (const [name, end] of [
  ['killed with SIGKILL', (holder) => holder.kill('SIGKILL')],
  ['ended with SIGTERM', (holder) => holder.kill('SIGTERM')],
]) {
  test(`a test process ${name} leaves no cluster process and no temporary folder`, async () => {
    const holder = spawn(process.execPath, ['-e', HOLDER, join(standinDir, 'start-backend')], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const [line] = await once(createInterface({ input: holder.stdout }), 'line');
    const info = JSON.parse(line);
    assert.ok(existsSync(info.workDir));
    assert.notDeepEqual(processesUsing(info.workDir), []);
    const res = await fetch(`${info.url}/rest/v1/tasks`, { headers: { apikey: info.anonKey } });
    assert.equal(res.status, 200);

    const exited = once(holder, 'exit');
    end(holder);
    await exited;
    await eventually(() => !existsSync(info.workDir) && processesUsing(info.workDir).length === 0,
      'the cluster and its folder to go');
    assert.ok(await refused(info.url));
  });
}
