// The one way the page talks to the server: every call carries the session's
// token, and every refusal comes back as an ApiError in the command line's words.

const TOKEN_KEY = 'ambrix-ir-token';

function takeToken() {
  const match = /(?:^#|&)token=([0-9a-fA-F]+)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem(TOKEN_KEY, match[1]);
    // The token stays out of the address bar, the history and any screenshot.
    history.replaceState(null, '', location.pathname + location.search);
    return match[1];
  }
  return sessionStorage.getItem(TOKEN_KEY) || '';
}

const token = takeToken();

export class ApiError extends Error {
  constructor(message, exitStatus, httpStatus) {
    super(message);
    this.exitStatus = exitStatus;
    this.httpStatus = httpStatus;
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
    throw new ApiError(`the server does not answer (${e.message}); is ambrix-ir serve still running?`, null, 0);
  }
  if (response.ok) return response;
  let message = `${method} ${path}: HTTP ${response.status}`;
  let exitStatus = null;
  try {
    const answer = await response.json();
    if (answer.error) message = answer.error;
    if (answer.exitStatus !== undefined) exitStatus = answer.exitStatus;
  } catch (_) { /* not JSON: the status line says enough */ }
  throw new ApiError(message, exitStatus, response.status);
}

const runListeners = new Set();

// A shell-safe spelling of one argument, for the command lines the page shows:
// as it is when every character is one no shell reads ('#' too, but not
// first, where it starts a comment), else in single quotes.
function quoted(arg) {
  return /^[\w@%+=:,./-][\w@%+=:,./#-]*$/.test(arg) ? arg : `'${arg.replace(/'/g, `'\\''`)}'`;
}

export function commandLine(args) {
  return ['ambrix-ir', ...args].map(quoted).join(' ');
}

function bytesToBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

export const api = {
  hasToken: token !== '',

  async get(path) {
    return (await call('GET', path)).json();
  },
  async post(path, body) {
    return (await call('POST', path, body)).json();
  },
  async bytes(path) {
    return new Uint8Array(await (await call('GET', path)).arrayBuffer());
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
