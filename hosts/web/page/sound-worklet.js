// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// Plays the blocks of sound the machine renders, in order, on both channels.
// It starts once a little is queued and keeps the queue short, so the sound
// stays a steady few tens of milliseconds behind the picture.

const kStartSeconds = 0.04;
const kMostSeconds = 0.12;

class IntroSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0; // into the first block
    this.queued = 0; // samples not yet played
    this.playing = false;
    this.port.onmessage = (event) => {
      this.blocks.push(event.data);
      this.queued += event.data.length;
      // After a stall the machine catches up in one go: the oldest sound is
      // dropped rather than played late.
      while (this.queued > kMostSeconds * sampleRate && this.blocks.length > 1) {
        this.queued -= this.blocks[0].length - this.offset;
        this.blocks.shift();
        this.offset = 0;
      }
    };
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const frames = channels[0].length;
    if (!this.playing && this.queued >= kStartSeconds * sampleRate) this.playing = true;
    for (let i = 0; i < frames; ++i) {
      let value = 0;
      if (this.playing && this.blocks.length > 0) {
        const block = this.blocks[0];
        value = block[this.offset++];
        --this.queued;
        if (this.offset === block.length) {
          this.blocks.shift();
          this.offset = 0;
        }
      } else {
        // Ran dry: wait for a little again before going on.
        this.playing = false;
      }
      for (const channel of channels) channel[i] = value;
    }
    return true;
  }
}

registerProcessor('intro-sound', IntroSound);
