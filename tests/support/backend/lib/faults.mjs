// Faults that tests inject: for requests matching a method and a path pattern, from the nth
// matching call on, for `times` calls (0: every call from then on), answer with a status and a
// body, wait first, or drop the connection without an answer.
import { HttpError } from './replies.mjs';

export class Faults {
  constructor() {
    this.rules = [];
    this.nextId = 1;
  }

  clear() {
    this.rules = [];
  }

  add(given) {
    if (!given || typeof given !== 'object') throw new HttpError(400, { message: 'a fault needs an object' });
    const pattern = typeof given.path === 'string' ? given.path : '.*';
    let regex;
    try {
      regex = new RegExp(`^(?:${pattern})$`);
    } catch (error) {
      throw new HttpError(400, { message: `bad path pattern: ${error.message}` });
    }
    const rule = {
      id: this.nextId++,
      method: typeof given.method === 'string' ? given.method.toUpperCase() : null,
      regex,
      nth: Number.isInteger(given.nth) && given.nth > 0 ? given.nth : 1,
      times: Number.isInteger(given.times) && given.times >= 0 ? given.times : 1,
      status: Number.isInteger(given.status) ? given.status : null,
      body: given.body ?? null,
      delayMs: Number.isInteger(given.delay_ms) && given.delay_ms > 0 ? given.delay_ms : 0,
      drop: given.drop === true,
      seen: 0,
      applied: 0,
    };
    if (rule.status === null && !rule.drop && rule.delayMs === 0) {
      throw new HttpError(400, { message: 'a fault needs status, delay_ms or drop' });
    }
    this.rules.push(rule);
    return rule.id;
  }

  // The rule that applies to this call, counting the call against every matching rule.
  take(method, path) {
    let chosen = null;
    for (const rule of this.rules) {
      if (rule.method && rule.method !== method) continue;
      if (!rule.regex.test(path)) continue;
      rule.seen += 1;
      if (chosen || rule.seen < rule.nth) continue;
      if (rule.times !== 0 && rule.applied >= rule.times) continue;
      rule.applied += 1;
      chosen = rule;
    }
    return chosen;
  }
}
