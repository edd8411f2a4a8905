#include "platform/machine/machine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr std::uint16_t Lo(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

// On the real clock, events that fell due while the process was held up are
// caught up for this long at most; the rest of the lost time is given up, so
// the music does not race and the frames do not pile up.
constexpr Nanos kLongestCatchUpNs = 250 * kNanosPerMillisecond;

// The events that hand something to the host (a frame, sound) or that a
// waiting program cannot see happen (the timer tick and its music) may run up
// to this much late on the real clock, sharing a wake-up with the next event.
// They still run at their own machine times, so nothing the machine computes
// changes; the process just sleeps less often.
constexpr Nanos kUnseenEventSlackNs = 2 * kNanosPerMillisecond;

}  // namespace

Machine::Machine(Clock& clock, MachineConfig config)
    : clock_(clock),
      config_(std::move(config)),
      biosData_(memory::kBiosDataSize, 0),
      graphicsMemory_(memory::kGraphicsWindowSize, 0),
      textMemory_(memory::kTextWindowSize, 0),
      bios_(*this),
      console_(*this),
      runtime_(*this) {
  now_ = clock_.Now();
  // The BIOS data area as the power-on self test leaves it.
  auto setWord = [this](std::uint16_t offset, std::uint16_t value) {
    biosData_[offset] = static_cast<std::uint8_t>(value);
    biosData_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  setWord(memory::kBdaKeyboardHead, memory::kBdaKeyboardRingStart);
  setWord(memory::kBdaKeyboardTail, memory::kBdaKeyboardRingStart);
  setWord(memory::kBdaKeyboardBufferStart, memory::kBdaKeyboardRingStart);
  setWord(memory::kBdaKeyboardBufferEnd, memory::kBdaKeyboardRingEnd);
  setWord(memory::kBdaCrtcBase, ports::kCrtcIndex);
  const auto ticks = static_cast<std::uint32_t>(
      ScaleExact(config_.timeOfDayAtStart, kPitInputHz, kPitTickDivisor * kNanosPerSecond) %
      memory::kTicksPerDay);
  setWord(memory::kBdaTickCount, Lo(ticks));
  setWord(memory::kBdaTickCount + 2, Lo(ticks >> 16));

  bios_.SetVideoMode(0x03);
  ScheduleTick(1);
}

Machine::~Machine() = default;

void Machine::BeginOperation() {
  lastRead_.valid = false;
  CheckStopRequest();
  // On the real clock, what fell due while the program computed happens now;
  // an event's own operations (the music player's port writes) don't nest.
  if (!clock_.IsVirtual() && !delivering_) {
    Nanos wall = clock_.Now();
    if (wall - now_ > kLongestCatchUpNs) {
      clock_.Slip(wall - now_ - kLongestCatchUpNs);
      wall = clock_.Now();
    }
    if (wall > now_) {
      while (!scheduler_.Empty() && scheduler_.NextTime() <= wall) {
        now_ = std::max(now_, scheduler_.NextTime());
        RunNextEvent();
      }
      now_ = wall;
    }
  }
}

void Machine::CheckStopRequest() {
  if (stopFlag_) {
    if (const int code = stopFlag_->load(std::memory_order_relaxed); code != 0) {
      throw HostInterrupt{code};
    }
  }
  if (stopRequested_) throw HostInterrupt{stopCode_};
}

void Machine::AdvanceTo(Nanos t) {
  if (config_.timeLimit > 0 && t > config_.timeLimit) {
    RunDueEventsUpTo(config_.timeLimit);
    throw MachineStop("the run reached its bound of " +
                      std::to_string(config_.timeLimit / kNanosPerSecond) +
                      " s of machine time (give a key with --key-at, or raise --max-time)");
  }
  RunDueEventsUpTo(t);
}

void Machine::RunDueEventsUpTo(Nanos t) {
  while (!scheduler_.Empty() && scheduler_.NextTime() <= t) {
    const Nanos at = scheduler_.NextTime();
    // On the real clock one wake-up serves every event whose slack reaches it.
    WaitForClock(clock_.IsVirtual() ? at : std::clamp(scheduler_.LatestWake(), at, t));
    now_ = std::max(now_, at);
    RunNextEvent();
  }
  WaitForClock(t);
  now_ = std::max(now_, t);
}

void Machine::RunNextEvent() {
  delivering_ = true;
  try {
    scheduler_.RunNext();
  } catch (...) {
    delivering_ = false;
    throw;
  }
  delivering_ = false;
  CheckStopRequest();
}

void Machine::WaitForClock(Nanos t) {
  if (clock_.IsVirtual()) {
    clock_.WaitUntil(t);
    return;
  }
  while (clock_.Now() < t) {
    clock_.WaitUntil(t);
    CheckStopRequest();
  }
}

void Machine::AdvanceToNextEvent() {
  // Periodic sources always have their next edge scheduled, so there is one.
  AdvanceTo(scheduler_.NextTime());
}

void Machine::Schedule(Nanos at, Scheduler::Action action) {
  scheduler_.Schedule(at, std::move(action));
}

void Machine::RequestStop(int exitCode) {
  stopRequested_ = true;
  stopCode_ = exitCode;
}

// --- Timer ---------------------------------------------------------------

void Machine::ScheduleTick(std::int64_t n) {
  nextTickAt_ = PitTickTime(n);
  scheduler_.Schedule(
      nextTickAt_,
      [this, n](Nanos) {
        ScheduleTick(n + 1);
        OnTick();
      },
      kUnseenEventSlackNs);
}

void Machine::OnTick() {
  // The BIOS tick handler: count, wrap at midnight, then the user hook.
  std::uint32_t ticks = 0;
  std::memcpy(&ticks, &biosData_[memory::kBdaTickCount], 4);
  if (++ticks >= memory::kTicksPerDay) {
    ticks = 0;
    biosData_[memory::kBdaMidnightFlag] = 1;
  }
  std::memcpy(&biosData_[memory::kBdaTickCount], &ticks, 4);
  if (userTickHook_) userTickHook_();
}

Machine::TickHook Machine::ExchangeUserTickHook(TickHook hook) {
  BeginOperation();
  return std::exchange(userTickHook_, std::move(hook));
}

// --- Display ---------------------------------------------------------------

void Machine::SetVideoMode(VideoMode mode) {
  mode_ = mode;
  dac_.Load(DefaultDac(mode));
  dac_.SetWriteIndex(0);
  crtc_.fill(0);
  if (mode == VideoMode::kGraphics320x200) {
    std::fill(graphicsMemory_.begin(), graphicsMemory_.end(), 0);
  } else {
    for (std::size_t i = 0; i < textMemory_.size(); i += 2) {
      textMemory_[i] = ' ';
      textMemory_[i + 1] = 0x07;
    }
    crtc_[ports::kCrtcCursorStart] = 0x0D;
    crtc_[ports::kCrtcCursorEnd] = 0x0E;
  }
  // The mode set reprograms the CRT controller: a new frame begins now.
  if (audioPeriodNs_ == kAudioWithFrames) FlushAudioUntil(now_);
  timing_.Restart(now_, mode);
  ScheduleFrame(++displayGeneration_, 0);
}

void Machine::ScheduleFrame(std::uint64_t generation, std::int64_t n) {
  rowScanLatchAt_ = timing_.FrameStart(n);
  rowScanLatched_ = false;
  scheduler_.Schedule(
      timing_.ScanOutEnd(n),
      [this, generation, n](Nanos at) {
        if (generation != displayGeneration_) return;
        if (audioPeriodNs_ == kAudioWithFrames) FlushAudioUntil(at);
        OnScanOutEnd(at);
        ScheduleFrame(generation, n + 1);
      },
      kUnseenEventSlackNs);
}

void Machine::SetCrtcRegister(std::uint8_t index, std::uint8_t value) {
  if ((index & 0x1F) == ports::kCrtcPresetRowScan) LatchRowScanBeforeWrite();
  crtc_[index & 0x1F] = value;
}

// The CRT controller takes up the row scan at the start of a frame. Rather
// than an event at every frame start, the value it took is kept when the
// register is first written after that start, or read at the frame's end.
void Machine::LatchRowScanBeforeWrite() {
  if (!rowScanLatched_ && now_ >= rowScanLatchAt_) {
    latchedRowScan_ = crtc_[ports::kCrtcPresetRowScan] & 0x1F;
    rowScanLatched_ = true;
  }
}

void Machine::OnScanOutEnd(Nanos at) {
  ++framesShown_;
  if (!frameSink_) return;
  VideoFrame& frame = frame_;
  frame.time = at;
  frame.number = framesShown_ - 1;
  frame.mode = mode_;
  frame.dac = dac_.Table();
  if (mode_ == VideoMode::kGraphics320x200) {
    frame.pixels.assign(graphicsMemory_.begin(),
                        graphicsMemory_.begin() + kGraphicsWidth * kGraphicsHeight);
    frame.cells.clear();
  } else {
    frame.pixels.clear();
    frame.cells.assign(textMemory_.begin(),
                       textMemory_.begin() + kTextColumns * kTextRowsScanned * 2);
  }
  if (!rowScanLatched_) latchedRowScan_ = crtc_[ports::kCrtcPresetRowScan] & 0x1F;
  frame.presetRowScan = mode_ == VideoMode::kText80x25 ? latchedRowScan_ : 0;
  frame.cursorStart = crtc_[ports::kCrtcCursorStart];
  frame.cursorEnd = crtc_[ports::kCrtcCursorEnd];
  const int location =
      crtc_[ports::kCrtcCursorLocationHigh] << 8 | crtc_[ports::kCrtcCursorLocationLow];
  frame.cursorColumn = location % kTextColumns;
  frame.cursorRow = location / kTextColumns;
  frameSink_->OnFrame(frame);
}

// --- Audio -----------------------------------------------------------------

void Machine::AttachAudioSink(AudioSink* sink, Nanos periodNs) {
  audioSink_ = sink;
  audioPeriodNs_ = periodNs;
  if (periodNs == kAudioWithFrames) return;
  // One chain of hand-overs, whichever is attached first, the sink or the chip.
  if (audioSink_ && !audioScheduled_) {
    audioScheduled_ = true;
    ScheduleAudio(now_ + periodNs);
  }
}

void Machine::ScheduleAudio(Nanos at) {
  scheduler_.Schedule(
      at,
      [this](Nanos when) {
        FlushAudioUntil(when);
        ScheduleAudio(when + audioPeriodNs_);
      },
      kUnseenEventSlackNs);
}

void Machine::FlushAudioUntil(Nanos until) {
  if (!audioSink_ || !chip_) return;
  audioBuffer_.clear();
  chip_->RenderUntil(until, audioBuffer_);
  audioSink_->OnAudio(audioBuffer_, until);
}

void Machine::FlushAudio() { FlushAudioUntil(now_); }

// --- Keyboard --------------------------------------------------------------

void Machine::EnterKeystroke(std::uint8_t scanCode, std::uint8_t character) {
  bios_.EnterKeystroke(Keystroke{scanCode, character});
}

void Machine::ScheduleKeystroke(Nanos at, std::uint8_t scanCode, std::uint8_t character) {
  scheduler_.Schedule(at, [this, scanCode, character](Nanos) {
    EnterKeystroke(scanCode, character);
  });
}

void Machine::PressCtrlBreak() {
  // The BIOS puts a zero word in the ring and raises interrupt 1Bh, which the
  // console's handler notes.
  bios_.EnterKeystroke(Keystroke{0, 0});
  biosData_[memory::kBdaBreakFlag] = 0x80;
  console_.NoteCtrlBreak();
}

// --- Ports -----------------------------------------------------------------

std::uint8_t Machine::In(std::uint16_t port) {
  const std::uint8_t value = ReadPort(port);
  if (portObserver_) portObserver_->OnPortRead(port, value, now_);
  return value;
}

std::uint8_t Machine::ReadPort(std::uint16_t port) {
  switch (port) {
    case ports::kInputStatus1:
      return PolledRead(
          poll::kPort + port,
          [this] {
            return static_cast<std::uint8_t>(
                timing_.InVerticalRetrace(now_) ? ports::kVerticalRetraceBit | 0x01 : 0x00);
          },
          [this] { return timing_.NextRetraceEdge(now_); });
    case ports::kDacData:
      BeginOperation();
      return dac_.ReadData();
    case ports::kDacWriteIndex:
      BeginOperation();
      return dac_.WriteIndex();
    case ports::kCrtcIndex:
      BeginOperation();
      return crtcIndex_;
    case ports::kCrtcData:
      BeginOperation();
      return crtc_[crtcIndex_ & 0x1F];
    case ports::kOplIndex:
    case ports::kOplData:
      BeginOperation();
      return chip_ ? chip_->ReadPort(port, now_) : 0xFF;
    default:
      BeginOperation();
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  BeginOperation();
  if (portObserver_) portObserver_->OnPortWrite(port, value, now_);
  switch (port) {
    case ports::kDacWriteIndex:
      dac_.SetWriteIndex(value);
      break;
    case ports::kDacReadIndex:
      dac_.SetReadIndex(value);
      break;
    case ports::kDacData:
      dac_.WriteData(value);
      break;
    case ports::kCrtcIndex:
      crtcIndex_ = value;
      break;
    case ports::kCrtcData:
      SetCrtcRegister(crtcIndex_, value);
      break;
    case ports::kOplIndex:
    case ports::kOplData:
      if (chip_) chip_->WritePort(port, value, now_);
      break;
    default:
      break;
  }
}

// --- Memory ----------------------------------------------------------------

std::uint8_t* Machine::Locate(std::uint16_t segment, std::uint16_t offset, std::size_t width) {
  const std::uint32_t linear = static_cast<std::uint32_t>(segment) * 16 + offset;
  auto inside = [&](std::uint32_t base, std::size_t size, std::vector<std::uint8_t>& window)
      -> std::uint8_t* {
    if (linear >= base && linear + width <= base + size) return &window[linear - base];
    return nullptr;
  };
  if (auto* p = inside(0x400, memory::kBiosDataSize, biosData_)) return p;
  if (auto* p = inside(0xA0000, memory::kGraphicsWindowSize, graphicsMemory_)) return p;
  if (auto* p = inside(0xB8000, memory::kTextWindowSize, textMemory_)) return p;
  throw std::out_of_range("the machine has no memory at " + std::to_string(segment) + ":" +
                          std::to_string(offset));
}

std::uint8_t Machine::ReadByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t* p = Locate(segment, offset, 1);
  return PolledRead(poll::kMemory + (static_cast<std::uint32_t>(segment) * 16 + offset),
                    [p] { return *p; });
}

std::uint16_t Machine::ReadWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t* p = Locate(segment, offset, 2);
  const bool tickWord = segment == memory::kBiosDataSegment &&
                        (offset == memory::kBdaTickCount || offset == memory::kBdaTickCount + 2);
  std::function<Nanos()> nextChange;
  if (tickWord) {
    nextChange = [this] { return nextTickAt_; };
  }
  return PolledRead(
      poll::kMemory + (static_cast<std::uint32_t>(segment) * 16 + offset),
      [p] { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }, std::move(nextChange));
}

void Machine::WriteByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  BeginOperation();
  *Locate(segment, offset, 1) = value;
}

void Machine::WriteWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  BeginOperation();
  std::uint8_t* p = Locate(segment, offset, 2);
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace platform
