// The printer application's page in chromium: the application serves a
// printer on the printer stand-in, the page shows it idle, and a stop the
// stand-in is told about appears there as a person would see it.
// Usage: node printer_app_test.mjs, with KVPRINTER and KVPRINTERAPP naming
// the programs.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

import {children, waitFor, waitLimit} from './children.mjs';

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-printer-app-test-'));
const output = process.env.KV_TEST_OUTPUT || folder;
// The server's library keeps some memory to the end of the process.
const env = {...process.env, ASAN_OPTIONS: 'detect_leaks=0'};
const {start, stopAll} = children(env);

// A free loopback port for the application.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The line of a printer on the application's home page.
async function printerLine(page, address) {
  await page.goto(address, {timeout: waitLimit});
  return page.locator('body').innerText();
}

let browser;
try {
  const printerOut = path.join(folder, 'printer');
  const printer = start(process.env.KVPRINTER, ['--model', 'KV-730Ne', '--port', '0', '--out', printerOut]);
  const dataPort = await waitFor('the printer stand-in', () => printer.output.match(/data port (\d+)/)?.[1]);
  const port = await freePort();
  start(process.env.KVPRINTERAPP, ['server', '-o', `state-directory=${path.join(folder, 'state')}`,
                                   '-o', `server-port=${port}`, '-o', 'kv-model=kv730ne',
                                   '-o', `kv-device=socket://127.0.0.1:${dataPort}`,
                                   '-o', `log-file=${path.join(folder, 'server.log')}`]);
  const address = `http://localhost:${port}/`;

  browser = await chromium.launch({executablePath: '/usr/bin/chromium', args: ['--no-sandbox'], timeout: waitLimit});
  const page = await browser.newPage();
  await waitFor('the application\'s page', async () => {
    try {
      return (await printerLine(page, address)).includes('KV-730Ne');
    } catch {
      return false;  // not listening yet
    }
  });
  const idle = await printerLine(page, address);
  assert.match(idle, /KV-730Ne/);
  assert.match(idle, /Idle/);
  assert.doesNotMatch(idle, /Out of paper/);
  await page.screenshot({path: path.join(output, 'printer_app_idle.png')});

  // The roll ends: the page says so once the application has asked the
  // printer, and stops saying so when it is refilled.
  execFileSync(process.env.KVPRINTER, ['control', printerOut, 'condition=labelsOut']);
  await waitFor('the labels-out stop on the page', async () => /Out of paper/.test(await printerLine(page, address)));
  await page.screenshot({path: path.join(output, 'printer_app_labels_out.png')});
  execFileSync(process.env.KVPRINTER, ['control', printerOut, 'refill']);
  await waitFor('the stop to go', async () => !/Out of paper/.test(await printerLine(page, address)));

  // The printer's own page shows the printer too.
  await page.getByRole('link', {name: 'KV-730Ne'}).first().click();
  await page.waitForLoadState();
  assert.match(await page.locator('body').innerText(), /KV-730Ne/);
  console.log('printer application page: ok');
} finally {
  if (browser) await browser.close();
  await stopAll();
  fs.rmSync(folder, {recursive: true, force: true});
}
