// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// Plays the blocks of sound the machine renders, in order, on both channels.
// It starts once a little is queued and keeps the queue short, so the sound
// stays a steady few tens of milliseconds behind the picture. While the page
// is hidden it also ticks for the page, whose own timers are slowed then.

const kStartSeconds = 0.04;
const kMostSeconds = 0.12;
// A tick every this many render quanta (128 frames each): about 9 ms.
const kQuantaPerTick = 3;

class IntroSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0; // into the first block
    this.queued = 0; // samples not yet played
    this.playing = false;
    this.ticks = false;
    this.quanta = 0;
    this.frames = 0; // rendered since the machine was switched on
    this.soundFrames = 0; // of which from the machine's sound
    this.heardSound = false;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message instanceof Float32Array) {
        this.queue(message);
      } else if (message.ticks !== undefined) {
        this.ticks = message.ticks;
      } else if (message.restart) {
        this.frames = 0;
        this.soundFrames = 0;
        this.heardSound = false;
      } else if (message.count) {
        this.port.postMessage({ frames: this.frames, soundFrames: this.soundFrames });
      }
    };
  }

  queue(block) {
    this.blocks.push(block);
    this.queued += block.length;
    // After a stall the machine catches up in one go: the oldest sound is
    // dropped rather than played late.
    while (this.queued > kMostSeconds * sampleRate && this.blocks.length > 1) {
      this.queued -= this.blocks[0].length - this.offset;
      this.blocks.shift();
      this.offset = 0;
    }
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const out = channels[0];
    const frames = out.length;
    if (!this.playing && this.queued >= kStartSeconds * sampleRate) this.playing = true;
    let filled = 0;
    while (this.playing && filled < frames) {
      if (this.blocks.length === 0) {
        // Ran dry: wait for a little again before going on.
        this.playing = false;
        break;
      }
      const block = this.blocks[0];
      const count = Math.min(frames - filled, block.length - this.offset);
      out.set(block.subarray(this.offset, this.offset + count), filled);
      filled += count;
      this.offset += count;
      this.queued -= count;
      if (this.offset === block.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, filled);
    for (let c = 1; c < channels.length; ++c) channels[c].set(out);
    this.frames += frames;
    this.soundFrames += filled;
    if (!this.heardSound && filled > 0 && out.some((value) => value !== 0)) {
      this.heardSound = true;
      this.port.postMessage({ firstSound: true });
    }
    if (this.ticks && ++this.quanta >= kQuantaPerTick) {
      this.quanta = 0;
      this.port.postMessage({ tick: true });
    }
    return true;
  }
}

registerProcessor('intro-sound', IntroSound);
