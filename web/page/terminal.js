// The terminal page: the widget shows the program's 80x25 screen, scaled to
// fill the window, and joins it to the session over a WebSocket: keys go to
// the program as a terminal sends them, the program's output comes back.
'use strict';
(function () {
  const COLUMNS = 80, ROWS = 25;
  // A paste longer than this is not typed into the program (the gateway
  // refuses a message much longer than a form could take).
  const PASTE_LIMIT = 4096;
  const container = document.getElementById('terminal');
  const term = new Terminal({
    cols: COLUMNS, rows: ROWS, scrollback: 0, cursorBlink: true, fontSize: 16,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    macOptionIsMeta: true, altClickMovesCursor: false,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(container);

  // The font size at which 80x25 cells fill the window best.
  function sizeToWindow() {
    const proposed = fit.proposeDimensions();
    if (!proposed || !proposed.cols || !proposed.rows) return;
    const scale = Math.min(proposed.cols / COLUMNS, proposed.rows / ROWS);
    const size = Math.max(8, Math.min(40, Math.floor(term.options.fontSize * scale)));
    if (size !== term.options.fontSize) term.options.fontSize = size;
    if (term.cols !== COLUMNS || term.rows !== ROWS) term.resize(COLUMNS, ROWS);
  }
  sizeToWindow();
  window.addEventListener('resize', sizeToWindow);

  const url = new URL('/session', window.location.href);
  url.protocol = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
  url.searchParams.set('columns', String(term.cols));
  url.searchParams.set('rows', String(term.rows));
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();
  function send(bytes) {
    if (socket.readyState === WebSocket.OPEN) socket.send(bytes);
  }

  socket.addEventListener('message', (event) => {
    if (event.data instanceof ArrayBuffer) term.write(new Uint8Array(event.data));
  });
  socket.addEventListener('close', (event) => {
    document.getElementById('ended-text').textContent =
      'The session has ended: ' + (event.reason || 'the connection to the server was lost') + '.';
    document.getElementById('ended').hidden = false;
    document.body.dataset.ended = event.reason || 'lost';
  });
  term.onData((data) => send(encoder.encode(data)));
  term.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));
  term.onResize(({ cols, rows }) => {
    if (socket.readyState === WebSocket.OPEN) socket.send('resize ' + cols + ' ' + rows);
  });

  container.addEventListener('paste', (event) => {
    const text = event.clipboardData ? event.clipboardData.getData('text') : '';
    if (text.length > PASTE_LIMIT) {
      event.preventDefault();
      event.stopPropagation();
      term.write('\x07');
    }
  }, true);

  // Keys the browser or the desktop would take, from the buttons.
  for (const button of document.querySelectorAll('[data-keys]')) {
    button.addEventListener('click', () => {
      send(encoder.encode(button.dataset.keys));
      term.focus();
    });
  }
  // Full screen with the keyboard locked: every key, those the browser
  // keeps too, goes to the page; holding Esc leaves it.
  document.getElementById('fullscreen').addEventListener('click', async () => {
    try {
      await document.documentElement.requestFullscreen();
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
    } catch (error) {
      // Full screen refused: the page goes on as it is.
    }
    term.focus();
  });
  document.getElementById('again').addEventListener('click', () => window.location.reload());
  window.expcodesTerminal = term;
  term.focus();
})();
