// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/page_bridge.h"

#include <emscripten.h>

// Thin: each call is the page's method of the same meaning. (No arrow
// functions here: clang-format takes these bodies for C++ and splits "=>".)

// Asynchronous: the machine's stack is put aside until the promise settles
// (it is one of the link's ASYNCIFY_IMPORTS).
EM_JS(int, page_start_audio, (),
      { return Asyncify.handleAsync(function() { return introPage.startAudio(); }); });

EM_JS(void, page_play_audio, (const std::int16_t* samples, int count),
      { introPage.playAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });

// Asynchronous too: the timer's or the worklet's wake-up takes it up again.
EM_JS(void, page_sleep, (int ms),
      { Asyncify.handleSleep(function(wakeUp) { introPage.sleep(ms, wakeUp); }); });

EM_JS(void, page_frame_ready, (), { introPage.frameReady(); });

EM_JS(void, page_show_frame, (), { introPage.present(); });

EM_JS(void, page_status, (const char* text, int isError),
      { introPage.status(UTF8ToString(text), isError != 0); });

EM_JS(void, page_report, (const char* json), { introPage.report(UTF8ToString(json)); });

EM_JS(void, page_run_ended, (), { introPage.ended(); });
