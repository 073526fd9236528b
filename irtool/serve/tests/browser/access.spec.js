const http = require('http');
const { test, expect } = require('./fixtures');

// Every kind of call the API answers.
const CALLS = [
  ['GET', '/api/session'],
  ['GET', '/api/tables'],
  ['GET', '/api/files/scenario-x86_64.jsonl'],
  ['POST', '/api/files', { name: 'planted.bin', base64: 'AAA=' }],
  ['DELETE', '/api/files/scenario-x86_64.jsonl'],
  ['POST', '/api/run', { args: ['versions'] }],
  ['GET', '/api/hub/readings'],
  ['GET', '/api/hub/readings/ring?after=-1'],
  ['GET', '/api/bench'],
  ['PUT', '/api/bench', { planted: true }],
  ['GET', '/api/hub/log?after=0'],
  ['GET', '/api/hub/applied'],
  ['POST', '/api/traces/open', { file: 'scenario-x86_64.jsonl' }],
  ['GET', '/api/traces/1/columns'],
  ['GET', '/api/traces/1/events?from=0&count=1'],
  ['GET', '/api/traces/1/events/0'],
  ['GET', '/api/traces/diff?a=1&b=1'],
];

test.skip(({ hub }) => hub !== 'kovish', 'who may call does not depend on the hub kind');

// A request with exactly these headers, Host included, which fetch would not
// send; on a connection of its own, closed after the answer (agent: false).
function raw(port, method, path, headers, body) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path, headers, setHost: false, agent: false }, (response) => {
      response.resume();
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers }));
    });
    request.on('error', reject);
    if (body) request.end(JSON.stringify(body));
    else request.end();
  });
}

function serveForeignPage() {
  return new Promise((resolve) => {
    const server = http.createServer((_, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><title>another site</title><p>another site</p>');
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

test('without the token, under a foreign Host or from another origin every API call is refused', async ({ workbench }) => {
  const host = `127.0.0.1:${workbench.port}`;
  const wrongToken = workbench.token.replace(/^./, (c) => (c === '0' ? '1' : '0'));
  const refusals = [
    ['no token', { Host: host }],
    ['a wrong token', { Host: host, 'X-Ambrix-Token': wrongToken }],
    ['a foreign Host', { Host: `ambrix.example:${workbench.port}`, 'X-Ambrix-Token': workbench.token }],
    ['another origin', { Host: host, Origin: 'http://127.0.0.1:1', 'X-Ambrix-Token': workbench.token }],
    ['a cross-site fetch', { Host: host, 'Sec-Fetch-Site': 'cross-site', 'X-Ambrix-Token': workbench.token }],
  ];
  for (const [method, path, body] of CALLS) {
    for (const [why, headers] of refusals) {
      const answer = await raw(workbench.port, method, path, { ...headers, 'Content-Type': 'application/json' }, body);
      expect(answer.status, `${method} ${path} with ${why}`).toBe(403);
      expect(answer.headers['access-control-allow-origin'], `${method} ${path} with ${why}`).toBeUndefined();
    }
  }
  // The same calls with the token, from the page's own origin, are answered.
  const session = await raw(workbench.port, 'GET', '/api/session', { Host: `localhost:${workbench.port}`, 'X-Ambrix-Token': workbench.token });
  expect(session.status).toBe(200);
  expect((await workbench.api('/api/session')).status).toBe(200);
});

test('a page of another origin that knows the token can neither read nor change anything', async ({ page, workbench }) => {
  const foreign = await serveForeignPage();
  try {
    await page.goto(`http://localhost:${foreign.address().port}/`);
    const outcomes = await page.evaluate(async ({ origin, token, calls }) => {
      const seen = [];
      for (const [method, path, body] of calls) {
        try {
          const response = await fetch(`${origin}${path}`, {
            method, headers: { 'X-Ambrix-Token': token, 'Content-Type': 'application/json' },
            body: body ? JSON.stringify(body) : undefined,
          });
          seen.push(`${method} ${path}: answered ${response.status}`);
        } catch (e) {
          seen.push(`${method} ${path}: refused`);
        }
      }
      return seen;
    }, { origin: workbench.origin, token: workbench.token, calls: CALLS });
    expect(outcomes).toEqual(CALLS.map(([method, path]) => `${method} ${path}: refused`));
  } finally {
    foreign.close();
  }
  // Nothing the foreign page sent was taken.
  const files = (await (await workbench.api('/api/session')).json()).files.map((f) => f.name);
  expect(files).toContain('scenario-x86_64.jsonl');
  expect(files).not.toContain('planted.bin');
});
