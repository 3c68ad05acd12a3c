// The gateway's session limits, on a gateway configured with one session
// per operator, two in all and a short idle time.
//
//   node limits.mjs URL USER_A USER_B USER_C IDLE_SECONDS
import { login, Session, fail, withTimeout } from './gateway_client.mjs';

const [base, userA, userB, userC, idleText] = process.argv.slice(2);

async function open(user) {
  const { cookie } = await login(base, user, `pw-${user}`);
  const session = new Session(base, cookie);
  await session.open();
  return session;
}

try {
  const idleMs = Number(idleText) * 1000;
  // Keys keep a session alive; a session left alone ends after the idle time.
  const a = await open(userA);
  const keepA = setInterval(() => a.send('\x1b[C'), idleMs / 4);
  await a.waitFor('Imprimir la taula?');
  const secondOfA = await open(userA);
  const refusedA = await withTimeout(secondOfA.closed, 5000, 'a second session of one operator');
  if (refusedA.code !== 1013 || !/too many sessions of this operator/.test(refusedA.reason))
    fail(`a second session of one operator: ${refusedA.code} ${refusedA.reason}`);
  const b = await open(userB);
  const keepB = setInterval(() => b.send('\x1b[C'), idleMs / 4);
  await b.waitFor('Imprimir la taula?');
  const c = await open(userC);
  const refusedC = await withTimeout(c.closed, 5000, 'a session over the total');
  if (refusedC.code !== 1013 || !/as many sessions as it may/.test(refusedC.reason))
    fail(`a session over the total: ${refusedC.code} ${refusedC.reason}`);
  console.log('ok: one session per operator, two in all');
  clearInterval(keepA);
  const leftAlone = Date.now();
  const end = await withTimeout(a.closed, idleMs + 10000, 'the idle session');
  const lasted = Date.now() - leftAlone;
  // The last key went at most a quarter of the idle time before it was left alone.
  if (!/idle/.test(end.reason) || lasted < idleMs * 0.7)
    fail(`the idle session ended after ${lasted} ms: ${end.reason}`);
  await new Promise((resolve) => setTimeout(resolve, idleMs));
  clearInterval(keepB);
  if (b.ws.readyState !== 1) fail('the session with keys ended too');
  console.log('ok: the idle session ended, the busy one goes on');
  b.close();
  await withTimeout(b.closed, 10000, 'the last session');
  process.exit(0);
} catch (error) {
  fail(error.stack || String(error));
}
