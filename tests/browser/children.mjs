// The programs a browser test starts, waits on and ends.
import {spawn} from 'node:child_process';

export const waitLimit = 60000;

export async function waitFor(what, check, limit = waitLimit) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise(resolve => setTimeout(resolve, 100));
  }
}

// Runs a function after a time without keeping the test alive for it.
export function after(milliseconds, action) {
  return new Promise((resolve, reject) => setTimeout(() => {
    try {
      resolve(action());
    } catch (error) {
      reject(error);
    }
  }, milliseconds).unref());
}

// The programs of one test, all started with the same environment; their
// output is kept for the checks.
export function children(env) {
  const started = [];
  return {
    start(program, args) {
      const child = spawn(program, args, {env, stdio: ['ignore', 'pipe', 'pipe']});
      child.output = '';
      child.stdout.on('data', data => { child.output += data; });
      child.stderr.on('data', data => { process.stderr.write(data); });
      child.ended = new Promise(resolve => child.on('exit', code => resolve(code)));
      started.push(child);
      return child;
    },
    async stopAll() {
      for (const child of started) if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await Promise.all(started.map(child => Promise.race([child.ended, after(5000, () => child.kill('SIGKILL'))])));
    },
  };
}
