// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// The page's half of the web host: a canvas, the keyboard, taps and Web Audio
// for the machine that runs in intro.wasm. Everything the intro does happens
// in there; this only shows, plays and passes keys on.

const stage = document.getElementById('stage');
const screenCanvas = document.getElementById('screen');
const promptBox = document.getElementById('start');
const statusLine = document.getElementById('status');
const resultBlock = document.getElementById('result');

// A phone or a tablet: taps are its keys, and the page says so.
let touchDevice = matchMedia('(pointer: coarse)').matches;

// The canvas holds the picture at the mode's native size (320x200 or
// 720x400) and the compositor scales it to the 4:3 box, sharp: the page
// draws each new picture once, small, and nothing when only the box changes.
// Drawn offscreen, a picture goes to the compositor without a frame of the
// page's own (no style, layout or paint of the document), as soon as the
// machine has made it.
const surface = screenCanvas.transferControlToOffscreen
  ? screenCanvas.transferControlToOffscreen()
  : screenCanvas;
const screenContext = surface.getContext('2d', { alpha: false });

function fitScreen() {
  const box = stage.getBoundingClientRect();
  const width = Math.max(1, Math.min(box.width, (box.height * 4) / 3));
  screenCanvas.style.width = `${width}px`;
  screenCanvas.style.height = `${(width * 3) / 4}px`;
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (stage.requestFullscreen) {
    stage.requestFullscreen().catch(() => {});
  }
}

// The sound: a worklet plays what the machine rendered, a little behind it.
let audio = null;
// The machine's wait in progress: its timer, and the time it ends, for the
// worklet's clock to end it when the page is hidden and timers are slowed.
let sleeper = null;
// Once the intro has ended, a tap or a key starts it again.
let machineEnded = false;

// The first gesture a browser accepts for sound everywhere: a click or the
// end of a touch, or a key. A touch's pointerdown does not count.
const kGestures = ['click', 'pointerup', 'touchend', 'keydown'];

function showPrompt(text) {
  promptBox.textContent = text;
  promptBox.classList.toggle('again', machineEnded);
  promptBox.style.display = 'flex';
}

function untilGesture(text) {
  showPrompt(text);
  return new Promise((resolve) => {
    const start = (event) => {
      if (event.type === 'keydown' && isHostKey(event)) return;
      // The gesture only starts: it is no tap or key for the intro.
      if (event.cancelable) event.preventDefault();
      event.stopPropagation();
      for (const type of kGestures) removeEventListener(type, start, true);
      promptBox.style.display = 'none';
      resolve();
    };
    for (const type of kGestures) addEventListener(type, start, true);
  });
}

const kSoundPostSeconds = 0.02;
let soundBlock = null;
let soundFill = 0;

function postSound() {
  if (soundFill === 0) return;
  const block = soundBlock.slice(0, soundFill);
  audio.node.port.postMessage(block, [block.buffer]);
  soundFill = 0;
}

function tellWorklet(message) {
  if (audio) audio.node.port.postMessage(message);
}

function onWorkletMessage(event) {
  const message = event.data;
  if (message.tick) {
    if (sleeper && performance.now() >= sleeper.due) sleeper.wake();
  } else if (message.firstSound) {
    introSound.firstSoundAt = performance.now();
  } else if (message.frames !== undefined) {
    introSound.answer(message);
  }
}

// What the worklet has played, for whoever measures the page (the browser
// test): its frames, the time the machine was switched on and the time its
// first sound reached the worklet, both in performance.now() milliseconds.
const introSound = {
  machineStartAt: null,
  firstSoundAt: null,
  waiting: [],
  frames() {
    return new Promise((resolve) => {
      if (!audio) {
        resolve(null);
        return;
      }
      introSound.waiting.push(resolve);
      tellWorklet({ count: true });
    });
  },
  answer(message) {
    for (const resolve of introSound.waiting.splice(0)) resolve(message);
  },
};

