// The gateway in a real headless Chromium, driven through its DevTools
// protocol: an operator logs in on the page and works in the terminal
// widget as at a terminal.
//
//   node browser.mjs form URL USER PASSWORD SCREENSHOT
//     sees the form, checks the session cookie's flags, opens and closes the
//     calculator (Alt+X) and the calendar (Alt+C), keeps a screenshot, and
//     answers the print question with S, then takes away the word on where
//     the listing went: the session ends with status 0.
//   node browser.mjs keys URL USER PASSWORD
//     on a gateway that serves keycodes: every key of the key table, with
//     its modifiers, as keycodes names it; Esc twice ends it with status 0.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// A failed check: thrown, so that the browser is closed however the test ends.
function fail(message) {
  throw new Error(message);
}

const [mode, base, user, password, screenshot] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'expcodes-chromium-'));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  acceptInsecureCerts: true,  // the test's own self-signed certificate
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--disable-dev-shm-usage', '--window-size=1024,720'],
});

// The widget's rows as text.
async function screen(page) {
  return page.evaluate(() => {
    const term = window.expcodesTerminal;
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y < term.rows; ++y) rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).trimEnd());
    return rows;
  });
}

async function waitFor(page, text, ms = 15000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const rows = await screen(page);
    if (rows.some((row) => row.includes(text))) return rows;
    if (Date.now() > deadline) fail(`"${text}" did not appear:\n${rows.join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function waitGone(page, text, ms = 15000) {
  const deadline = Date.now() + ms;
  while ((await screen(page)).some((row) => row.includes(text))) {
    if (Date.now() > deadline) fail(`"${text}" is still shown`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The session's end as the page shows it.
async function ended(page, ms = 15000) {
  await page.waitForFunction(() => document.body.dataset.ended, { timeout: ms });
  return page.evaluate(() => document.body.dataset.ended);
}

async function chord(page, modifiers, key) {
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
}

async function logIn(page) {
  await page.goto(base, { waitUntil: 'load' });
  await page.type('#user', user);
  await page.type('#password', password);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#login')]);
  await page.waitForFunction(() => window.expcodesTerminal !== undefined);
  await page.click('#terminal');
}

async function checkCookie(page) {
  const cookie = (await page.cookies()).find((c) => c.name === 'expcodes_session');
  if (!cookie) fail('no session cookie');
  if (!cookie.httpOnly || !cookie.secure || cookie.sameSite !== 'Strict')
    fail(`session cookie flags: ${JSON.stringify(cookie)}`);
  if (await page.evaluate(() => document.cookie.includes('expcodes_session')))
    fail('the page\'s scripts can read the session cookie');
}

async function formSession(page) {
  await logIn(page);
  await waitFor(page, 'Imprimir la taula?');
  await checkCookie(page);
  await chord(page, ['Alt'], 'KeyX');
  await waitFor(page, '└────────────────────────┘');
  await page.keyboard.press('Escape');
  await waitGone(page, '└────────────────────────┘');
  await chord(page, ['Alt'], 'KeyC');
  await waitFor(page, 'DESEMBRE');
  await page.keyboard.press('Escape');
  await waitGone(page, 'DESEMBRE');
  await new Promise((resolve) => setTimeout(resolve, 300));  // the last repaint shown
  await page.screenshot({ path: screenshot });
  await page.keyboard.press('KeyS');
  await page.keyboard.press('Enter');
  await waitFor(page, 'EL LLISTAT', 30000);  // where the listing went, until a key
  await page.keyboard.press('Enter');
  const end = await ended(page, 30000);
  if (end !== 'ended with exit status 0') fail(`the print session ended: ${end}`);
}

// One line of keycodes' list: code, name, modifiers.
function line(code, name, mods) {
  return `0x${code.toString(16).toUpperCase().padStart(4, '0')}`.padEnd(8) + name.padEnd(29) + ' ' + mods;
}

function keyTable() {
  const batches = [];
  const groups = [[[], 0x3B, 'F', 'none'], [['Shift'], 0x54, 'Shift+F', 'Shift'],
                  [['Control'], 0x5E, 'Ctrl+F', 'LeftCtrl'], [['Alt'], 0x68, 'Alt+F', 'LeftAlt']];
  for (const [mods, first, name, modText] of groups) {
    const batch = [];
    for (let n = 1; n <= 10; ++n) batch.push([mods, `F${n}`, line((first + n - 1) << 8, `${name}${n}`, modText)]);
    batches.push(batch);
  }
  batches.push([
    [['Alt'], 'KeyX', line(0x2D00, 'Alt+X', 'LeftAlt')], [['Alt'], 'KeyC', line(0x2E00, 'Alt+C', 'LeftAlt')],
    [['Alt'], 'KeyF', line(0x2100, 'Alt+F', 'LeftAlt')],
    [['Alt'], 'KeyE', '0x00D5  € (also Alt+E)' + ' '.repeat(15) + ' LeftAlt'],
    [['Control'], 'ArrowLeft', line(0x7300, 'Ctrl+Left', 'LeftCtrl')],
    [['Control'], 'ArrowRight', line(0x7400, 'Ctrl+Right', 'LeftCtrl')],
    [['Control'], 'Home', line(0x7700, 'Ctrl+Home', 'LeftCtrl')],
  ]);
  batches.push([
    [[], 'Home', line(0x4700, 'Home', 'none')], [[], 'End', line(0x4F00, 'End', 'none')],
    [[], 'PageUp', line(0x4900, 'PgUp', 'none')], [[], 'PageDown', line(0x5100, 'PgDn', 'none')],
    [[], 'Insert', line(0x5200, 'Insert', 'none')], [[], 'Delete', line(0x5300, 'Delete', 'none')],
    [[], 'ArrowUp', line(0x4800, 'Up', 'none')], [[], 'ArrowDown', line(0x5000, 'Down', 'none')],
    [[], 'ArrowLeft', line(0x4B00, 'Left', 'none')], [[], 'ArrowRight', line(0x4D00, 'Right', 'none')],
    [[], 'Backspace', line(0x0008, 'Backspace', 'none')], [[], 'Tab', line(0x0009, 'Tab', 'none')],
    [['Shift'], 'Tab', line(0x0F00, 'Shift+Tab', 'Shift')], [[], 'Enter', line(0x000D, 'Enter', 'none')],
  ]);
  batches.push([
    [['Control'], 'KeyB', line(0x0002, 'Ctrl+B', 'none')], [['Control'], 'KeyC', line(0x0003, 'Ctrl+C', 'none')],
    [['Control'], 'KeyV', line(0x0016, 'Ctrl+V', 'none')], [['Control'], 'KeyY', line(0x0019, 'Ctrl+Y', 'none')],
  ]);
  return batches;
}

async function keysSession(page) {
  await logIn(page);
  await waitFor(page, 'Esc twice ends');
  const failures = [];
  for (const batch of keyTable()) {
    for (const [mods, key] of batch) await chord(page, mods, key);
    await waitFor(page, batch[batch.length - 1][2]).catch(() => {});
    const rows = (await screen(page)).slice(4).filter((row) => row.trim() !== '');
    const shown = rows.slice(-batch.length);
    batch.forEach(([mods, key, want], i) => {
      if (shown[i] !== want) failures.push(`${[...mods, key].join('+')}: expected "${want}", shown "${shown[i]}"`);
    });
  }
  if (failures.length) fail(`keys as keycodes read them:\n${failures.join('\n')}`);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  const end = await ended(page);
  if (end !== 'ended with exit status 0') fail(`keycodes ended: ${end}`);
}

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 680 });
  if (mode === 'form') await formSession(page);
  else if (mode === 'keys') await keysSession(page);
  else fail(`unknown mode ${mode}`);
  console.log(`browser ${mode}: PASS`);
} catch (error) {
  console.error(`FAIL: ${error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
