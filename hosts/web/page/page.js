// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// The page's half of the web host: a canvas, the keyboard and Web Audio for
// the machine that runs in intro.wasm. Everything the intro does happens in
// there; this only shows, plays and passes keys on.

const stage = document.getElementById('stage');
const screenCanvas = document.getElementById('screen');
const startBanner = document.getElementById('start');
const statusLine = document.getElementById('status');
const resultBlock = document.getElementById('result');

// The picture at its native size (320x200 or 720x400), then at a whole
// multiple of it, sharp; that one is drawn smoothly down onto the screen, so
// every pixel keeps its edges and the picture keeps its 4:3 shape.
const nativeCanvas = document.createElement('canvas');
const nativeContext = nativeCanvas.getContext('2d');
const sharpCanvas = document.createElement('canvas');
const sharpContext = sharpCanvas.getContext('2d');
const screenContext = screenCanvas.getContext('2d');
let hasPicture = false;

function fitScreen() {
  const box = stage.getBoundingClientRect();
  const width = Math.max(1, Math.min(box.width, (box.height * 4) / 3));
  const height = (width * 3) / 4;
  screenCanvas.style.width = `${width}px`;
  screenCanvas.style.height = `${height}px`;
  screenCanvas.width = Math.round(width * devicePixelRatio);
  screenCanvas.height = Math.round(height * devicePixelRatio);
  drawScreen();
}

function drawScreen() {
  if (!hasPicture) return;
  const multipleX = Math.max(1, Math.ceil(screenCanvas.width / nativeCanvas.width));
  const multipleY = Math.max(1, Math.ceil(screenCanvas.height / nativeCanvas.height));
  const sharpWidth = nativeCanvas.width * multipleX;
  const sharpHeight = nativeCanvas.height * multipleY;
  if (sharpCanvas.width !== sharpWidth || sharpCanvas.height !== sharpHeight) {
    sharpCanvas.width = sharpWidth;
    sharpCanvas.height = sharpHeight;
  }
  sharpContext.imageSmoothingEnabled = false;
  sharpContext.drawImage(nativeCanvas, 0, 0, sharpWidth, sharpHeight);
  screenContext.imageSmoothingEnabled = true;
  screenContext.imageSmoothingQuality = 'high';
  screenContext.drawImage(sharpCanvas, 0, 0, screenCanvas.width, screenCanvas.height);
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

const introPage = {
  // Draws the machine's newest frame, if it has one the canvas has not shown.
  present() {
    if (!Module._intro_present || !Module._intro_present()) return;
    const width = Module._intro_frame_width();
    const height = Module._intro_frame_height();
    const pixels = Module._intro_frame_pixels();
    if (nativeCanvas.width !== width || nativeCanvas.height !== height) {
      nativeCanvas.width = width;
      nativeCanvas.height = height;
    }
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, width * height * 4);
    nativeContext.putImageData(new ImageData(bytes, width, height), 0, 0);
    hasPicture = true;
    drawScreen();
  },

  // Resolves with the sample rate once sound can play (0: no sound). A
  // browser that wants a gesture first gets "Click to start".
  async startAudio() {
    statusLine.textContent = '';
    try {
      const context = new AudioContext({ latencyHint: 'interactive' });
      await context.audioWorklet.addModule('sound-worklet.js');
      const node = new AudioWorkletNode(context, 'intro-sound', { outputChannelCount: [2] });
      node.connect(context.destination);
      audio = { context, node };
    } catch (error) {
      introPage.status(`No sound: ${error}`, true);
    }
    if (audio && audio.context.state !== 'running') {
      startBanner.style.display = 'flex';
      await new Promise((resolve) => {
        const start = (event) => {
          event.preventDefault();
          removeEventListener('pointerdown', start, true);
          removeEventListener('keydown', start, true);
          startBanner.style.display = 'none';
          audio.context.resume().then(resolve, resolve);
        };
        addEventListener('pointerdown', start, true);
        addEventListener('keydown', start, true);
      });
    }
    return audio ? audio.context.sampleRate : 0;
  },

  playAudio(samples) {
    if (!audio) return;
    const block = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) block[i] = samples[i] / 32768;
    audio.node.port.postMessage(block, [block.buffer]);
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
};

const kModifierBits = { Shift: 1, Control: 2, Alt: 4, AltGraph: 4, CapsLock: 8, NumLock: 16 };
const kKeyCodeBytes = 32; // intro_key_code's buffer, with its NUL

function modifierBits(event) {
  let bits = 0;
  for (const [name, bit] of Object.entries(kModifierBits)) {
    if (event.getModifierState(name)) bits |= bit;
  }
  return bits;
}

// The page's own keys, decided here: the machine may be in a wait, and the
// page never waits on it.
function isFullscreenKey(event) {
  const alt = event.getModifierState('Alt') || event.getModifierState('AltGraph');
  const enter = event.code === 'Enter' || event.code === 'NumpadEnter';
  return event.code === 'F11' || (enter && alt && !event.getModifierState('Control'));
}

// Hands a key to the machine's host, which only queues it; true when the PC
// has the key. Plain calls of the exports return at once even while the
// machine waits.
function passKey(event, down) {
  if (!Module._intro_key_code) return false;
  Module.stringToUTF8(event.code, Module._intro_key_code(), kKeyCodeBytes);
  if (!down) {
    Module._intro_key_up();
    return false;
  }
  return Module._intro_key_down(modifierBits(event)) !== 0;
}

addEventListener('keydown', (event) => {
  if (isFullscreenKey(event)) {
    event.preventDefault();
    if (!event.repeat) toggleFullscreen();
    return;
  }
  // The PC's keys are its own: no browser shortcut fires with them. Keys it
  // does not have (media keys, F13 and up) stay the browser's.
  if (passKey(event, true)) event.preventDefault();
});
addEventListener('keyup', (event) => {
  if (!isFullscreenKey(event)) passKey(event, false);
});
stage.addEventListener('dblclick', toggleFullscreen);
addEventListener('resize', fitScreen);
document.addEventListener('fullscreenchange', fitScreen);

// The last animation frames' intervals in milliseconds, oldest first, for a
// benchmark that reads them from outside (bench/hosts/web_cpu.py).
const kKeptFrameIntervals = 4096;
const introFrameIntervals = [];
let lastAnimationFrame = null;

// The display paces only the drawing; the machine keeps its own time.
function onAnimationFrame(now) {
  if (lastAnimationFrame !== null) {
    if (introFrameIntervals.length === kKeptFrameIntervals) introFrameIntervals.shift();
    introFrameIntervals.push(now - lastAnimationFrame);
  }
  lastAnimationFrame = now;
  introPage.present();
  requestAnimationFrame(onAnimationFrame);
}

var Module = {
  arguments: [location.search],
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => introPage.status(`The intro stopped: ${what}`, true),
  onRuntimeInitialized: () => {
    fitScreen();
    requestAnimationFrame(onAnimationFrame);
  },
};
