// A client of the gateway as the page is one, for the tests and the
// benchmark: the login through the form, and sessions over the WebSocket
// whose output goes into a headless terminal of 80x25, so that a check
// reads the program's screen as the operator would see it.
import WebSocket from 'ws';
import headless from '@xterm/headless';

const { Terminal } = headless;

// Logs in; resolves to { status, cookie, ms, body }.  origin is the
// Origin header sent (the gateway's own unless given).
export async function login(base, user, password, { origin = new URL(base).origin } = {}) {
  const started = Date.now();
  const response = await fetch(new URL('/login', base), {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: origin },
    body: new URLSearchParams({ user, password }).toString(),
  });
  const body = await response.text();
  const setCookie = response.headers.getSetCookie ? response.headers.getSetCookie() : [];
  const cookie = setCookie.map((c) => c.split(';')[0]).find((c) => c.startsWith('expcodes_session=')) || '';
  return { status: response.status, cookie, ms: Date.now() - started, body, setCookie };
}

export async function logout(base, cookie) {
  const response = await fetch(new URL('/logout', base), {
    method: 'POST', redirect: 'manual', headers: { Origin: new URL(base).origin, Cookie: cookie },
  });
  return response.status;
}

// One session: open() resolves when the WebSocket is open, or rejects with
// the handshake's HTTP status (err.status).
export class Session {
  constructor(base, cookie, { origin = new URL(base).origin, extraHeaders = {} } = {}) {
    this.url = new URL('/session?columns=80&rows=25', base);
    this.url.protocol = this.url.protocol === 'https:' ? 'wss:' : 'ws:';
    this.headers = { ...extraHeaders };
    if (cookie) this.headers.Cookie = cookie;
    this.origin = origin;
    this.term = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
    this.bytes = 0;
    this.closed = new Promise((resolve) => { this.onClosed = resolve; });
  }

  open() {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(this.url, { headers: this.headers, origin: this.origin });
      this.ws.on('unexpected-response', (request, response) => {
        const error = new Error(`handshake refused: ${response.statusCode}`);
        error.status = response.statusCode;
        reject(error);
        this.onClosed({ code: 0, reason: `http ${response.statusCode}` });
      });
      this.ws.on('open', () => resolve(this));
      this.ws.on('error', (error) => reject(error));
      this.ws.on('message', (data) => {
        this.bytes += data.length;
        this.term.write(data);
      });
      this.ws.on('close', (code, reason) => this.onClosed({ code, reason: reason.toString() }));
    });
  }

  // The screen's rows as text, trailing blanks removed.
  screen() {
    const buffer = this.term.buffer.active;
    const rows = [];
    for (let y = 0; y < this.term.rows; ++y) rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).trimEnd());
    return rows;
  }

  async waitFor(text, ms = 10000) {
    const deadline = Date.now() + ms;
    for (;;) {
      await new Promise((resolve) => this.term.write('', resolve));
      if (this.screen().some((row) => row.includes(text))) return;
      if (Date.now() > deadline) throw new Error(`"${text}" did not appear:\n${this.screen().join('\n')}`);
      await new Promise((resolve) => setTimeout(resolve, 30));
    }
  }

  send(text) { this.ws.send(Buffer.from(text, 'utf8')); }

  // Answers the form's print question with S, waits for the word on where
  // the listing went and takes it away with Enter.
  async printListing(ms = 60000) {
    this.send('S\r');
    await this.waitFor('EL LLISTAT', ms);
    this.send('\r');
  }

  close() { this.ws.close(); return this.closed; }
}

// Fails the test with the message.
export function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

export async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); });
  try { return await Promise.race([promise, timeout]); } finally { clearTimeout(timer); }
}
