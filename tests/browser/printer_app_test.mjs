// The printer application's page in chromium: the application serves a
// printer on the printer stand-in, the page shows it idle, and a stop the
// stand-in is told about appears there as a person would see it. A person
// adds a user label, changes the printer's darkness, and resumes a job that
// the printer stopped when its labels ran out.
// Usage: node printer_app_test.mjs, with KVPRINTER and KVPRINTERAPP naming
// the programs (and ipptool on the path).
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
const env = {...process.env, ASAN_OPTIONS: (process.env.ASAN_OPTIONS ? process.env.ASAN_OPTIONS + ':' : '') + 'detect_leaks=0'};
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

// The printer stand-in's records so far.
function records(printerOut) {
  const file = path.join(printerOut, 'records.jsonl');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(line => line).map(line => JSON.parse(line));
}

const sample = path.join(path.dirname(new URL(import.meta.url).pathname), '../../tools/kvprint/sample.png');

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

  // A user label, added on the printer's "Labels" page, is listed there and
  // offered among the printer's media.
  await page.getByRole('link', {name: 'Labels'}).first().click();
  await page.waitForLoadState();
  await page.getByLabel('Name').fill('Shipping 60x40');
  await page.getByLabel('Width').fill('60');
  await page.getByLabel('Length').fill('40');
  await page.getByLabel('Sensing').selectOption('mark');
  await page.getByLabel('Speed').fill('120');
  await page.getByLabel('Density').fill('55');
  await page.getByRole('button', {name: 'Add label'}).click();
  await page.waitForLoadState();
  const labels = await page.locator('body').innerText();
  assert.match(labels, /Added the label "Shipping 60x40"/);
  assert.match(labels, /oe_kv-user1_60\.0x40\.0mm/);
  await page.screenshot({path: path.join(output, 'printer_app_user_labels.png'), fullPage: true});
  await page.getByRole('link', {name: 'Media'}).first().click();
  await page.waitForLoadState();
  assert.match(await page.locator('body').innerHTML(), /oe_kv-user1_60\.0x40\.0mm/);

  // The darkness of the printer's labels, on the library's own page of
  // printing defaults.
  await page.getByRole('link', {name: 'Printing Defaults'}).first().click();
  await page.waitForLoadState();
  await page.locator('select[name="print-darkness"]').selectOption('70');
  await page.getByRole('button', {name: 'Save Changes'}).click();
  await page.waitForLoadState();
  await page.reload();
  assert.equal(await page.locator('select[name="print-darkness"]').inputValue(), '70');

  // Out of labels while a job prints: the job waits and the "Maintenance"
  // page offers it to be resumed; refilled and resumed, the label prints
  // at the new darkness.
  execFileSync(process.env.KVPRINTER, ['control', printerOut, 'condition=labelsOut']);
  const request = path.join(folder, 'print.test');
  fs.writeFileSync(request, `{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name test
  ATTR mimeMediaType document-format image/png
  FILE $filename
  STATUS successful-ok
}
`);
  execFileSync('ipptool', ['-f', sample, `ipp://localhost:${port}/ipp/print/KV-730Ne`, request]);
  await page.getByRole('link', {name: 'Maintenance'}).first().click();
  await waitFor('the stopped job on the page', async () => {
    await page.reload();
    return /Job \d+ waits/.test(await page.locator('body').innerText());
  });
  assert.match(await page.locator('body').innerText(), /out of labels/);
  await page.screenshot({path: path.join(output, 'printer_app_stopped_job.png'), fullPage: true});
  assert.match(await printerLine(page, address), /Out of paper/);
  await page.goBack();
  execFileSync(process.env.KVPRINTER, ['control', printerOut, 'refill']);
  await page.getByRole('button', {name: 'Resume'}).click();
  await page.waitForLoadState();
  assert.match(await page.locator('body').innerText(), /goes on/);
  await waitFor('the job to end', async () => {
    await page.reload();
    return /No job waits/.test(await page.locator('body').innerText());
  });
  const printed = await waitFor('the label', () => records(printerOut).filter(r => r.record === 'EOP' && r.printed)[0]);
  assert.ok(printed);
  const specs = records(printerOut).filter(r => r.record === 'PRS');
  assert.equal(specs.at(-1).fields.density, 70);

  // The maintenance requests answer on the page.
  await page.getByRole('button', {name: 'Printer information'}).click();
  await page.waitForLoadState();
  assert.match(await page.locator('body').innerText(), /Controller version:\s*Ver\. /);
  await page.screenshot({path: path.join(output, 'printer_app_maintenance.png'), fullPage: true});
  console.log('printer application page: ok');
} finally {
  if (browser) await browser.close();
  await stopAll();
  fs.rmSync(folder, {recursive: true, force: true});
}
