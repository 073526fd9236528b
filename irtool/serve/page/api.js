// The one way the page talks to the server: every call carries the session's
// token, and every refusal comes back as an ApiError in the command line's words.

import { commandLine } from './command_line.js';

export { commandLine };

const TOKEN_KEY = 'ambrix-ir-token';

const TOKEN_IN_FRAGMENT = /(?:^#|&)token=([0-9a-fA-F]+)/;

function takeToken() {
  const match = TOKEN_IN_FRAGMENT.exec(location.hash);
  if (match) {
    sessionStorage.setItem(TOKEN_KEY, match[1]);
    // The token stays out of the address bar, the history and any screenshot.
    history.replaceState(null, '', location.pathname + location.search);
    return match[1];
  }
  return sessionStorage.getItem(TOKEN_KEY) || '';
}

const token = takeToken();

// A restarted server's address pasted over this page's, on the same port,
// changes only the fragment: the page starts again, with the new token.
window.addEventListener('hashchange', () => {
  const match = TOKEN_IN_FRAGMENT.exec(location.hash);
  if (!match || match[1] === token) return;
  sessionStorage.setItem(TOKEN_KEY, match[1]);
  history.replaceState(null, '', location.pathname + location.search);
  location.reload();
});

// The server as the page last found it: 'up'; 'down', not answering; or
// 'lost', refusing this page's token (none was given, or the server was
// restarted and made another). Polls wait while it is not up, so a server
// that went away is asked by one probe, less and less often, and not by
// every poll of every view.
let connection = token === '' ? 'lost' : 'up';
const connectionListeners = new Set();
const upWaiters = [];
const PROBE_FIRST_MS = 1000;
const PROBE_LONGEST_MS = 8000;

function setConnection(state) {
  if (state === connection) return;
  connection = state;
  for (const listener of connectionListeners) listener(state, { hasToken: token !== '' });
  if (state === 'up') for (const resolve of upWaiters.splice(0)) resolve();
  if (state === 'down') probe(PROBE_FIRST_MS);
}

function probe(delay) {
  setTimeout(async () => {
    if (connection !== 'down') return;
    try {
      await call('GET', '/api/session');
    } catch (_) {
      if (connection === 'down') probe(Math.min(delay * 2, PROBE_LONGEST_MS));
    }
  }, delay);
}

export class ApiError extends Error {
  // `connection`: the server did not answer, or refused the page's token;
  // the page's banner says that once, so a view need not say it again.
  constructor(message, exitStatus, httpStatus, connection = false) {
    super(message);
    this.exitStatus = exitStatus;
    this.httpStatus = httpStatus;
    this.connection = connection;
  }
}

function unanswered(e) {
  setConnection('down');
  return new ApiError(`the server does not answer (${e.message}); is ambrix-ir serve still running?`, null, 0, true);
}

// The answer's body, read as `how` ('json', 'arrayBuffer'); one cut off
// (the server ended while it answered) is a server that went away.
async function bodyOf(response, how) {
  try {
    return await response[how]();
  } catch (e) {
    throw unanswered(e);
  }
}

async function call(method, path, body) {
  const headers = { 'X-Ambrix-Token': token };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  let response;
  try {
    response = await fetch(path, {
      method, headers, body: body === undefined ? undefined : JSON.stringify(body),
      cache: 'no-store',
    });
  } catch (e) {
    throw unanswered(e);
  }
  if (response.ok) {
    setConnection('up');
    return response;
  }
  let message = `${method} ${path}: HTTP ${response.status}`;
  let exitStatus = null;
  try {
    const answer = await response.json();
    if (answer.error) message = answer.error;
    if (answer.exitStatus !== undefined) exitStatus = answer.exitStatus;
  } catch (_) { /* not JSON: the status line says enough */ }
  const tokenRefused = response.status === 403 && /X-Ambrix-Token/.test(message);
  setConnection(tokenRefused ? 'lost' : 'up');
  throw new ApiError(message, exitStatus, response.status, tokenRefused);
}

const runListeners = new Set();

function bytesToBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

export const api = {
  hasToken: token !== '',

  // 'up', 'down' or 'lost'; the listener hears (state, {hasToken}) on each change.
  get connection() {
    return connection;
  },
  onConnection(listener) {
    connectionListeners.add(listener);
  },
  // Resolves once the server answers this page again: a poll waits here.
  whenUp() {
    return connection === 'up' ? Promise.resolve() : new Promise((resolve) => upWaiters.push(resolve));
  },

  async get(path) {
    return bodyOf(await call('GET', path), 'json');
  },
  async post(path, body) {
    return bodyOf(await call('POST', path, body), 'json');
  },
  async put(path, body) {
    return bodyOf(await call('PUT', path, body), 'json');
  },
  async bytes(path) {
    return new Uint8Array(await bodyOf(await call('GET', path), 'arrayBuffer'));
  },

  // One command, as at a terminal. Resolves with the run's answer whatever
  // its exit status; only a refused request throws.
  async run(args) {
    const started = performance.now();
    let result;
    try {
      result = await this.post('/api/run', { args });
    } catch (e) {
      for (const listener of runListeners) listener({ args, error: e, ms: performance.now() - started });
      throw e;
    }
    for (const listener of runListeners) listener({ args, result, ms: performance.now() - started });
    return result;
  },
  onRun(listener) {
    runListeners.add(listener);
  },

  // A session file under `name`, put in place of the one there before, at
  // once: a call that reads it meanwhile gets the old bytes or the new.
  async putFile(name, content) {
    const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
    const info = await this.post('/api/files', { name, base64: bytesToBase64(bytes), replace: true });
    return info.name;
  },
  // A new session file; a taken name gets a suffix, so use the one returned.
  async upload(name, bytes) {
    const info = await this.post('/api/files', { name, base64: bytesToBase64(bytes) });
    return info.name;
  },
  // A file the engineer picked in the browser, as a new session file.
  async uploadFile(file) {
    return this.upload(file.name, new Uint8Array(await file.arrayBuffer()));
  },
  async fileBytes(name) {
    return this.bytes(`/api/files/${encodeURIComponent(name)}`);
  },
  async files() {
    return (await this.get('/api/session')).files;
  },
};

// A run's failure, as the engineer would see it at a terminal: its standard
// error, else what the server said.
export function runFailure(result) {
  const text = (result.stderr || '').trim();
  return text || `exit status ${result.exitStatus}`;
}

// What each line of a run's standard error is: 'info' (what was read, the
// base), 'warning' (the run went on, but said something to heed) or
// 'error'. The tool leads every line with its own and the command's name
// and says no severity, so the forms of its messages tell: a line that
// is none of the forms below is an error when the run failed, else a
// warning.
const INFO_FORMS = [
  /^base /, /^read the block of /, /^the block of /, /^\S+#\d+: /,
  /: (255 raw bytes|plain hex|xxd output|hexdump -C output|ambrix-ir hex|tuning file)(, version \d+)?$/,
];
const WARNING_FORMS = [
  /members not given, they keep the bytes of /, /entries are not written$/, /\(--truncate: written so\)$/,
  /keeps the set applied last/, /^nothing applied yet/,
];

export function stderrLines(result) {
  return (result.stderr || '').split('\n').filter((line) => line.trim()).map((line) => {
    const text = line.replace(/^ambrix-ir [a-z]+( [a-z]+)?: /, '');
    let kind = result.exitStatus === 0 ? 'warning' : 'error';
    if (INFO_FORMS.some((form) => form.test(text))) kind = 'info';
    else if (WARNING_FORMS.some((form) => form.test(text))) kind = 'warning';
    return { kind, text, line };
  });
}
