// A reporter for sizing the suite's ceilings: how long each wait took.
// Every expect, page action and named step (the server's start and end)
// with its duration, one JSON line each, and each test's duration, appended
// to $STEP_TIMES. Run beside the usual one, e.g. from ctest's environment:
//
//   STEP_TIMES=times.jsonl node ../../node_modules/@playwright/test/cli.js test \
//     --config playwright.config.js --reporter=list,./step_times.js
//
// then take the median and worst of each step over several runs, on two
// busy cores, in both builds.
const fs = require('fs');
const path = require('path');

const CATEGORIES = new Set(['expect', 'pw:api', 'test.step']);

class StepTimes {
  constructor() {
    this.file = process.env.STEP_TIMES;
    if (!this.file) throw new Error('step_times.js: set STEP_TIMES to the file to append to');
  }

  write(record) {
    fs.appendFileSync(this.file, `${JSON.stringify(record)}\n`);
  }

  onStepEnd(test, result, step) {
    if (!CATEGORIES.has(step.category)) return;
    this.write({
      project: test.parent.project()?.name, test: test.title, title: step.title, ms: step.duration,
      at: step.location ? `${path.basename(step.location.file)}:${step.location.line}` : undefined,
      failed: step.error ? true : undefined,
    });
  }

  onTestEnd(test, result) {
    this.write({ project: test.parent.project()?.name, test: test.title, ms: result.duration, status: result.status });
  }

  printsToStdio() {
    return false;
  }
}

module.exports = StepTimes;
