// Sessions of the gateway that print the listing, through WebSocket
// clients: each logs in, opens a session, waits for the form, answers the
// print question with S and waits for the session's end.
//
//   node sessions_load.mjs URL SESSIONS USER...
//
// The sessions are spread over the users in turn and all start at once;
// none prints before every one has its form on the screen, so that all are
// open together (each operator's sessions in work directories of their own)
// and every listing is printed while the others are.
// Prints each session's time from its login to its end, in milliseconds,
// as "session USER N MS", and fails when one does not end with status 0.
import { login, Session, fail, withTimeout } from './gateway_client.mjs';

const [base, countText, ...users] = process.argv.slice(2);
const count = Number(countText);

// Resolves once every session has shown its form.
let formsShown = 0;
let allShown;
const everyFormShown = new Promise((resolve) => { allShown = resolve; });
function formShown() {
  if (++formsShown === count) allShown();
  return everyFormShown;
}

async function printOnce(user, index) {
  const started = Date.now();
  // Logins from one address are taken a few at a time: the others are told
  // to try again, and do.
  let answer = await login(base, user, `pw-${user}`);
  while (answer.status === 429) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    answer = await login(base, user, `pw-${user}`);
  }
  const { cookie } = answer;
  const session = new Session(base, cookie);
  await session.open();
  await session.waitFor('Imprimir la taula?', 60000);
  await withTimeout(formShown(), 300000, `the forms of all ${count} sessions`);
  await session.printListing(120000);
  const end = await withTimeout(session.closed, 120000, `session ${index} of ${user}`);
  if (end.reason !== 'ended with exit status 0') fail(`session ${index} of ${user}: ${end.reason}`);
  return Date.now() - started;
}

try {
  const runs = [];
  for (let i = 0; i < count; ++i) runs.push(printOnce(users[i % users.length], i));
  const times = await Promise.all(runs);
  times.forEach((ms, i) => console.log(`session ${users[i % users.length]} ${i} ${ms}`));
} catch (error) {
  fail(error.stack || String(error));
}
