// The page's side of the browser edition: the 80x25 cells and the cursor, the key queue, the
// text for screen readers and the line that ends a run. web_session.cpp calls it through
// Module.miaidPage; nothing here knows the program's screens.
//
// The page contract: #screen holds 25 rows of 80 cells (and #cursor); a cell's text is its
// glyph, its classes f0-f15 and b0-b7 its colours, `blink` its blink bit, which hides only the
// glyph (the span inside the cell). #screen's data-state is `waiting` while the program waits
// for a key, `ended` once the run has ended and `running` otherwise, from the moment a key is
// queued.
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
  const ended = document.getElementById('ended');
  const spoken = document.getElementById('spoken');
  const scrolled = document.getElementById('scrolled');
  const cursorBar = cursor.firstElementChild;
  const glyphs = [];  // the span inside each cell, in screen order
  const cells = [];
  const attributes = [];

  let queue = [];
  let breakPressed = false;
  let wake = null;  // resolves the key wait
  let runEnded = false;
  let sawKeyDown = false;  // the last text input came with a key of its own

  for (let row = 0; row < ROWS; ++row) {
    const line = document.createElement('div');
    for (let column = 0; column < COLUMNS; ++column) {
      const cell = document.createElement('span');
      const glyph = document.createElement('span');
      glyph.textContent = ' ';
      cell.className = 'f7 b0';
      cell.appendChild(glyph);
      line.appendChild(cell);
      glyphs.push(glyph);
      cells.push(cell);
      attributes.push(7);
    }
    screen.insertBefore(line, cursor);
  }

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
    return queue.length ? queue.shift() : NO_KEY;
  }

  // A key event as the PC key it stands for: undefined for a key the program ignores.
  function pcKeyOf(event) {
    const held = event.ctrlKey || event.altKey || event.metaKey;
    if (event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey &&
        (event.key === '\\' || event.code === 'Backslash')) {
      return BREAK;
    }
    if ((event.key === 'Pause' || event.key === 'Cancel') && !event.altKey && !event.shiftKey) {
      return BREAK;
    }
    if (held) return undefined;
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

  document.addEventListener('keydown', function (event) {
    if (runEnded || event.isComposing) return;
    const key = pcKeyOf(event);
    if (key !== undefined) {
      event.preventDefault();
      queueKey(key);
    } else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey) {
      // A character the program ignores is not typed into the hidden input either.
      event.preventDefault();
    } else {
      // Whatever text this key puts into the hidden input was judged here already.
      sawKeyDown = event.key !== 'Unidentified' && event.key !== 'Process';
    }
  });
  document.addEventListener('keyup', function () { sawKeyDown = false; });

  // An on-screen keyboard sends text to the hidden input, often without key events of its own.
  keys.addEventListener('input', function (event) {
    const text = keys.value;
    keys.value = '';
    if (sawKeyDown || runEnded) {
      sawKeyDown = false;
      return;
    }
    if (event.inputType === 'deleteContentBackward') {
      queueKey(BACKSPACE);
      return;
    }
    if (event.inputType === 'insertLineBreak') {
      queueKey(ENTER);
      return;
    }
    for (const character of text) {
      const code = character.charCodeAt(0);
      if (character.length === 1 && code >= 32 && code <= 126) queueKey(code);
    }
  });

  // A click anywhere gives the screen the keyboard; on a tablet it brings up the on-screen one.
  document.addEventListener('click', function (event) {
    if (event.target.closest && event.target.closest('button, a')) return;
    keys.focus({ preventScroll: true });
  });

  // The lines for screen readers: those of the present run, a few dozen.
  function say(text) {
    const line = document.createElement('p');
    line.textContent = text;
    spoken.appendChild(line);
  }

  function begin() {
    queue = [];
    breakPressed = false;
    wake = null;
    runEnded = false;
    spoken.textContent = '';
    scrolled.textContent = '';
    ended.hidden = true;
    setState('running');
  }

  // `text`: the run's rows as text, those that scrolled off first, then the screen's 25; the
  // rows that scrolled off precede the screen on paper.
  function end(text) {
    const lines = text.split('\n');
    lines.pop();
    scrolled.textContent = lines.slice(0, Math.max(0, lines.length - ROWS)).join('\n');
    runEnded = true;
    queue = [];
    setState('ended');
    ended.hidden = false;
  }

  document.getElementById('again').addEventListener('click', function () {
    keys.focus({ preventScroll: true });
    _main(0, 0);
  });

  keys.focus({ preventScroll: true });

  return {
    begin: begin,
    show: show,
    say: say,
    takeKey: takeKey,
    nextKey: function () {
      const key = takeKey();
      if (key !== NO_KEY) return Promise.resolve(key);
      setState('waiting');
      return new Promise(function (resolve) { wake = resolve; });
    },
    breakPressed: function () { return breakPressed ? 1 : 0; },
    discardKeys: function () { queue = []; },
    end: end,
  };
})();

// The program is compiled from the embedded WebAssembly itself, with no fetch of it.
Module['instantiateWasm'] = function (imports, receive) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(function (result) {
    receive(result.instance, result.module);
  });
  return {};
};