const introPage = {
  // Draws the machine's newest frame, if it has one the canvas has not shown.
  present() {
    if (!Module._intro_present || !Module._intro_present()) return false;
    const width = Module._intro_frame_width();
    const height = Module._intro_frame_height();
    const pixels = Module._intro_frame_pixels();
    if (surface.width !== width || surface.height !== height) {
      surface.width = width;
      surface.height = height;
      showHint(width === 320);
    }
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, width * height * 4);
    screenContext.putImageData(new ImageData(bytes, width, height), 0, 0);
    notePicture();
    return true;
  },

  // A hidden page draws nothing; the newest picture waits for it to show.
  // (The run's last one is drawn anyway, page_show_frame.)
  frameReady() {
    if (!document.hidden) introPage.present();
  },

  sleep(ms, wakeUp) {
    const wake = () => {
      clearTimeout(sleeper.timer);
      sleeper = null;
      wakeUp();
    };
    sleeper = { due: performance.now() + ms, timer: setTimeout(wake, ms), wake };
  },

  // Resolves with the sample rate once sound can play (0: no sound). A
  // browser that wants a gesture first gets "Click to start".
  async startAudio() {
    statusLine.textContent = '';
    if (!audio) {
      try {
        const context = new AudioContext({ latencyHint: 'interactive' });
        await context.audioWorklet.addModule('sound-worklet.js');
        const node = new AudioWorkletNode(context, 'intro-sound', { outputChannelCount: [2] });
        node.connect(context.destination);
        node.port.onmessage = onWorkletMessage;
        audio = { context, node };
        tellWorklet({ ticks: document.hidden });
      } catch (error) {
        introPage.status(`No sound: ${error}`, true);
      }
    }
    if (audio && audio.context.state !== 'running') {
      // Resumed inside the gesture's own handler, where the browser allows it.
      const resumed = untilGesture(touchDevice ? 'Tap to start' : 'Click to start').then(() =>
        audio.context.resume());
      await resumed.catch(() => {});
    }
    tellWorklet({ restart: true });
    introSound.machineStartAt = performance.now();
    introSound.firstSoundAt = null;
    return audio ? audio.context.sampleRate : 0;
  },

  // The machine's sound comes with every frame; it goes to the worklet in
  // blocks of 20 ms or more, since each message to the worklet costs more
  // than the sound in it.
  playAudio(samples) {
    if (!audio) return;
    const minimum = Math.round(audio.context.sampleRate * kSoundPostSeconds);
    if (!soundBlock || soundBlock.length < soundFill + samples.length) {
      const grown = new Float32Array(Math.max(minimum, soundFill + samples.length) * 2);
      if (soundBlock) grown.set(soundBlock.subarray(0, soundFill));
      soundBlock = grown;
    }
    for (let i = 0; i < samples.length; ++i) soundBlock[soundFill + i] = samples[i] / 32768;
    soundFill += samples.length;
    if (soundFill >= minimum) postSound();
  },

  status(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', isError);
  },

  // The virtual run's figures, for whoever reads the page (the browser test).
  report(json) {
    resultBlock.textContent = json;
    resultBlock.dataset.done = 'true';
  },

  // The last picture stays; the sound and the drawing rest until asked again.
  ended() {
    machineEnded = true;
    showHint(false);
    if (audio) {
      postSound();
      audio.context.suspend();
    }
    untilGesture(touchDevice ? 'Tap to play again' : 'Play again')
      .then(() => audio && audio.context.resume())
      .catch(() => {})
      .then(() => {
        machineEnded = false;
        resultBlock.dataset.done = 'false';
        Module.callMain(Module.arguments);
      });
  },
};

// On a phone the picture's "press any key" needs a word about taps.
function showHint(inEffect) {
  if (touchDevice && !machineEnded) introPage.status(inEffect ? 'tap or press any key' : '', false);
}

const kModifierBits = { Shift: 1, Control: 2, Alt: 4, AltGraph: 4, CapsLock: 8, NumLock: 16 };
const kKeyCodeBytes = 32; // intro_key_code's buffer, with its NUL

function modifierBits(event) {
  let bits = 0;
  for (const [name, bit] of Object.entries(kModifierBits)) {
    if (event.getModifierState(name)) bits |= bit;
  }
  return bits;
}

// The page's own keys, decided here before anything reaches the machine: a
// call into a machine in a wait may come back as a Promise, and the page
// never waits on it.
function isHostKey(event) {
  const alt = event.getModifierState('Alt') || event.getModifierState('AltGraph');
  const enter = event.code === 'Enter' || event.code === 'NumpadEnter';
  return event.code === 'F11' || (enter && alt && !event.getModifierState('Control'));
}

// Hands a key to the machine's host, which only queues it; true when the PC
// has the key and a machine runs to take it. Plain calls of the exports
// return at once even while the machine waits.
function passKey(code, down, modifiers) {
  if (!Module._intro_key_code) return false;
  Module.stringToUTF8(code, Module._intro_key_code(), kKeyCodeBytes);
  if (!down) {
    Module._intro_key_up();
    return false;
  }
  return Module._intro_key_down(modifiers) !== 0;
}

addEventListener('keydown', (event) => {
  if (isHostKey(event)) {
    event.preventDefault();
    if (!event.repeat) toggleFullscreen();
    return;
  }
  // The PC's keys are its own: no browser shortcut fires with them. Keys it
  // does not have (media and volume keys, F13 and up) stay the browser's.
  if (passKey(event.code, true, modifierBits(event))) event.preventDefault();
});
addEventListener('keyup', (event) => {
  if (!isHostKey(event)) passKey(event.code, false, 0);
});

// A tap or a click is the space bar for the intro; two in a moment toggle
// fullscreen instead, so a single one waits that moment before it counts.
const kDoubleTapMs = 300;
let pendingTap = null;

function tapSpace() {
  pendingTap = null;
  passKey('Space', true, 0);
  passKey('Space', false, 0);
}

stage.addEventListener('pointerup', (event) => {
  if (!event.isPrimary || event.button > 0) return;
  if (event.pointerType === 'touch' && !touchDevice) {
    touchDevice = true;
    showHint(surface.width === 320);
  }
  if (pendingTap) {
    clearTimeout(pendingTap);
    pendingTap = null;
    toggleFullscreen();
  } else {
    pendingTap = setTimeout(tapSpace, kDoubleTapMs);
  }
});
addEventListener('resize', fitScreen);
document.addEventListener('fullscreenchange', fitScreen);
// Hidden, the page's timers wake once a second: the worklet's clock wakes
// the machine's waits instead, so it keeps its pace and its music's.
document.addEventListener('visibilitychange', () => {
  tellWorklet({ ticks: document.hidden });
  if (!document.hidden) introPage.present();
});

// The intervals in milliseconds between the new pictures drawn, the last
// 4096, oldest first, for a benchmark that reads them from outside
// (bench/hosts/web_cpu.py).
const kKeptFrameIntervals = 4096;
const introFrameIntervals = [];
let lastNewPicture = null;

function notePicture() {
  const now = performance.now();
  if (lastNewPicture !== null) {
    if (introFrameIntervals.length === kKeptFrameIntervals) introFrameIntervals.shift();
    introFrameIntervals.push(now - lastNewPicture);
  }
  lastNewPicture = now;
}

var Module = {
  arguments: [location.search],
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => introPage.status(`The intro stopped: ${what}`, true),
};
fitScreen();
