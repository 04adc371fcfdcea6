// The page's side of the browser edition: the 80x25 cells and the cursor, the key queue, the
// text for screen readers and the line that ends a run. web_session.cpp calls it through
// Module.miaidPage; nothing here knows the program's screens.
//
// The page contract: #screen holds 25 rows of 80 cells (and #cursor); a cell's text is its
// glyph, its classes f0-f15 and b0-b7 its colours, `blink` its blink bit, which hides only the
// glyph (the span inside the cell). #screen's data-state is `waiting` while the program waits
// for a key, `ended` once the run has ended and `running` otherwise, from the moment a key is
// queued. #keys, the input that has the keyboard, holds the answer being typed.
Module['miaidPage'] = (function () {
  'use strict';
  // The PC keyboard's codes for the keys the program takes: the character code, or 256 times
  // the extended code (the Left arrow).
  const ENTER = 13;
  const BACKSPACE = 8;
  const ESCAPE = 27;
  const LEFT_ARROW = 75 * 256;
  const NO_KEY = -2;
  const BREAK = -1;
  const ROWS = 25;
  const COLUMNS = 80;
  // The PC's blink: the cursor changes every 8 frames of 70 Hz, blinking text every 16.
  const CURSOR_PHASE_MS = 8000 / 70;

  const screen = document.getElementById('screen');
  const cursor = document.getElementById('cursor');
  const keys = document.getElementById('keys');
  const rule = document.getElementById('rule');
  const ended = document.getElementById('ended');
  const again = document.getElementById('again');
  const spoken = document.getElementById('spoken');
  const scrolled = document.getElementById('scrolled');
  const cursorBar = cursor.firstElementChild;
  const cells = [];
  const glyphs = [];  // the span inside each cell, in screen order
  const attributes = new Uint8Array(ROWS * COLUMNS).fill(7);

  let queue = [];
  let breakPressed = false;
  let wake = null;  // resolves the key wait
  let runEnded = false;
  let composing = false;
  let shortcut = false;    // the key down is a browser's shortcut: Meta, or Ctrl without Alt
  let answer = '';         // the answer being typed, as the program has it
  let typedText = false;   // the program took a printable key
  let answered = false;    // and then an Enter: an answer would be lost on leaving
  let reportText = '';     // the run as text, once it has ended
  let copyingReport = false;

  // The 2000 cells in one go: a row is a div of 80 spans, each holding its glyph's span.
  screen.insertAdjacentHTML('afterbegin',
    ('<div>' + '<span class="f7 b0"><span> </span></span>'.repeat(COLUMNS) + '</div>').repeat(ROWS));
  for (let row = 0; row < ROWS; ++row) {
    for (const cell of screen.children[row].children) {
      cells.push(cell);
      glyphs.push(cell.firstChild);
    }
  }

  // More contrast, where the user asks for it: a colour under 4.5:1 on its ground is moved
  // toward white (on a dark ground) or black until it reaches 4.5:1; the others stay.
  const PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
  function luminance(rgb) {
    let sum = 0;
    [0.2126, 0.7152, 0.0722].forEach(function (weight, i) {
      const c = ((rgb >> (16 - 8 * i)) & 255) / 255;
      sum += weight * (c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4));
    });
    return sum;
  }
  function contrast(a, b) {
    const x = luminance(a);
    const y = luminance(b);
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  }
  function mix(rgb, toward, share) {
    let mixed = 0;
    for (let shift = 16; shift >= 0; shift -= 8) {
      const c = (rgb >> shift) & 255;
      mixed = (mixed << 8) | Math.round(c + (toward - c) * share);
    }
    return mixed;
  }
  function reaching(fg, bg) {
    const toward = luminance(bg) < 0.18 ? 255 : 0;
    let share = 0;
    while (share < 1 && contrast(mix(fg, toward, share), bg) < 4.5) share += 1 / 32;
    return mix(fg, toward, Math.min(share, 1));
  }
  // Worked out once the setting is on; it may be turned on while the page is open.
  const moreContrast = window.matchMedia('(prefers-contrast: more)');
  let contrastStyle = null;
  function honourContrast() {
    if (contrastStyle || !moreContrast.matches) return;
    let rules = '';
    for (let f = 0; f < 16; ++f) {
      for (let b = 0; b < 8; ++b) {
        const colour = reaching(PALETTE[f], PALETTE[b]);
        if (colour !== PALETTE[f]) {
          rules += '.f' + f + '.b' + b + '{color:#' + (0x1000000 + colour).toString(16).slice(1) + '}';
        }
      }
    }
    contrastStyle = document.head.appendChild(document.createElement('style'));
    contrastStyle.textContent = '@media (prefers-contrast: more){' + rules + '}';
  }
  honourContrast();
  moreContrast.addEventListener('change', honourContrast);

  function setState(state) {
    screen.dataset.state = state;
  }

  let phase = 0;
  setInterval(function () {
    phase = (phase + 1) % 4;
    cursorBar.classList.toggle('off', phase % 2 === 1);
    screen.classList.toggle('blink-off', phase >= 2);
  }, CURSOR_PHASE_MS);

  function show(places, text, row, column, cursorShown) {
    for (let i = 0; i < places.length / 2; ++i) {
      const index = places[2 * i];
      const attribute = places[2 * i + 1];
      glyphs[index].textContent = text[i];
      attributes[index] = attribute;
      cells[index].className = 'f' + (attribute & 15) + ' b' + ((attribute >> 4) & 7) +
                               (attribute & 128 ? ' blink' : '');
    }
    cursor.style.top = (row - 1) + 'em';
    cursor.style.left = ((column - 1) * 9 / 16) + 'em';
    // A PC's cursor takes the colour of the character under it.
    cursor.className = 'f' + (attributes[(row - 1) * COLUMNS + column - 1] & 15) +
                       (cursorShown ? '' : ' hidden');
  }

  function queueKey(key) {
    if (runEnded) return;
    if (key === BREAK) {
      breakPressed = true;
      queue = [];
    } else {
      queue.push(key);
    }
    setState('running');
    if (wake) {
      const resolve = wake;
      wake = null;
      resolve(takeKey());
    }
  }

  function takeKey() {
    if (breakPressed) return BREAK;
    if (!queue.length) return NO_KEY;
    const key = queue.shift();
    if (key === ENTER) {
      answered = answered || typedText;
    } else if (key >= 32 && key <= 126) {
      typedText = true;
    }
    return key;
  }

  // Text as a terminal types it: each printable ASCII character as its key, each line end (CR
  // LF, CR or LF) as Enter, everything else dropped.
  function typeText(text) {
    const lineEnd = /\r\n?|\n/y;
    for (let at = 0; at < text.length;) {
      lineEnd.lastIndex = at;
      if (lineEnd.test(text)) {
        queueKey(ENTER);
        at = lineEnd.lastIndex;
        continue;
      }
      const code = text.charCodeAt(at++);
      if (code >= 32 && code <= 126) queueKey(code);
    }
  }

  // A key event as the PC key it stands for: undefined for a key the program does not take
  // from the key itself. A key with Ctrl, Alt or Meta held is left to the browser: what text it
  // gives (AltGr's characters, which Windows reports with Ctrl and Alt) arrives as input.
  function pcKeyOf(event) {
    if (event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey &&
        (event.key === '\\' || event.code === 'Backslash')) {
      return BREAK;
    }
    if ((event.key === 'Pause' || event.key === 'Cancel') && !event.altKey && !event.shiftKey) {
      return BREAK;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return undefined;
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      return code >= 32 && code <= 126 ? code : undefined;
    }
    switch (event.key) {
      case 'Enter': return ENTER;
      case 'Backspace': return BACKSPACE;
      case 'Escape': return ESCAPE;
      case 'ArrowLeft': return LEFT_ARROW;
    }
    return undefined;
  }

  function keyDown(event) {
    shortcut = event.metaKey || (event.ctrlKey && !event.altKey);
    if (runEnded || composing || event.isComposing || event.key === 'Process') return;
    const key = pcKeyOf(event);
    if (key !== undefined) {
      event.preventDefault();
      queueKey(key);
    } else if (event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) {
      // A character the program ignores is not typed into the input either.
      event.preventDefault();
    }
  }

  // The keys pressed while the page was still being read, kept by the script in its head.
  document.removeEventListener('keydown', window.miaidEarlyKey);
  for (const event of window.miaidEarlyKeys || []) keyDown(event);
  document.addEventListener('keydown', keyDown);
  document.addEventListener('keyup', function () { shortcut = false; });

  // The input holds the answer as the program has it, so that a screen reader can read it back
  // before Enter; an input method composes in it undisturbed.
  function showAnswer() {
    if (composing || keys.value === answer) return;
    keys.value = answer;
    keys.setSelectionRange(answer.length, answer.length);
  }

  // Text that came without a key the page took: an on-screen keyboard, AltGr, an input method's
  // committed text. What it puts into the input is typed, once; what a browser's shortcut puts
  // there (WebKitGTK types the letter of Super+A) is not.
  keys.addEventListener('input', function (event) {
    const type = event.inputType || '';
    if (runEnded || composing || event.isComposing || type.indexOf('Composition') >= 0) return;
    if (shortcut) {
      showAnswer();
      return;
    }
    if (type === 'deleteContentBackward') {
      queueKey(BACKSPACE);
    } else if (type === 'insertLineBreak' || type === 'insertParagraph') {
      queueKey(ENTER);
    } else if (type.indexOf('insert') === 0 && event.data) {
      typeText(event.data);
    }
    showAnswer();
  });
  keys.addEventListener('compositionstart', function () { composing = true; });
  keys.addEventListener('compositionend', function (event) {
    composing = false;
    if (!runEnded) typeText(event.data || '');
    showAnswer();
  });

  // Pasted or dropped text is typed as into a terminal: each line end is Enter.
  function typeTransfer(event, data) {
    if (runEnded || !data) return;
    event.preventDefault();
    typeText(data.getData('text/plain'));
  }
  document.addEventListener('paste', function (event) { typeTransfer(event, event.clipboardData); });
  document.addEventListener('drop', function (event) { typeTransfer(event, event.dataTransfer); });
  document.addEventListener('dragover', function (event) { if (!runEnded) event.preventDefault(); });

  // A click anywhere gives the screen the keyboard; on a tablet it brings up the on-screen one.
  document.addEventListener('click', function (event) {
    if (event.target.closest && event.target.closest('button, a')) return;
    if (!runEnded) keys.focus({ preventScroll: true });
  });

  // Leaving the page asks first once an answer has been entered, until the run has ended.
  window.addEventListener('beforeunload', function (event) {
    if (!answered || runEnded) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // After the run the screen's text can be selected; copied, it is the run as printed: the
  // rows the selection covers, and with the whole screen the rows that scrolled off before it.
  function selectedText(selection) {
    const whole = selection.containsNode(screen, false) ||
                  glyphs.every(function (glyph) { return selection.containsNode(glyph, true); });
    if (whole) return reportText;
    const rows = [];
    for (let row = 0; row < ROWS; ++row) {
      let text = '';
      for (let column = 0; column < COLUMNS; ++column) {
        const glyph = glyphs[row * COLUMNS + column];
        if (selection.containsNode(glyph, true)) text += glyph.textContent;
      }
      if (text) rows.push(text.replace(/\u00a0/g, ' ').replace(/ +$/, ''));
    }
    return rows.join('\n');
  }

  document.addEventListener('copy', function (event) {
    if (!runEnded) return;
    const selection = document.getSelection();
    const fromScreen = selection && !selection.isCollapsed && selection.containsNode(screen, true);
    if (!copyingReport && !fromScreen) return;
    event.clipboardData.setData('text/plain', copyingReport ? reportText : selectedText(selection));
    event.preventDefault();
  });
  document.getElementById('copy').addEventListener('click', function () {
    copyingReport = true;
    try {
      document.execCommand('copy');
    } finally {
      copyingReport = false;
    }
  });

  // The lines for screen readers: those of the present run, a few dozen.
  function say(text) {
    const line = document.createElement('p');
    line.textContent = text;
    spoken.appendChild(line);
  }

  // Before each run the cells are blank in light grey on black, as the program's side takes them
  // to be (page_cells.hpp).
  function blankCells() {
    for (let i = 0; i < ROWS * COLUMNS; ++i) {
      if (attributes[i] === 7 && glyphs[i].textContent === ' ') continue;
      glyphs[i].textContent = ' ';
      cells[i].className = 'f7 b0';
      attributes[i] = 7;
    }
  }

  function begin() {
    blankCells();
    breakPressed = false;
    wake = null;
    runEnded = false;
    answer = '';
    typedText = false;
    answered = false;
    reportText = '';
    spoken.textContent = '';
    scrolled.textContent = '';
    ended.hidden = true;
    rule.hidden = false;
    screen.classList.remove('ended');
    showAnswer();
    setState('running');
  }

  // `text`: the run's rows as text, those that scrolled off first, then the screen's 25; the
  // rows that scrolled off precede the screen on paper.
  function end(text) {
    const lines = text.split('\n');
    lines.pop();
    scrolled.textContent = lines.slice(0, Math.max(0, lines.length - ROWS)).join('\n');
    reportText = text;
    runEnded = true;
    queue = [];
    answer = '';
    showAnswer();
    screen.classList.add('ended');
    setState('ended');
    rule.hidden = true;
    ended.hidden = false;
    say('The assessment has ended.');
    // The keyboard goes to the line that says so, and its buttons follow it. Not to a button:
    // keys typed ahead past the end would press it, and New assessment would wipe the report.
    ended.focus({ preventScroll: true });
  }

  again.addEventListener('click', function () {
    queue = [];
    keys.focus({ preventScroll: true });
    _main(0, 0);
  });

  // Framed by a page of another origin, the page takes the keyboard only when clicked.
  function framedByAnotherOrigin() {
    if (window.top === window.self) return false;
    try {
      return window.top.location.origin !== window.location.origin;
    } catch (e) {
      return true;
    }
  }
  // The keyboard is taken once the program first waits, when the screen is drawn: keys before
  // then reach the document's listener all the same.
  let keyboardTaken = framedByAnotherOrigin();

  return {
    begin: begin,
    show: show,
    say: say,
    answer: function (text) {
      answer = text;
      showAnswer();
    },
    takeKey: takeKey,
    nextKey: function () {
      const key = takeKey();
      if (key !== NO_KEY) return Promise.resolve(key);
      if (!keyboardTaken) {
        keyboardTaken = true;
        keys.focus({ preventScroll: true });
      }
      setState('waiting');
      return new Promise(function (resolve) { wake = resolve; });
    },
    breakPressed: function () { return breakPressed ? 1 : 0; },
    discardKeys: function () { queue = []; },
    end: end,
  };
})();

// The program is compiled from the embedded WebAssembly itself, with no fetch of it, and at
// once: for a module this small the browsers' baseline compilers take a few milliseconds,
// where the asynchronous path took thirty before the program could start.
Module['instantiateWasm'] = function (imports, receive) {
  const module = new WebAssembly.Module(tryParseAsDataURI(wasmBinaryFile));
  receive(new WebAssembly.Instance(module, imports), module);
  return {};
};
