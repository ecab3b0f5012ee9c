// The desktop in chromium: kvdesk serves a fresh session's desktop, a
// user-interface process shows a dialog there, and the test operates it
// through the page as a person would (clicks on the picture, keys, typed
// and composed text). Usage: node desk_test.mjs SCENARIO (one of the
// scenarios below) with KVDESK, KVSPOOL, KVPROPS, KVPRINTER, KVMAINT and
// DESK_SAMPLE naming the programs.
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

import {after, children, waitFor, waitLimit} from './children.mjs';

const scenario = process.argv[2];
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-desk-test-'));
const env = {...process.env, KV_SPOOL_STORE: path.join(folder, 'spooler.db'), KV_DEBUG_LOG: path.join(folder, 'debug.log')};
const output = process.env.KV_TEST_OUTPUT || folder;
const {start, stopAll} = children(env);

async function ended(child) {
  return Promise.race([child.ended, after(waitLimit, () => {
    throw new Error(`${path.basename(child.spawnargs[0])} did not end`);
  })]);
}

// The card of a window on the page, once its picture is there.
async function windowCard(page, title) {
  const card = page.locator(`section.window[data-title="${title}"]`);
  await card.waitFor({timeout: waitLimit});
  await waitFor(`the picture of "${title}"`, () => card.locator('img').evaluate(img => img.naturalWidth > 0));
  return card;
}

async function controls(page, card) {
  const hwnd = await card.getAttribute('data-hwnd');
  return page.evaluate(async hwnd => {
    const response = await fetch(`/api/window/${hwnd}/controls`);
    if (!response.ok) throw new Error(`the controls of ${hwnd}: HTTP ${response.status}`);
    return response.json();
  }, hwnd);
}

// Where the middle of a rectangle of a window's picture is on the page,
// scrolled into sight first as a person would.
async function pointOnPicture(page, card, [left, top, right, bottom]) {
  const img = card.locator('img');
  const scale = await img.evaluate(i => i.getBoundingClientRect().width / i.naturalWidth);
  await img.evaluate((i, y) => {
    const at = i.getBoundingClientRect().top + y;
    if (at < 0 || at >= window.innerHeight) window.scrollBy(0, at - window.innerHeight / 2);
  }, (top + bottom) / 2 * scale);
  const box = await img.boundingBox();
  return {x: box.x + (left + right) / 2 * scale, y: box.y + (top + bottom) / 2 * scale};
}

// A click on the picture at the middle of a control, as a person would.
async function clickControl(page, card, id, options = {}) {
  const control = (await controls(page, card)).find(c => c.id === id);
  assert.ok(control, `control ${id} is on the window`);
  const {x, y} = await pointOnPicture(page, card, control.rect);
  await page.mouse.click(x, y, options);
}

async function fieldShows(page, card, id, check) {
  return waitFor(`control ${id} to show the text`, async () => {
    const text = (await controls(page, card)).find(c => c.id === id).text;
    return check(text);
  });
}

// Clicks into an edit and takes its text away with End and Backspace.
async function clearField(page, card, id) {
  await clickControl(page, card, id);
  const text = (await controls(page, card)).find(c => c.id === id).text;
  await page.keyboard.press('End');
  for (let i = 0; i < text.length; ++i) await page.keyboard.press('Backspace');
  await fieldShows(page, card, id, text => text === '');
}

