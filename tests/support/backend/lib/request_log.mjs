// What clients sent, for tests to compare: secrets never enter it. Bearer tokens become
// "<jwt sub=…>", the publishable key "<anon key>", refresh tokens "<refresh token>".
import { peekSubject } from './jwt.mjs';

const LIMIT = 5000;

export class RequestLog {
  constructor(anonKey) {
    this.anonKey = anonKey;
    this.entries = [];
  }

  clear() {
    this.entries = [];
  }

  push(entry) {
    if (this.entries.length >= LIMIT) this.entries.shift();
    this.entries.push(entry);
  }

  addHttp(req, url, bodyText) {
    const headers = {};
    for (const [name, value] of Object.entries(req.headers)) headers[name.toLowerCase()] = this.reduceText(String(value));
    this.push({
      kind: 'http',
      method: req.method,
      path: url.pathname,
      query: [...url.searchParams].map(([name, value]) => [name, this.reduceText(value)]),
      headers,
      body: this.reduceBody(bodyText),
    });
  }

  addFrame(topic, event, payload) {
    this.push({ kind: 'realtime', topic, event, payload: this.reduceValue(payload) });
  }

  reduceToken(token) {
    if (token === this.anonKey) return '<anon key>';
    const sub = peekSubject(token);
    return sub ? `<jwt sub=${sub}>` : '<token>';
  }

  // Tokens inside a header value or query value.
  reduceText(text) {
    if (text === this.anonKey) return '<anon key>';
    const bearer = /^(bearer\s+)(.+)$/i.exec(text);
    if (bearer) return bearer[1] + this.reduceToken(bearer[2].trim());
    if (/^eyJ[\w-]*\.[\w-]+\.[\w-]+$/.test(text)) return this.reduceToken(text);
    return text;
  }

  reduceBody(text) {
    if (!text) return null;
    try {
      return this.reduceValue(JSON.parse(text));
    } catch {
      return this.reduceText(text);
    }
  }

  reduceValue(value, key = '') {
    if (Array.isArray(value)) return value.map((item) => this.reduceValue(item));
    if (value && typeof value === 'object') {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, this.reduceValue(v, k)]));
    }
    if (typeof value !== 'string') return value;
    if (key === 'refresh_token') return '<refresh token>';
    if (key === 'access_token' || key === 'apikey') return this.reduceToken(value);
    return this.reduceText(value);
  }
}
