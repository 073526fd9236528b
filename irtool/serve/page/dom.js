// Small DOM helpers every view shares.

export function h(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) element.addEventListener(key.slice(2), value);
    else if (key === 'class') element.className = value;
    else if (key === 'dataset') Object.assign(element.dataset, value);
    else element.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    element.append(child instanceof Node ? child : String(child));
  }
  return element;
}

export function clear(element, ...children) {
  element.replaceChildren(...children.flat().filter((c) => c !== null && c !== undefined));
}

export function download(name, content, type = 'application/octet-stream') {
  const blob = new Blob([content], { type });
  const link = h('a', { href: URL.createObjectURL(blob), download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Where an action failed: the message in place, in the command line's words.
export function showMessage(element, text, kind = 'error') {
  clear(element, text ? h('span', { class: `message ${kind}` }, text) : null);
}

export function debounce(fn, ms) {
  let timer = null;
  return (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => fn(...args), ms);
  };
}

// The 255 bytes of the tool's own hex text (`--hex`): "NNN: xx xx ..." lines
// after a '#' header.
export function parseToolHex(text) {
  const bytes = [];
  for (const line of text.split('\n')) {
    if (line.startsWith('#') || !line.trim()) continue;
    const colon = line.indexOf(':');
    for (const pair of line.slice(colon + 1).trim().split(/\s+/)) {
      if (pair) bytes.push(parseInt(pair, 16));
    }
  }
  return Uint8Array.from(bytes);
}

// A member's value as a tuning file spells it: a decimal number or "0x..".
export function numericValue(value) {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && /^0x[0-9a-f]+$/i.test(value)) return parseInt(value, 16);
  if (typeof value === 'string' && /^-?\d+$/.test(value)) return Number(value);
  return NaN;
}

export function hexByte(byte) {
  return byte.toString(16).padStart(2, '0');
}