// The HTTP status kvdesk gives a request made outside the browser.
function status(address, {method, path: requestPath, headers}) {
  return new Promise((resolve, reject) => {
    const request = http.request({host: address.hostname, port: address.port, method, path: requestPath,
                                  headers: {'Content-Length': 0, ...headers}}, response => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}

async function pictureChanges(card, action) {
  const before = await card.getAttribute('data-version');
  await action();
  await waitFor('the picture to change', async () => (await card.getAttribute('data-version')) !== before);
}

// The windows of the desktop, by class, as the page's own requests see them.
async function desktopWindows(page) {
  return page.evaluate(async () => (await (await fetch('/api/windows')).json()).processes.flatMap(p => p.windows));
}

// A click on the tab of a tab control that names it.
async function clickTab(page, card, text) {
  const tabs = (await controls(page, card)).flatMap(c => c.tabs || []);
  const tab = tabs.find(t => t.text === text);
  assert.ok(tab, `tab "${text}" among ${JSON.stringify(tabs)}`);
  const {x, y} = await pointOnPicture(page, card, tab.rect);
  await pictureChanges(card, () => page.mouse.click(x, y));
}

// The printer stand-in on free loopback ports and the printer "KV" on a
// port of the port monitor that reaches it, its jobs through the language
// monitor.
async function printerOnStandIn(model = 'KV-730Ne') {
  const dir = path.join(folder, 'printer');
  const printer = start(process.env.KVPRINTER, ['--model', model, '--port', '0', '--out', dir]);
  const port = await waitFor('the printer stand-in', () => /data port (\d+)/.exec(printer.output)?.[1]);
  execFileSync(process.env.KVSPOOL, ['register-monitor'], {env});
  execFileSync(process.env.KVSPOOL, ['add-port', 'KV port', '--host', '127.0.0.1', '--port', port], {env});
  execFileSync(process.env.KVSPOOL, ['add-printer', 'KV', '--model', model, '--port', 'KV port'], {env});
  execFileSync(process.env.KVMAINT, ['setup', 'KV'], {env});
  printer.dir = dir;
  return printer;
}

const scenarios = {
  // Printing preferences through kvprops: the driver's sheet, shown by the
  // sheet library the spooler loads, in the browser; a help popup by a
  // right click, closed with Escape; the copies typed, OK clicked; the
  // printer's default settings then hold them.
  async props(page) {
    execFileSync(process.env.KVSPOOL, ['add-printer', 'KV', '--model', 'KV-730Ne', '--port', 'FILE:'], {env});
    const props = start(process.env.KVPROPS, ['KV', '--preferences']);
    const card = await windowCard(page, 'ドキュメントのプロパティ');
    const feed = (await controls(page, card)).find(c => c.text === '紙送り(&F)');
    assert.ok(feed, 'the feed button is on the label page');
    await clickControl(page, card, feed.id, {button: 'right'});
    await waitFor('the help popup', async () => (await desktopWindows(page)).some(w => w.class === 'KvHelpPopup'));
    await windowCard(page, '');  // the popup has no caption
    await page.screenshot({path: path.join(output, 'props_help.png')});
    await page.keyboard.press('Escape');
    await waitFor('the popup to close', async () => !(await desktopWindows(page)).some(w => w.class === 'KvHelpPopup'));
    await clearField(page, card, 1010);
    await page.keyboard.type('3');
    await fieldShows(page, card, 1010, text => text === '3');
    await page.screenshot({path: path.join(output, 'props_preferences.png')});
    await clickControl(page, card, 1);  // OK
    assert.equal(await ended(props), 0, props.output);
    assert.match(props.output, /stored as the default settings of "KV"/);
    const saved = path.join(folder, 'default.devmode');
    execFileSync(process.env.KVSPOOL, ['devmode', 'KV', '--save', saved], {env});
    assert.equal(fs.readFileSync(saved).readUInt16LE(86), 3);  // dmCopies of the printer's default DEVMODE
  },


  // The printer properties of a printer on the printer stand-in: a user
  // label added through the label editor, listed, and stored by OK.
  async props_labels(page) {
    await printerOnStandIn();
    const props = start(process.env.KVPROPS, ['KV', '--properties']);
    const card = await windowCard(page, 'プリンタのプロパティ');
    await clickControl(page, card, 1159);  // 追加(&A)...
    const editor = await windowCard(page, 'ユーザ定義ラベル [追加]');
    await clearField(page, editor, 1166);
    await page.keyboard.type('Box 80x50');
    for (const [id, value] of [[1170, '80'], [1171, '50']]) {
      await clearField(page, editor, id);
      await page.keyboard.type(value);
      await fieldShows(page, editor, id, text => text === value);
    }
    await page.screenshot({path: path.join(output, 'props_label_editor.png')});
    const register = (await controls(page, editor)).find(c => c.id === 1);
    assert.equal(register.text, '登録(&R)');
    await clickControl(page, editor, 1);
    await waitFor('the editor to close', async () => !(await desktopWindows(page)).some(w => w.title === 'ユーザ定義ラベル [追加]'));
    await waitFor('the label in the list', async () =>
      (await controls(page, card)).find(c => c.id === 2008).items.includes('Box 80x50'));
    await page.screenshot({path: path.join(output, 'props_user_labels.png')});
    await clickControl(page, card, 1);  // OK
    assert.equal(await ended(props), 0, props.output);
    const settings = execFileSync(process.env.KVSPOOL, ['settings', 'KV'], {env}).toString();
    const stored = /^user label slot \d+ "Box 80x50"\n((?:  .*\n)+)/m.exec(settings);
    assert.ok(stored, settings);
    assert.match(stored[1], /\swidth\s+800\n/, stored[1]);  // tenths of a millimetre
    assert.match(stored[1], /\slength\s+500\n/, stored[1]);
  },

  // "ラベラー情報" on the utility page: the printer's values, then a value
  // the printer changes shown by the dialog's own polling.
  async props_information(page) {
    const printer = await printerOnStandIn();
    const props = start(process.env.KVPROPS, ['KV', '--properties']);
    const card = await windowCard(page, 'プリンタのプロパティ');
    await clickTab(page, card, 'ユーティリティ');
    await clickControl(page, card, 1201);  // ラベラー情報
    const info = await windowCard(page, 'ラベラー情報');
    await fieldShows(page, info, 1312, text => text.includes('25.3'));  // head temperature
    await pictureChanges(info, async () => {
      execFileSync(process.env.KVPRINTER, ['control', printer.dir, 'headTemperature=412'], {env});
      await fieldShows(page, info, 1312, text => text.includes('41.2'));
    });
    await page.screenshot({path: path.join(output, 'props_information.png')});
    await clickControl(page, info, 2);  // 閉じる(&C)
    await waitFor('the dialog to close', async () => !(await desktopWindows(page)).some(w => w.title === 'ラベラー情報'));
    await clickControl(page, card, 2);  // キャンセル
    assert.equal(await ended(props), 0, props.output);
  },

  // "メンテナンス" on the utility page: the access code typed (and shown
  // masked), then the maintenance dialog, cancelled.
  async props_maintenance(page) {
    await printerOnStandIn();
    const props = start(process.env.KVPROPS, ['KV', '--properties']);
    const card = await windowCard(page, 'プリンタのプロパティ');
    await clickTab(page, card, 'ユーティリティ');
    await page.screenshot({path: path.join(output, 'props_utility.png')});
    await clickControl(page, card, 1211);  // メンテナンス
    const code = await windowCard(page, 'パスワードの入力');
    await clickControl(page, code, 1010);
    await page.keyboard.type('864');
    await fieldShows(page, code, 1010, text => text.length === 3 && text !== '864');
    await page.screenshot({path: path.join(output, 'props_access_code.png')});
    await clickControl(page, code, 1);  // OK
    const maintenance = await windowCard(page, 'メンテナンス');
    await page.screenshot({path: path.join(output, 'props_maintenance.png')});
    await clickControl(page, maintenance, 2);  // キャンセル
    await waitFor('the dialog to close', async () => !(await desktopWindows(page)).some(w => w.title === 'メンテナンス'));
    await clickControl(page, card, 2);  // キャンセル
    assert.equal(await ended(props), 0, props.output);
  },

  // The port monitor's sheet through AddPortW: a name composed with the
  // input method, an address typed, OK clicked; the port is in the store.
  async port_dialog(page) {
    execFileSync(process.env.KVSPOOL, ['register-monitor'], {env});
    const dialog = start(process.env.KVSPOOL, ['add-port-dialog']);
    const card = await windowCard(page, 'HALBERN KV Port');
    await page.screenshot({path: path.join(output, 'port_dialog.png')});
    // The address first: the sheet names the port after it until a name is typed.
    await clearField(page, card, 1022);
    await page.keyboard.type('192.168.0.50');
    await fieldShows(page, card, 1003, text => text.endsWith('192.168.0.50'));
    await clearField(page, card, 1003);
    await page.keyboard.type('KV ');
    const ime = await page.context().newCDPSession(page);
    await ime.send('Input.imeSetComposition', {text: 'らべる', selectionStart: 3, selectionEnd: 3});
    await ime.send('Input.insertText', {text: 'ラベル'});
    await waitFor('the typed texts on the sheet', async () => {
      const now = await controls(page, card);
      return now.find(c => c.id === 1003).text === 'KV ラベル' && now.find(c => c.id === 1022).text === '192.168.0.50';
    });
    await page.screenshot({path: path.join(output, 'port_dialog_filled.png')});
    await clickControl(page, card, 1);  // OK
    assert.equal(await ended(dialog), 0, dialog.output);
    const ports = execFileSync(process.env.KVSPOOL, ['list-ports'], {env}).toString();
    assert.match(ports, /KV ラベル\s.*192\.168\.0\.50/, ports);
  },

  // A message box answered by a click on its "No" button, after requests
  // that do not come from the page (another Host, another Origin, no
  // Origin on a change) were refused and changed nothing, and after the
  // page was closed and opened again.
  async message_box(page, browser) {
    const sample = start(process.env.DESK_SAMPLE, ['message']);
    await windowCard(page, 'KV sample');
    // Closing the page leaves the box up; a page opened again shows it.
    const url = page.url();
    await page.close();
    page = await browser.newPage();
    await page.goto(url);
    const card = await windowCard(page, 'KV sample');
    const address = new URL(page.url());
    const hwnd = await card.getAttribute('data-hwnd');
    const no = (await controls(page, card)).find(c => c.id === 7).rect;
    const click = `/api/window/${hwnd}/mouse?x=${(no[0] + no[2]) >> 1}&y=${(no[1] + no[3]) >> 1}&action=click`;
    const refused = [
      {method: 'GET', path: '/api/windows', headers: {Host: `localhost:${address.port}`}},
      {method: 'GET', path: '/api/windows', headers: {Host: `attacker.example:${address.port}`}},
      {method: 'GET', path: '/api/windows', headers: {Origin: 'http://attacker.example'}},
      {method: 'POST', path: click, headers: {Origin: 'http://attacker.example'}},
      {method: 'POST', path: click, headers: {Origin: `http://localhost:${address.port}`}},
      {method: 'POST', path: click, headers: {}},
    ];
    for (const request of refused)
      assert.equal(await status(address, request), 403, JSON.stringify(request));
    // Nor does kvdesk listen anywhere but on 127.0.0.1.
    for (const other of ['0.0.0.0:0', '[::1]:0', 'localhost:0', '127.0.0.1:99999']) {
      const refusedServer = spawn(process.env.KVDESK, ['--listen', other], {env, stdio: 'ignore'});
      assert.equal(await new Promise(resolve => refusedServer.on('exit', resolve)), 2, `kvdesk --listen ${other}`);
    }
    assert.equal(await status(address, {method: 'GET', path: '/api/windows', headers: {}}), 200);
    await new Promise(resolve => setTimeout(resolve, 300));
    assert.equal(sample.exitCode, null, 'the box is still up');
    await page.screenshot({path: path.join(output, 'message_box.png')});
    await clickControl(page, card, 7);  // IDNO
    assert.equal(await ended(sample), 0);
    assert.match(sample.output, /^answer 7$/m);
  },

  // A long list: the wheel over it, then an item below the rows first in
  // sight chosen with the keyboard (Down twelve times from no selection,
  // Enter for the default button).
  async list(page) {
    const sample = start(process.env.DESK_SAMPLE, ['list']);
    const card = await windowCard(page, 'KV list');
    const list = (await controls(page, card)).find(c => c.id === 100);
    const box = await card.locator('img').boundingBox();
    await page.mouse.move(box.x + (list.rect[0] + list.rect[2]) / 2, box.y + (list.rect[1] + list.rect[3]) / 2);
    await page.mouse.wheel(0, 300);
    await pictureChanges(card, () => page.keyboard.press('ArrowDown'));
    for (let i = 1; i < 12; ++i) await page.keyboard.press('ArrowDown');
    await page.screenshot({path: path.join(output, 'list.png')});
    await page.keyboard.press('Enter');
    assert.equal(await ended(sample), 0);
    assert.match(sample.output, /^chosen Item 12$/m);
    assert.match(sample.output, /^wheel [1-9]/m);
    // Item 12 (row 11) was kept in sight of the rows shown (8 or 9).
    const top = Number(/^top (-?\d+)$/m.exec(sample.output)?.[1]);
    assert.ok(top >= 3 && top <= 11, `top row ${top}`);
  },
};

async function main() {
  assert.ok(scenarios[scenario], `no scenario "${scenario}"`);
  let browser;
  try {
    const desk = start(process.env.KVDESK, ['--listen', '127.0.0.1:0']);
    const url = await waitFor('the address kvdesk serves', () => /^http:\/\/127\.0\.0\.1:\d+\/$/m.exec(desk.output)?.[0]);
    browser = await chromium.launch({executablePath: '/usr/bin/chromium', args: ['--no-sandbox'], timeout: waitLimit});
    const page = await browser.newPage();
    page.setDefaultTimeout(waitLimit);
    await page.goto(url);
    try {
      await scenarios[scenario](page, browser);
    } catch (error) {
      for (const [i, each] of browser.contexts().flatMap(context => context.pages()).entries())
        await each.screenshot({path: path.join(output, `${scenario}_failed_${i}.png`)}).catch(() => {});
      throw error;
    }
    // Closing the browser leaves the desktop's processes running.
    assert.equal(desk.exitCode, null, 'kvdesk still runs');
  } finally {
    if (browser) await browser.close();
    await stopAll();
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

main().then(() => console.log(`${scenario}: passed`), error => {
  console.error(error);
  process.exitCode = 1;
});
