// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

// What the web host asks of the page's JavaScript (page/page.js, the object
// `introPage`). Nothing else of the host calls JavaScript.
extern "C" {
// Gets the page ready to play: Web Audio with its worklet, started at once or,
// when the browser wants a gesture first, after "click to start" was clicked
// (or a key pressed). Returns the audio's sample rate, or 0 when the page has
// no sound. The machine waits for this before it is switched on.
int page_start_audio();
// Hands `count` samples of sound to the worklet.
void page_play_audio(const std::int16_t* samples, int count);
// Gives the page its thread back for `ms` milliseconds (asynchronous, as
// page_start_audio): a timer wakes the machine, or while the page is hidden,
// where timers wake once a second, the sound worklet's clock does.
void page_sleep(int ms);
// The machine has a picture the canvas does not show: the page draws it now
// (intro_present), or when it is shown again if it is hidden. Nothing is
// drawn while nothing changes.
void page_frame_ready();
// Draws the newest frame now, hidden or not: the run's last picture.
void page_show_frame();
// A line for the page's status: the run's end, an error.
void page_status(const char* text, int isError);
// The run on the virtual clock has ended: the page shows its phases' hashes.
void page_report(const char* json);
// The intro has ended by itself: the page keeps its last picture, lets the
// sound rest and offers to play it again.
void page_run_ended();
}
