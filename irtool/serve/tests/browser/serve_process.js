// ambrix-ir serve under the simulated hub, for the browser tests and the
// benchmark: the paths come from the environment ctest sets.
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests through ctest (label browser)`);
  return value;
}

// Debian's Chromium: $CHROMIUM, else chromium on the PATH.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium: set CHROMIUM or put chromium on the PATH');
}

const chromiumArgs = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic'];

const BLOCK_SIZE = 255;
const NODES = ['stm401', 'kovish', 'stml0xx'];
const FIRMWARE = { stm401: 21, kovish: 33, stml0xx: 17 };

function hexBytes(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');
}

// A state file (sim/state_file.h) for a hub of `hub` beside stml0xx: blocks
// of zeros with version 7, and the registers given as {kovish: {0x50: bytes}}.
function simState(hub, registers = {}) {
  const zeros = new Uint8Array(BLOCK_SIZE);
  zeros[1] = 7;
  const lines = ['ambrix-sim-state 1'];
  for (const node of NODES) {
    const present = node === hub || node === 'stml0xx';
    lines.push(`node ${node} ${present ? 'present' : 'absent'} firmware ${FIRMWARE[node]}`);
    lines.push(`block ${node} ${hexBytes(zeros)}`);
    for (const [reg, bytes] of Object.entries(registers[node] || {})) {
      lines.push(`register ${node} 0x${Number(reg).toString(16)} ${hexBytes(bytes)}`);
    }
  }
  return `${lines.join('\n')}\n`;
}

// Replaced whole, as another process's save would be: the hub never reads half a file.
function replaceFile(file, text) {
  const temporary = `${file}.new`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

// The LED analytics register's bytes for readings in its order, big-endian
// two bytes each.
function ledAnalytics(values) {
  const bytes = new Uint8Array(24);
  values.forEach((v, i) => {
    bytes[2 * i] = v >> 8;
    bytes[2 * i + 1] = v & 0xff;
  });
  return bytes;
}

// Ceilings of the server's start with small files and of its end after
// SIGTERM. On two busy cores (see playwright.config.js) the start takes a
// median of 0.05 s, 0.3 s sanitized (the worst seen 0.8 s): 30 s is a
// hundred times that. The end takes a median of 0.3 s; a connection a
// client leaves open idle ends at once with it: 60 s is two hundred times that.
const START_MS = 30000;
const STOP_MS = 60000;
// A command line run beside the page, and an answer to the test's own call:
// as the start, and as an expect.
const RUN_MS = 30000;
const ANSWER_MS = 15000;

class Workbench {
  constructor(hub, dir) {
    this.hub = hub;
    this.dir = dir;
    this.tool = required('AMBRIX_IR');
    this.state = path.join(dir, 'sim-state');
    this.env = {
      ...process.env,
      LD_PRELOAD: required('AMBRIX_SIM_PRELOAD'),
      AMBRIX_SIM_NODES: `${hub},stml0xx`,
      AMBRIX_SIM_STATE: this.state,
      NO_COLOR: '1',
    };
  }

  // Starts the server; resolves once it printed its address, which it does
  // once it read through the traces it was started with. `within` is the
  // ceiling, in ms: the default is for a session of small files; whoever
  // starts it with a long trace passes one sized for that trace. `port`:
  // the one to listen on (a restart's, on the port it had), else a free one.
  async start(extraArgs = [], { within = START_MS, port = 0 } = {}) {
    fs.mkdirSync(this.dir, { recursive: true });
    if (!fs.existsSync(this.state)) fs.writeFileSync(this.state, simState(this.hub));
    this.child = spawn(this.tool, ['serve', '--port', String(port), ...extraArgs], { env: this.env, cwd: this.dir, stdio: ['ignore', 'pipe', 'pipe'] });
    this.stderr = '';
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.ended = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    this.url = await new Promise((resolve, reject) => {
      let out = '';
      const timer = setTimeout(() => reject(new Error(
        `ambrix-ir serve printed no address within ${within / 1000} s; stderr: ${this.stderr}`)), within);
      this.child.stdout.on('data', (chunk) => {
        out += chunk;
        const match = /^(http:\/\/\S+#token=([0-9a-f]{64}))$/m.exec(out);
        if (match) {
          clearTimeout(timer);
          resolve(match[1]);
        }
      });
      this.child.on('error', (e) => {
        clearTimeout(timer);
        reject(new Error(`ambrix-ir serve did not start: ${e.message}`));
      });
      this.child.on('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`ambrix-ir serve ended (${code}) before printing its address; stderr: ${this.stderr}`));
      });
    });
    const url = new URL(this.url);
    this.origin = url.origin;
    this.port = Number(url.port);
    this.token = /token=([0-9a-f]+)/.exec(url.hash)[1];
    return this;
  }

  // Ends the server with SIGTERM, as Ctrl-C would, and waits until it ended,
  // once its connections are done, with status 0 (a sanitizer's finding
  // would end it otherwise). Past the ceiling it is killed and the stop
  // fails, naming the wait.
  async stop({ within = STOP_MS } = {}) {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.kill('SIGTERM');
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), within); });
    const ended = await Promise.race([this.ended, late]);
    clearTimeout(timer);
    if (ended === null) {
      this.child.kill('SIGKILL');
      await this.ended;
      throw new Error(`ambrix-ir serve did not end within ${within / 1000} s of SIGTERM; stderr: ${this.stderr}`);
    }
    if (ended.code !== 0) {
      throw new Error(`ambrix-ir serve ended with ${ended.signal || `status ${ended.code}`} after SIGTERM; stderr: ${this.stderr}`);
    }
  }

  // The command line, as the engineer would run it beside the page. It ends
  // in a fraction of a second (as serve starts); past RUN_MS it is killed
  // and the call fails, naming the command.
  run(args, options = {}) {
    const within = options.timeout ?? RUN_MS;
    const result = spawnSync(this.tool, args, { env: this.env, cwd: this.dir, ...options, timeout: within });
    if (result.error) {
      const why = result.error.code === 'ETIMEDOUT' ? `did not end within ${within / 1000} s` : result.error.message;
      throw new Error(`ambrix-ir ${args.join(' ')}: ${why}`);
    }
    return { status: result.status, stdout: result.stdout, stderr: String(result.stderr) };
  }

  setRegisters(registers) {
    replaceFile(this.state, simState(this.hub, registers));
  }

  // A call of the API from the test, on a connection of its own that the
  // answer closes: one left open idle would hold up the server's end. An
  // answer takes milliseconds; past ANSWER_MS, the call fails naming it.
  async api(pathname, init = {}) {
    try {
      return await fetch(`${this.origin}${pathname}`, {
        signal: AbortSignal.timeout(ANSWER_MS),
        ...init,
        headers: {
          'X-Ambrix-Token': this.token, 'Content-Type': 'application/json', Connection: 'close', ...(init.headers || {}),
        },
      });
    } catch (e) {
      if (e.name !== 'TimeoutError') throw e;
      throw new Error(`${init.method || 'GET'} ${pathname}: no answer within ${ANSWER_MS / 1000} s`);
    }
  }
}

module.exports = { Workbench, chromiumPath, chromiumArgs, simState, ledAnalytics, replaceFile };
