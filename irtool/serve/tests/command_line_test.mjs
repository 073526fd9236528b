// The command lines the page shows, pasted into a shell: each runs as shown.
// Every name below is a file of its own; the shown line, run by bash -c,
// must give what the tool gives run on the same arguments directly.
//
//   AMBRIX_IR=path/to/ambrix-ir node --test command_line_test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { commandLine } from '../page/command_line.js';

const NAMES = [
  'block.bin', '#2.bin', 'trace #2.bin', 'a b.bin', "it's.bin", 'say "hi".bin', '$HOME.bin', '${x}.bin',
  'a;ls.bin', '*.bin', '?.bin', '[ab].bin', '`id`.bin', '$(id).bin', 'back\\slash.bin', 'line\nbreak.bin',
  '!1.bin', '~user.bin', 'a&b.bin', 'a|b.bin', '<in>.bin', '{a,b}.bin', 'tab\t.bin', 'été.bin', '=x.bin',
  '%x.bin', '@x.bin',
];

test('a shown command line runs as the arguments it shows', () => {
  const tool = process.env.AMBRIX_IR;
  assert.ok(tool, 'AMBRIX_IR names the tool');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'command-line-'));
  const bin = path.join(folder, 'bin');
  fs.mkdirSync(bin);
  fs.symlinkSync(path.resolve(tool), path.join(bin, 'ambrix-ir'));
  fs.writeFileSync(path.join(folder, 'swipe.json'),
    '{"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7, "mSwipeCount": 9}');
  execFileSync(tool, ['encode', 'swipe.json', '--hub', 'kovish', '-o', 'block.bin'], { cwd: folder, stdio: 'ignore' });
  const block = fs.readFileSync(path.join(folder, 'block.bin'));
  const env = { ...process.env, PATH: `${bin}:${process.env.PATH}`, HOME: folder };
  for (const name of NAMES) {
    fs.writeFileSync(path.join(folder, name), block);
    const args = ['decode', name, '--hub', 'kovish'];
    const shown = commandLine(args);
    const direct = spawnSync('ambrix-ir', args, { cwd: folder, env, encoding: 'utf8' });
    const pasted = spawnSync('bash', ['-c', shown], { cwd: folder, env, encoding: 'utf8' });
    assert.equal(direct.status, 0, `${name}: decode ran directly: ${direct.stderr}`);
    assert.deepEqual({ status: pasted.status, stdout: pasted.stdout, stderr: pasted.stderr },
      { status: direct.status, stdout: direct.stdout, stderr: direct.stderr }, `${name}: shown as ${shown}`);
  }
  fs.rmSync(folder, { recursive: true });
});
