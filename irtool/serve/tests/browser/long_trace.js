// A long trace for the browser tests, made at test time: the golden trace's
// events over and over, each round numbered on from the last (seq) and
// started after it (t_us), so that the reader takes it as one recording.
const fs = require('fs');

const LEAD = /^\{"seq":(\d+),"t_us":(\d+),/;

function writeLongTrace(goldenPath, outPath, events) {
  const lines = fs.readFileSync(goldenPath, 'utf8').split('\n').filter((line) => line !== '');
  const header = lines[0];
  const body = lines.slice(1).map((line) => {
    const lead = LEAD.exec(line);
    if (!lead) throw new Error(`${goldenPath}: an event line that does not start with seq and t_us: ${line.slice(0, 60)}`);
    return { t: Number(lead[2]), rest: line.slice(lead[0].length) };
  });
  // A round lasts as long as the golden trace, and a millisecond more.
  const round = body[body.length - 1].t + 1000;
  const out = fs.openSync(outPath, 'w');
  try {
    const chunk = [];
    let size = 0;
    const flush = () => {
      fs.writeSync(out, chunk.join(''));
      chunk.length = 0;
      size = 0;
    };
    chunk.push(header, '\n');
    for (let seq = 1; seq <= events; ++seq) {
      const i = (seq - 1) % body.length;
      const t = Math.floor((seq - 1) / body.length) * round + body[i].t;
      const line = `{"seq":${seq},"t_us":${t},${body[i].rest}\n`;
      chunk.push(line);
      size += line.length;
      if (size > 1 << 22) flush();
    }
    flush();
  } finally {
    fs.closeSync(out);
  }
}

module.exports = { writeLongTrace };
