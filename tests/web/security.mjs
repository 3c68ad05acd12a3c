// The gateway under the misuse a server on a network meets, through
// WebSocket and HTTP clients of the test's own.
//
//   node security.mjs URL LOG USER_A USER_B FIRST_FAILURE_DELAY_MS MAX_FRAME_BYTES
//
// Both users' passwords are "pw-" and their names.  LOG is the gateway's
// log, where each session's process id is read.  Each check prints its
// name; the first that fails ends the run with status 1.
import fs from 'node:fs';
import net from 'node:net';
import tls from 'node:tls';
import { execFileSync } from 'node:child_process';
import { login, logout, Session, fail, withTimeout } from './gateway_client.mjs';

const [base, logPath, userA, userB, delayText, frameText] = process.argv.slice(2);
const firstDelay = Number(delayText);
const maxFrame = Number(frameText);
const FORM = 'Imprimir la taula?';

async function check(name, body) {
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (error) {
    fail(`${name}: ${error.stack || error}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

async function refusedStatus(session) {
  try {
    await session.open();
  } catch (error) {
    return error.status;
  }
  session.close();
  return 101;
}

async function loggedIn(user) {
  const result = await login(base, user, `pw-${user}`);
  expect(result.status === 303 && result.cookie, `${user} could not log in: ${result.status}`);
  return result.cookie;
}

async function formSession(cookie) {
  const session = new Session(base, cookie);
  await session.open();
  await session.waitFor(FORM);
  return session;
}

// The process id of the user's newest session, from the gateway's log.
function newestPid(user) {
  const lines = fs.readFileSync(logPath, 'utf8').split('\n').filter((l) => l.includes(` of ${user} (pid `) && l.endsWith(' started'));
  return Number(lines[lines.length - 1].match(/pid (\d+)/)[1]);
}

function processUser(pid) {
  return execFileSync('ps', ['-o', 'user=', '-p', String(pid)]).toString().trim();
}

// Whether a line of the log holds every text given.
function logHas(...texts) {
  return fs.readFileSync(logPath, 'utf8').split('\n').some((line) => texts.every((t) => line.includes(t)));
}

async function waitLog(...texts) {
  const deadline = Date.now() + 10000;
  while (!logHas(...texts)) {
    expect(Date.now() < deadline, `the log lacks a line with "${texts.join('", "')}"`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

await check('a wrong password is refused, slowed and slowed more when repeated', async () => {
  const first = await login(base, userA, 'wrong');
  expect(first.status === 401 && !first.cookie, `status ${first.status}`);
  expect(first.ms >= firstDelay, `answered in ${first.ms} ms`);
  const second = await login(base, userA, 'wrong again');
  expect(second.ms >= 2 * firstDelay, `second failure answered in ${second.ms} ms`);
  const unknown = await login(base, 'nobody-here', 'x');
  expect(unknown.status === 401 && !unknown.cookie, 'an unknown user');
  const forged = await login(base, 'anna\nlogin of root', 'x');
  expect(forged.status === 401, 'a user name with a line feed');
});

await check('without a login cookie there is no session', async () => {
  const page = await (await fetch(base)).text();
  expect(page.includes('name="password"'), 'the page is not the login page');
  expect(await refusedStatus(new Session(base, '')) === 401, 'no cookie');
  expect(await refusedStatus(new Session(base, `expcodes_session=${'0'.repeat(64)}`)) === 401, 'a made-up token');
});

const cookieA = await loggedIn(userA);

await check('a foreign Origin is refused for the WebSocket and the login', async () => {
  const foreign = new Session(base, cookieA, { origin: 'https://evil.example' });
  expect(await refusedStatus(foreign) === 403, 'a foreign Origin on the WebSocket');
  expect(await refusedStatus(new Session(base, cookieA, { origin: 'null' })) === 403, 'Origin null');
  const noOrigin = new Session(base, cookieA, { origin: '' });
  noOrigin.origin = undefined;
  expect(await refusedStatus(noOrigin) === 403, 'no Origin');
  const loginFromElsewhere = await login(base, userA, `pw-${userA}`, { origin: 'https://evil.example' });
  expect(loginFromElsewhere.status === 403 && !loginFromElsewhere.cookie, 'a login posted from another site');
});

await check('each operator\'s session runs as that operator, in a work directory of its own', async () => {
  const cookieB = await loggedIn(userB);
  const sessionA = await formSession(cookieA);
  const sessionB = await formSession(cookieB);
  const pidA = newestPid(userA), pidB = newestPid(userB);
  expect(processUser(pidA) === userA, `A's program runs as ${processUser(pidA)}`);
  expect(processUser(pidB) === userB, `B's program runs as ${processUser(pidB)}`);
  const envB = fs.readFileSync(`/proc/${pidB}/environ`, 'utf8').split('\0');
  const workB = envB.find((e) => e.startsWith('ZEKTMP=')).slice(7);
  const workA = fs.readFileSync(`/proc/${pidA}/environ`, 'utf8').split('\0').find((e) => e.startsWith('ZEKTMP=')).slice(7);
  expect(workA !== workB, 'one work directory for both');
  const stat = fs.statSync(workA);
  expect((stat.mode & 0o777) === 0o700, `A's work directory has mode ${(stat.mode & 0o777).toString(8)}`);
  let readable = true;
  try {
    execFileSync('setpriv', ['--reuid', userB, '--regid', userB, '--init-groups', 'ls', workA], { stdio: 'ignore' });
  } catch {
    readable = false;
  }
  expect(!readable, 'B can list A\'s work directory');
  // B logging out ends B's session, not A's.
  await logout(base, cookieB);
  const endB = await withTimeout(sessionB.closed, 10000, 'B\'s session after logout');
  expect(/exit status 129/.test(endB.reason), `B's session ended: ${endB.reason}`);
  expect(await refusedStatus(new Session(base, cookieB)) === 401, 'B\'s cookie still opens sessions after logout');
  sessionA.send('N');
  await sessionA.waitFor('No');
  sessionA.send('\r');
  const endA = await withTimeout(sessionA.closed, 10000, 'A\'s session');
  expect(endA.reason === 'ended with exit status 0', `A's session ended: ${endA.reason}`);
});

await check('a message over the frame limit closes the session, whose program ends', async () => {
  const session = await formSession(cookieA);
  const pid = newestPid(userA);
  session.send('x'.repeat(maxFrame + 1));
  const end = await withTimeout(session.closed, 10000, 'the oversized message');
  expect(end.code === 1009, `closed with ${end.code} ${end.reason}`);
  await waitLog(`(pid ${pid})`, 'a message over');
  await waitLog(`(pid ${pid})`, 'ended with exit status 129 (a message too big)');
  const deadline = Date.now() + 10000;
  while (fs.existsSync(`/proc/${pid}`)) {
    expect(Date.now() < deadline, 'the program still runs');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
});

await check('an oversized request header is refused', async () => {
  const response = await fetch(base, { headers: { 'X-Filler': 'y'.repeat(20000) } }).catch((e) => e);
  expect(response.status === 431, `status ${response.status || response}`);
});

await check('a closed tab ends its program in order: SIGHUP, work files removed', async () => {
  const session = await formSession(cookieA);
  const pid = newestPid(userA);
  const workDir = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').find((e) => e.startsWith('ZEKTMP=')).slice(7);
  expect(fs.existsSync(`${workDir}EXPCODES.LCK`), 'the session holds no lock in its work directory');
  session.ws.terminate();  // the connection lost, without a close frame
  await waitLog(`(pid ${pid})`, 'ended with exit status 129 (the page went away)');
  expect(!fs.existsSync(`${workDir}EXPCODES.LCK`), 'the work directory\'s lock file was left');
});

await check('a session whose program is killed is told, and the next one works', async () => {
  const session = await formSession(cookieA);
  process.kill(newestPid(userA), 'SIGKILL');
  const end = await withTimeout(session.closed, 10000, 'the killed program');
  expect(end.reason === 'ended by signal 9', `ended: ${end.reason}`);
  const next = await formSession(cookieA);
  next.send('N\r');
  const nextEnd = await withTimeout(next.closed, 10000, 'the next session');
  expect(nextEnd.reason === 'ended with exit status 0', `the next session ended: ${nextEnd.reason}`);
});

await check('200 idle connections held open while an operator works and prints', async () => {
  const { hostname, port } = new URL(base);
  const idle = [];
  for (let i = 0; i < 200; ++i) {
    const socket = i % 2 === 0
      ? tls.connect({ host: hostname, port: Number(port), rejectUnauthorized: false })
      : net.connect({ host: hostname, port: Number(port) });
    socket.on('error', () => {});
    idle.push(socket);
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  const started = Date.now();
  const cookie = await loggedIn(userA);
  const session = await formSession(cookie);
  await session.printListing();
  const end = await withTimeout(session.closed, 30000, 'the printing session');
  expect(end.reason === 'ended with exit status 0', `ended: ${end.reason}`);
  const open = idle.filter((s) => !s.destroyed && s.readyState === 'open').length;
  for (const socket of idle) socket.destroy();
  console.log(`  (a login, the form and the listing in ${Date.now() - started} ms beside ${open} idle connections)`);
  expect(open >= 190, `only ${open} of the idle connections stayed open`);
});

process.exit(0);
