// The page kvdesk serves: HTML, script and style, nothing from elsewhere.
#pragma once
#include <string_view>

inline constexpr std::string_view kPageHtml = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<title>KV desktop</title>
<link rel="stylesheet" href="/desk.css">
<script src="/desk.js" defer></script>
</head>
<body>
<nav id="processes" aria-label="processes and their windows"><h1>Processes</h1><ul id="process-list"></ul>
<p id="status" role="status"></p></nav>
<main id="desktop"></main>
<textarea id="keyboard" aria-label="keyboard input for the chosen window" autocomplete="off" spellcheck="false"></textarea>
</body>
</html>
)HTML";

inline constexpr std::string_view kPageStyle = R"CSS(
body { margin: 0; display: flex; font: 14px sans-serif; background: #3a6ea5; min-height: 100vh; }
nav { width: 16em; background: #f0f0f0; padding: 0.5em 1em; border-right: 1px solid #888; }
nav h1 { font-size: 1.1em; }
nav ul { padding-left: 1em; }
nav li.window { cursor: pointer; color: #0645ad; }
nav li.window.hidden { color: #777; cursor: default; }
main { flex: 1; padding: 1em; display: flex; flex-wrap: wrap; align-items: flex-start; gap: 1.5em; }
section.window { background: transparent; }
section.window.chosen img { outline: 3px solid #ffd700; }
section.window h2 { font-size: 0.9em; color: white; margin: 0 0 0.3em 0; }
section.window img { display: block; image-rendering: pixelated; cursor: default; }
#keyboard { position: fixed; left: 0; bottom: 0; width: 12em; height: 2em; opacity: 0.01; }
#status { color: #a00; }
)CSS";

inline constexpr std::string_view kPageScript = R"JS('use strict';
// Windows are listed from /api/windows; each visible one is drawn from its
// PNG, fetched again while it changes. Input goes to the chosen window:
// clicks and the wheel where they happen on its picture, special keys as key
// presses, text (also from an input method) as typed characters.
const desktop = document.getElementById('desktop');
const processList = document.getElementById('process-list');
const statusLine = document.getElementById('status');
const keyboard = document.getElementById('keyboard');
const cards = new Map();  // hwnd -> {section, img, etag, busy}
let chosen = null;

const keys = {
  Enter: 0x0D, Tab: 0x09, Escape: 0x1B, Backspace: 0x08, Delete: 0x2E, Insert: 0x2D, ' ': 0x20,
  ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Home: 0x24, End: 0x23,
  PageUp: 0x21, PageDown: 0x22, ContextMenu: 0x5D,
};
for (let i = 1; i <= 12; i++) keys['F' + i] = 0x6F + i;

function modifiers(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); }

// Input goes out one request after another, in the order it happened.
let sending = Promise.resolve();
function post(hwnd, what, params, body) {
  sending = sending.then(() => send(hwnd, what, params, body));
  return sending;
}

async function send(hwnd, what, params, body) {
  const query = new URLSearchParams(params).toString();
  try {
    await fetch(`/api/window/${hwnd}/${what}` + (query ? '?' + query : ''), {
      method: 'POST', body: body === undefined ? '' : body,
      headers: {'Content-Type': 'text/plain; charset=utf-8'},
    });
  } catch (error) {
    statusLine.textContent = 'The desktop server does not answer.';
  }
  refresh(hwnd);
  setTimeout(() => refresh(hwnd), 150);
}

function choose(hwnd) {
  if (chosen && cards.has(chosen)) cards.get(chosen).section.classList.remove('chosen');
  chosen = hwnd;
  if (cards.has(hwnd)) cards.get(hwnd).section.classList.add('chosen');
  keyboard.focus({preventScroll: true});
}

function pointOf(img, e) {
  const box = img.getBoundingClientRect();
  const x = Math.floor((e.clientX - box.left) * img.naturalWidth / box.width);
  const y = Math.floor((e.clientY - box.top) * img.naturalHeight / box.height);
  return {x: Math.max(0, x), y: Math.max(0, y)};
}

function makeCard(win) {
  const section = document.createElement('section');
  section.className = 'window';
  section.dataset.hwnd = win.hwnd;
  const heading = document.createElement('h2');
  const img = document.createElement('img');
  img.alt = win.title;
  img.draggable = false;
  section.append(heading, img);
  const card = {section, heading, img, etag: '', busy: false};
  img.addEventListener('click', e => { choose(win.hwnd); post(win.hwnd, 'mouse', {...pointOf(img, e), action: 'click'}); });
  img.addEventListener('dblclick', e => post(win.hwnd, 'mouse', {...pointOf(img, e), action: 'double'}));
  img.addEventListener('contextmenu', e => {
    e.preventDefault();
    choose(win.hwnd);
    post(win.hwnd, 'mouse', {...pointOf(img, e), action: 'right'});
  });
  img.addEventListener('mousedown', e => e.preventDefault());  // keeps the keyboard's focus
  img.addEventListener('wheel', e => {
    e.preventDefault();
    if (e.deltaY) post(win.hwnd, 'wheel', {...pointOf(img, e), delta: e.deltaY > 0 ? -120 : 120});
  }, {passive: false});
  cards.set(win.hwnd, card);
  return card;
}

async function refresh(hwnd) {
  const card = cards.get(hwnd);
  if (!card || card.busy) return;
  card.busy = true;
  try {
    const response = await fetch(`/api/window/${hwnd}.png`, {headers: card.etag ? {'If-None-Match': card.etag} : {}});
    if (response.status === 200) {
      const blob = await response.blob();
      const old = card.img.src;
      card.img.src = URL.createObjectURL(blob);
      card.etag = response.headers.get('ETag') || '';
      card.section.dataset.version = String(Number(card.section.dataset.version || 0) + 1);
      if (old) URL.revokeObjectURL(old);
    }
  } catch (error) {
    // The next round tries again.
  } finally {
    card.busy = false;
  }
}

function showProcesses(processes) {
  processList.replaceChildren();
  for (const process of processes) {
    const item = document.createElement('li');
    item.className = 'process';
    item.dataset.pid = process.pid;
    item.textContent = `${process.name} (${process.pid})`;
    const list = document.createElement('ul');
    for (const win of process.windows) {
      const entry = document.createElement('li');
      entry.className = 'window' + (win.visible ? '' : ' hidden');
      entry.textContent = win.title || `(${win.class})`;
      if (win.visible) entry.addEventListener('click', () => {
        choose(win.hwnd);
        cards.get(win.hwnd)?.section.scrollIntoView({block: 'nearest'});
      });
      list.append(entry);
    }
    item.append(list);
    processList.append(item);
  }
}

async function poll() {
  try {
    const response = await fetch('/api/windows');
    const {processes} = await response.json();
    statusLine.textContent = '';
    showProcesses(processes);
    const shown = new Set();
    let newest = null;
    for (const process of processes) {
      for (const win of process.windows) {
        if (!win.visible) continue;
        shown.add(win.hwnd);
        const isNew = !cards.has(win.hwnd);
        const card = isNew ? makeCard(win) : cards.get(win.hwnd);
        if (isNew) newest = win.hwnd;
        card.section.dataset.title = win.title;
        card.section.dataset.pid = process.pid;
        card.heading.textContent = `${win.title}  —  ${process.name} (${process.pid})`;
        card.img.alt = win.title;
        if (!card.section.isConnected) desktop.append(card.section);
        refresh(win.hwnd);
      }
    }
    for (const [hwnd, card] of cards) {
      if (shown.has(hwnd)) continue;
      card.section.remove();
      cards.delete(hwnd);
      if (chosen === hwnd) chosen = null;
    }
    // A window that just opened is what the person deals with next.
    if (newest) choose(newest);
    else if ((!chosen || !cards.has(chosen)) && cards.size) choose([...cards.keys()].pop());
  } catch (error) {
    statusLine.textContent = 'The desktop server does not answer.';
  }
  setTimeout(poll, 500);
}

keyboard.addEventListener('keydown', e => {
  if (!chosen || e.isComposing || e.keyCode === 229) return;
  let vk = keys[e.key];
  if (vk === undefined && (e.ctrlKey || e.altKey)) {
    const code = /^(Key|Digit)([A-Z0-9])$/.exec(e.code);
    if (code) vk = code[2].charCodeAt(0);
  }
  if (vk === undefined) return;  // typed text arrives through 'input'
  e.preventDefault();
  post(chosen, 'key', {vk, down: 1, modifiers: modifiers(e)});
  post(chosen, 'key', {vk, down: 0, modifiers: modifiers(e)});
});

keyboard.addEventListener('input', e => {
  if (e.isComposing) return;
  const text = keyboard.value;
  keyboard.value = '';
  if (chosen && text) post(chosen, 'text', {}, text);
});

keyboard.addEventListener('compositionend', e => {
  keyboard.value = '';
  if (chosen && e.data) post(chosen, 'text', {}, e.data);
});

document.addEventListener('click', e => {
  if (e.target.tagName !== 'TEXTAREA') keyboard.focus({preventScroll: true});
});

poll();
)JS";
