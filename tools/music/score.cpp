// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/music/score.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace tools::music {
namespace {

// Turns score text into a Score in a single pass, one line at a time. A keyword line goes to an
// instrument, pattern or order handler, and a line that opens with a channel's name goes to a
// PatternReader, which writes cells into the newest pattern. What a channel must remember between
// its lines sits in a ChannelState, wiped when the next pattern starts. Instruments have to stand
// above the lines that use them, while order entries may name later patterns, so those are checked
// at the end. The first mistake throws ScoreError with a line number and ends the reading.
constexpr int kDefaultLength = 4;  // a beat, until a line says otherwise

// The words are views into the caller's text, so that text must outlive them. Carriage returns
// count as spaces, which lets lines ending in CR LF read like any other.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
      ++i;
    }
    // Trailing spaces leave start at the end of the text, and this test keeps them from adding an
    // empty word.
    if (i > start) {
      words.push_back(text.substr(start, i - start));
    }
  }
  return words;
}

// A comment starts with a '#' at the start of a word, so sharps such as
// G#4 are left alone.
std::string_view WithoutComment(std::string_view line) {
  // In "C-4 #G#4" the cut falls at the first '#', which follows a space; in "G#4" the '#' follows
  // a letter and stays.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

// The whole word has to be the number: from_chars stops at the first character it can't use, so
// "12x" leaves end short of the word's end and is refused. An empty word, a leading '+' or a value
// too big for an int fails too. Both low and high are allowed values.
int ParseNumber(std::string_view word, int low, int high, int line, std::string_view what) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) {
    throw ScoreError(line, std::string(what) + " must be a number from " + std::to_string(low) +
                               " to " + std::to_string(high) + ", not '" + std::string(word) + "'");
  }
  return value;
}

// --- instruments ----------------------------------------------------------------

Operator ParseOperator(const std::vector<std::string_view>& words, int line) {
  Operator op;
  // The tables map each setting's name to the field of op it fills, so a new numeric setting needs
  // an entry here and one with the same name in highest, where at() would throw without it.
  std::map<std::string_view, int*> numbers = {
      {"multiple", &op.multiple}, {"atten", &op.attenuation}, {"attack", &op.attack},
      {"decay", &op.decay},       {"sustain", &op.sustain},   {"release", &op.release},
      {"wave", &op.wave}};
  const std::map<std::string_view, int> highest = {
      {"multiple", 15}, {"atten", 63},   {"attack", 15}, {"decay", 15},
      {"sustain", 15},  {"release", 15}, {"wave", 3}};
  std::map<std::string_view, bool*> flags = {{"tremolo", &op.tremolo},
                                             {"vibrato", &op.vibrato},
                                             {"hold", &op.hold},
                                             {"ksr", &op.keyScaleRate}};
  // Notes which numeric settings the line gave, since a field left at 0 can't be told from one set
  // to 0.
  std::map<std::string_view, bool> given;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const std::size_t equals = word.find('=');
    // A word without '=' is a flag and can just be switched on; "tremolo=1" is looked up among the
    // numbers instead and refused.
    if (equals == std::string_view::npos) {
      const auto flag = flags.find(word);
      if (flag == flags.end()) {
        throw ScoreError(line, "unknown operator setting '" + std::string(word) + "'");
      }
      *flag->second = true;
      continue;
    }
    // For "attack=12" the key is "attack" and the value "12". The key is also passed on as the
    // name in the range error. A key given twice keeps its last value.
    const std::string_view key = word.substr(0, equals);
    const auto number = numbers.find(key);
    if (number == numbers.end()) {
      throw ScoreError(line, "unknown operator setting '" + std::string(key) + "'");
    }
    *number->second = ParseNumber(word.substr(equals + 1), 0, highest.at(key), line, key);
    given[key] = true;
  }
  // A forgotten attack rate would silence the operator, so the envelope and
  // the level must always be spelt out; only the wave defaults (to a sine).
  for (const std::string_view key :
       {"multiple", "atten", "attack", "decay", "sustain", "release"}) {
    // Looking up a key that was not given inserts false, which is why given is not const.
    if (!given[key]) {
      throw ScoreError(line, std::string(words[0]) + " needs " + std::string(key) + "=");
    }
  }
  return op;
}

// --- pattern lines ------------------------------------------------------------------

// Where one channel has got to in the pattern being read.
struct ChannelState {
  // Set by the channel's first line in the pattern. It separates a channel left out, which gets a
  // key-off, from one begun but not filled, which is an error.
  bool used = false;
  // The next row to write, from 0; it equals kRowsPerPattern once the channel is full.
  int row = 0;
  // The length used by notes, rests, holds and arpeggio groups that give none. It sticks: in
  // "C-4:8 D-4" both notes last 8 rows.
  int length = kDefaultLength;
  // Whether a rest must send a key-off. At the start of a pattern the note of
  // whatever pattern played before may still ring, so assume it does.
  bool sounding = true;
  // The note that 'x' steps strike, empty until an '@' token sets it.
  std::optional<std::uint8_t> hitNote;
  int fall = 0;  // F-number units a ringing hit drops per 'v' step
  // First row of the bar closed by the latest bar line, which '%' copies; -1 until a bar has been
  // closed.
  int lastBarStart = -1;
  // The value of sounding when that bar closed, put back after '%' has copied it.
  bool soundingAfterLastBar = false;
};

// The effect bytes our player acts on; any other would be a silent mistake.
bool PlayerActsOn(std::uint8_t effect) {
  // The high digit selects the command and the low one is its parameter, so most commands are
  // accepted with any parameter. With a high digit of 0 the low digit picks the action itself, and
  // just four of those pass.
  switch (effect >> 4) {
    case 0x0:
      return effect == 0x01 || effect == 0x03 || effect == 0x05 || effect == 0x06;
    case 0x1:
    case 0x2:
    case 0x6:
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
    case 0xF:
      return true;
    default:
      return false;
  }
}

// "{C8}" at the end of a token: the effect byte in two hex digits.
std::optional<std::uint8_t> TakeEffect(std::string_view& token, int line) {
  // A token without a closing brace has no effect and is left untouched.
  if (!token.ends_with('}')) return std::nullopt;
  const std::size_t open = token.rfind('{');
  const std::string_view digits =
      open == std::string_view::npos ? std::string_view() : token.substr(open + 1);
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size() - 1, value, 16);
  // For "C-4{C8}" digits is "C8}", three characters with the brace, and parsing must stop exactly
  // on that brace. "{C}" fails on the size and "{CG}" on where the parse stopped.
  if (digits.size() != 3 || error != std::errc() || end != digits.data() + 2) {
    throw ScoreError(line, "write an effect as two hex digits in braces, as in C-4{C8}, not '" +
                               std::string(token) + "'");
  }
  const auto effect = static_cast<std::uint8_t>(value);
  if (!PlayerActsOn(effect)) {
    throw ScoreError(line, "the player does nothing with effect " + std::string(digits, 0, 2));
  }
  // The caller's token loses its braces here, so what remains can be parsed as if no effect had
  // been written.
  token = token.substr(0, open);
  return effect;
}

// Reads one channel line. It is built afresh for each line and holds references to the pattern and
// the channel's state, so a channel split over several lines carries on at the row, length and hit
// note where its last line stopped.
class PatternReader {
 public:
  PatternReader(Pattern& pattern, int channel, ChannelState& state,
                const std::vector<Instrument>& instruments, int line)
      : pattern_(pattern),
        channel_(channel),
        state_(state),
        instruments_(instruments),
        line_(line) {}

  void Read(const std::vector<std::string_view>& tokens) {
    // The index is shared with the group loop inside, which moves it past the words it gathers, so
    // they are not read again as tokens.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      std::string_view token = tokens[i];
      if (token.starts_with('[')) {
        // An arpeggio group may hold spaces: gather words up to the ']'.
        std::vector<std::string_view> notes;
        std::string_view word = token.substr(1);
        while (true) {
          const std::size_t close = word.find(']');
          if (close != std::string_view::npos) {
            // The test skips an empty piece, so "[ A-3 C-4 ]" gives the same two notes as "[A-3
            // C-4]".
            if (close > 0) {
              notes.push_back(word.substr(0, close));
            }
            // Whatever follows the ']' in the same word, such as "/2:16{C8}", is the suffix that
            // sets step, length and effect.
            Arpeggio(notes, word.substr(close + 1));
            break;
          }
          if (!word.empty()) {
            notes.push_back(word);
          }
          if (++i == tokens.size()) {
            throw ScoreError(line_, "an arpeggio group has no closing ']'");
          }
          word = tokens[i];
        }
      } else {
        Token(token);
      }
    }
  }

 private:
  void Token(std::string_view token) {
    // Kept from before Plain moves the row on, because the effect belongs on the token's first
    // row.
    const int row = state_.row;
    const std::optional<std::uint8_t> effect = TakeEffect(token, line_);
    // Tested on the token after its braces are gone. These tokens set state, mark or copy bars, or
    // fill the effect byte with an instrument number, which an effect would overwrite.
    const bool takesEffect = !token.starts_with('=') && !token.starts_with('@') &&
                             !token.starts_with("fall=") && token != "%" && token != "|";
    if (effect && !takesEffect) {
      throw ScoreError(line_, "an effect goes on a note, a rest, a hold, hits or an arpeggio");
    }
    // The cell is written first and the effect after it, so on a run such as "vv{C8}" the given
    // effect replaces the fall on the first row.
    Plain(token);
    if (effect) {
      pattern_.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel_)].effect =
          *effect;
    }
  }

  // The order of the tests matters: fixed marks and prefixes are taken first, then words made up
  // solely of 'x', '.' and 'v', and what is left must be a note, a rest 'r' or a hold '~'.
  void Plain(std::string_view token) {
    if (token == "|") {
      BarLine();
    } else if (token == "%") {
      RepeatBar();
    } else if (token.starts_with('@')) {
      state_.hitNote = ParseNoteName(token.substr(1), line_);
    } else if (token.starts_with("fall=")) {
      state_.fall = ParseNumber(token.substr(5), 1, 15, line_, "a fall");
    } else if (token.starts_with('=')) {
      // What follows the '=' is an instrument's name, looked up among those defined so far.
      SetInstrument(token.substr(1));
    } else if (token.find_first_not_of("x.v") == std::string_view::npos) {
      Steps(token);
    } else {
      const std::size_t colon = token.find(':');
      const std::string_view name = token.substr(0, colon);
      // A colon changes the channel's length before the token uses it, so "r:8" rests 8 rows and
      // leaves 8 as the length for later tokens.
      if (colon != std::string_view::npos) {
        state_.length = ParseNumber(token.substr(colon + 1), 1, kRowsPerPattern, line_, "a length");
      }
      if (name == "r") {
        Rest(state_.length);
      } else if (name == "~") {
        // A hold just skips rows. Their cells stay zero, so no new note or key-off is written, and
        // sounding keeps its value.
        Advance(state_.length);
      } else {
        Note(ParseNoteName(name, line_), state_.length);
      }
    }
  }

  Cell& Here() {
    // Writing needs a row below 64, whereas Advance lets the row reach 64, the state of a full
    // channel. From row 60 a length of 4 fits exactly and 5 throws.
    if (state_.row >= kRowsPerPattern) {
      throw ScoreError(line_, "the channel runs past row 63 of the pattern");
    }
    return pattern_.rows[static_cast<std::size_t>(state_.row)][static_cast<std::size_t>(channel_)];
  }

  void Advance(int rows) {
    state_.row += rows;
    if (state_.row > kRowsPerPattern) {
      throw ScoreError(line_, "the channel runs past row 63 of the pattern");
    }
  }

  void Note(std::uint8_t note, int rows) {
    // Just the first row gets the note byte; the rest of the length is empty cells. Setting
    // sounding makes the next rest send a key-off.
    Here().note = note;
    state_.sounding = true;
    Advance(rows);
  }

  void Rest(int rows) {
    // In "C-4:4 r:4 r:4" from row 0 the key-off lands on row 4 and the second rest writes nothing,
    // as the channel is already quiet.
    if (state_.sounding) {
      Here().note = kKeyOff;
      state_.sounding = false;
    }
    Advance(rows);
  }

  // The instrument cell takes the row: loading an instrument keys the channel
  // off, so nothing sounds on into the next note.
  void SetInstrument(std::string_view name) {
    const auto found = std::find_if(instruments_.begin(), instruments_.end(),
                                    [name](const Instrument& i) { return i.name == name; });
    if (found == instruments_.end()) {
      throw ScoreError(line_, "no instrument '" + std::string(name) + "' above this line");
    }
    // The whole cell is replaced: the note byte says that an instrument is being set and the
    // effect byte carries its number. That is why the token takes a row of its own, whatever the
    // current length.
    Here() = {static_cast<std::uint8_t>(hsc::kNoteSetInstrument),
              static_cast<std::uint8_t>(found->number)};
    state_.sounding = false;
    Advance(1);
  }

  void Steps(std::string_view steps) {
    // Each character is one row, whatever the current length: 'x' strikes the hit note, 'v' lowers
    // the pitch of what rings, and '.' leaves the row empty.
    for (const char step : steps) {
      if (step == 'x') {
        if (!state_.hitNote) {
          throw ScoreError(line_, "hits need a note first, such as @C-2");
        }
        Here().note = *state_.hitNote;
        state_.sounding = true;
      } else if (step == 'v') {
        if (state_.fall == 0) {
          throw ScoreError(line_, "'v' steps fall by the amount of a fall= before them");
        }
        // The fall goes in the low digit of a 0x2 effect, so fall=3 gives 0x23. Its range of 1 to
        // 15 keeps it inside that digit.
        Here().effect = static_cast<std::uint8_t>(0x20 | state_.fall);
      }
      Advance(1);
    }
  }

  // Cycles through the notes one step at a time: "[A-3 C-4 E-4]/2:16".
  void Arpeggio(const std::vector<std::string_view>& names, std::string_view suffix) {
    if (names.empty()) {
      throw ScoreError(line_, "an arpeggio group needs at least one note");
    }
    // The names are all parsed before a row is written, so a bad one is reported ahead of any
    // change to the pattern.
    std::vector<std::uint8_t> notes;
    for (const std::string_view name : names) {
      notes.push_back(ParseNoteName(name, line_));
    }
    const int firstRow = state_.row;
    // The effect has to come off first, since the step and length after it are parsed as whole
    // numbers.
    const std::optional<std::uint8_t> effect = TakeEffect(suffix, line_);
    int step = 1;
    if (suffix.starts_with('/')) {
      const std::size_t colon = suffix.find(':');
      // Without a colon, find gives npos and substr runs to the end, so "/2" sets the step and
      // keeps the channel's current length.
      step = ParseNumber(suffix.substr(1, colon - 1), 1, kRowsPerBar, line_, "an arpeggio step");
      suffix = colon == std::string_view::npos ? std::string_view() : suffix.substr(colon);
    }
    if (suffix.starts_with(':')) {
      state_.length = ParseNumber(suffix.substr(1), 1, kRowsPerPattern, line_, "a length");
    } else if (!suffix.empty()) {
      throw ScoreError(line_, "unexpected '" + std::string(suffix) + "' after an arpeggio group");
    }
    const int end = state_.row + state_.length;
    // "[A-3 C-4 E-4]/2:16" strikes eight notes two rows apart and ends on the C-4. The min
    // shortens the last note when the step doesn't divide the length: a step of 3 over 16 rows
    // gives five notes of 3 rows and one of 1.
    for (std::size_t i = 0; state_.row < end; ++i) {
      Note(notes[i % notes.size()], std::min(step, end - state_.row));
    }
    if (effect) {
      pattern_.rows[static_cast<std::size_t>(firstRow)][static_cast<std::size_t>(channel_)].effect =
          *effect;
    }
  }

  void BarLine() {
    // A bar line writes nothing; it checks the count. At row 20 the error reports 4 rows past a
    // whole bar.
    if (state_.row % kRowsPerBar != 0) {
      throw ScoreError(line_, "bar ending at row " + std::to_string(state_.row) + " is " +
                                  std::to_string(state_.row % kRowsPerBar) +
                                  " rows past a whole bar of 16");
    }
    // A bar line at row 0 merely opens the pattern and closes no bar. At row 32 the bar to repeat
    // starts at row 16.
    if (state_.row > 0) {
      state_.lastBarStart = state_.row - kRowsPerBar;
      state_.soundingAfterLastBar = state_.sounding;
    }
  }

  void RepeatBar() {
    if (state_.row % kRowsPerBar != 0 || state_.lastBarStart < 0) {
      throw ScoreError(line_, "'%' repeats the bar before it and must stand between bar lines");
    }
    // Cells are copied whole, effects and instrument changes included. The source bar ends at or
    // before the current row, so the copy never reads a row it has just written.
    for (int i = 0; i < kRowsPerBar; ++i) {
      const auto from = static_cast<std::size_t>(state_.lastBarStart + i);
      Here() = pattern_.rows[from][static_cast<std::size_t>(channel_)];
      Advance(1);
    }
    // The copying goes around Note and Rest, which otherwise keep this flag, so it is set to how
    // the source bar ended.
    state_.sounding = state_.soundingAfterLastBar;
  }

  Pattern& pattern_;
  int channel_;
  ChannelState& state_;
  const std::vector<Instrument>& instruments_;
  int line_;
};

// --- the whole score ----------------------------------------------------------------

class ScoreReader {
 public:
  // Fit for one call per reader: the score is moved out at the end and the state is not reset.
  Score Read(std::string_view text) {
    std::size_t start = 0;
    int line = 0;
    // The <= gives empty text, or text after a final newline, one more empty line, so mistakes
    // found at the end are reported on that line.
    while (start <= text.size()) {
      ++line;
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) {
        end = text.size();
      }
      std::string_view content = text.substr(start, end - start);
      content = WithoutComment(content);
      const auto words = SplitWords(content);
      if (!words.empty()) {
        Statement(words, line);
      }
      start = end + 1;
    }
    // The last pattern has no following keyword to close it, so it is closed here, before the
    // checks on the whole score.
    FinishPattern(line);
    Check(line);
    return std::move(score_);
  }

 private:
  // Keywords are matched before channel names, so an instrument called "order" could not start a
  // channel line. Instrument, pattern and order lines close the open pattern first.
  void Statement(const std::vector<std::string_view>& words, int line) {
    const std::string_view keyword = words[0];
    if (keyword == "instrument") {
      FinishPattern(line);
      NewInstrument(words, line);
    } else if (keyword == "modulator" || keyword == "carrier") {
      Operator& op = keyword == "carrier" ? CurrentInstrument(line).carrier
                                          : CurrentInstrument(line).modulator;
      op = ParseOperator(words, line);
    } else if (keyword == "feedback") {
      CurrentInstrument(line).feedback = ParseNumber(Argument(words, line), 0, 7, line, "feedback");
    } else if (keyword == "connection") {
      const std::string_view kind = Argument(words, line);
      if (kind != "fm" && kind != "additive") {
        throw ScoreError(line, "connection is 'fm' or 'additive'");
      }
      CurrentInstrument(line).additive = kind == "additive";
    } else if (keyword == "finetune") {
      CurrentInstrument(line).fineTune =
          ParseNumber(Argument(words, line), 0, 15, line, "finetune");
    } else if (keyword == "pattern") {
      FinishPattern(line);
      NewPattern(words, line);
    } else if (keyword == "order") {
      FinishPattern(line);
      Order(words, line);
    } else if (pattern_ >= 0) {
      ChannelLine(words, line);
    } else {
      throw ScoreError(line, "unknown word '" + std::string(keyword) + "'");
    }
  }

  static std::string_view Argument(const std::vector<std::string_view>& words, int line) {
    if (words.size() != 2) {
      throw ScoreError(line, std::string(words[0]) + " takes one value");
    }
    return words[1];
  }

  Instrument& CurrentInstrument(int line) {
    // An open pattern blocks instrument settings, so they can't slip into the last instrument from
    // the middle of a pattern.
    if (score_.instruments.empty() || pattern_ >= 0) {
      throw ScoreError(line, "operator settings belong under an instrument line");
    }
    return score_.instruments.back();
  }

  void NewInstrument(const std::vector<std::string_view>& words, int line) {
    if (words.size() != 3) {
      throw ScoreError(line, "write: instrument NUMBER NAME");
    }
    Instrument instrument;
    instrument.number =
        ParseNumber(words[1], 0, kInstrumentCount - 1, line, "an instrument number");
    instrument.name = std::string(words[2]);
    // Both must be unique, as names are looked up to find instruments and channels and numbers tie
    // instruments to channels. The numbers themselves may come in any order.
    for (const Instrument& other : score_.instruments) {
      if (other.number == instrument.number || other.name == instrument.name) {
        throw ScoreError(line, "instrument " + std::string(words[1]) + " " + instrument.name +
                                   " is defined twice");
      }
    }
    score_.instruments.push_back(std::move(instrument));
  }

  void NewPattern(const std::vector<std::string_view>& words, int line) {
    if (words.size() < 2) {
      throw ScoreError(line, "write: pattern NUMBER [title]");
    }
    const int number = ParseNumber(words[1], 0, 49, line, "a pattern number");
    // Requiring the next number in turn makes a pattern's number its index in the vector, which
    // the order entries rely on.
    if (number != static_cast<int>(score_.patterns.size())) {
      throw ScoreError(line, "patterns must be numbered in order from 0; expected " +
                                 std::to_string(score_.patterns.size()));
    }
    // Words after the number title the pattern, for the reader and the
    // measurements' report.
    std::string& title = score_.patterns.emplace_back().title;
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (i > 2) title += ' ';
      title += words[i];
    }
    pattern_ = number;
    // Every channel starts the pattern afresh: row 0, default length, no hit note or fall, and
    // assumed to be sounding.
    channels_ = {};
  }

  // Channel n is named after instrument n, which the player gives it at start.
  int ChannelNamed(std::string_view name, int line) const {
    for (const Instrument& instrument : score_.instruments) {
      if (instrument.name == name) {
        if (instrument.number >= kChannelCount) {
          throw ScoreError(line, "'" + std::string(name) +
                                     "' is not a channel: only instruments 0 to 8 name channels");
        }
        return instrument.number;
      }
    }
    throw ScoreError(line, "no channel or keyword '" + std::string(name) + "'");
  }

  void ChannelLine(const std::vector<std::string_view>& words, int line) {
    const int channel = ChannelNamed(words[0], line);
    ChannelState& state = channels_[static_cast<std::size_t>(channel)];
    // Naming a channel is enough to count as using it, so a line with no tokens after the name
    // still obliges the channel to fill its 64 rows.
    state.used = true;
    PatternReader reader(score_.patterns.back(), channel, state, score_.instruments, line);
    reader.Read({words.begin() + 1, words.end()});
  }

  void FinishPattern(int line) {
    // Lets callers close without asking whether a pattern is open; once closed, pattern_ is -1 and
    // a second call does nothing.
    if (pattern_ < 0) {
      return;
    }
    Pattern& pattern = score_.patterns.back();
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const ChannelState& state = channels_[static_cast<std::size_t>(channel)];
      if (!state.used) {
        // A channel left out is silent here, whatever the pattern before held.
        pattern.rows[0][static_cast<std::size_t>(channel)].note = kKeyOff;
      } else if (state.row != kRowsPerPattern) {
        throw ScoreError(line, "pattern " + std::to_string(pattern_) + ": channel " +
                                   std::to_string(channel) + " fills " + std::to_string(state.row) +
                                   " of 64 rows");
      }
    }
    pattern_ = -1;
  }

  void Order(const std::vector<std::string_view>& words, int line) {
    if (!score_.order.empty()) {
      throw ScoreError(line, "the score has one order line");
    }
    std::size_t i = 1;
    // Stops at the first 'end' or 'loop'. "order 0 1 1 2 loop 1" stores four entries and a loop
    // entry of 1, which counts positions in the order, not pattern numbers.
    for (; i < words.size() && words[i] != "end" && words[i] != "loop"; ++i) {
      score_.order.push_back(ParseNumber(words[i], 0, 49, line, "an order entry"));
    }
    if (i == words.size()) {
      throw ScoreError(line, "the order line ends with 'end' or 'loop ENTRY'");
    }
    if (words[i] == "loop") {
      if (i + 2 != words.size()) {
        throw ScoreError(line, "write: loop ENTRY, last on the order line");
      }
      score_.orderEnd = OrderEnd::kLoop;
      score_.loopEntry = ParseNumber(words[i + 1], 0, static_cast<int>(score_.order.size()) - 1,
                                     line, "the loop entry");
    } else if (i + 1 != words.size()) {
      throw ScoreError(line, "nothing may follow 'end'");
    }
    // The 51-byte list keeps one byte for the end mark or the jump.
    if (score_.order.empty() || score_.order.size() > 50) {
      throw ScoreError(line, "the order line holds 1 to 50 entries");
    }
    // Kept so that Check can blame this line for an entry naming a pattern that was never written.
    orderLine_ = line;
  }

  void Check(int line) const {
    if (score_.order.empty()) {
      throw ScoreError(line, "the score has no order line");
    }
    for (const int entry : score_.order) {
      if (entry >= static_cast<int>(score_.patterns.size())) {
        throw ScoreError(orderLine_, "the order names pattern " + std::to_string(entry) +
                                         ", which the score does not have");
      }
    }
    // Channels borrow their names from the instruments with the same number, so each channel needs
    // one even if no pattern uses it.
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const bool named =
          std::any_of(score_.instruments.begin(), score_.instruments.end(),
                      [channel](const Instrument& i) { return i.number == channel; });
      if (!named) {
        throw ScoreError(line, "instrument " + std::to_string(channel) +
                                   " is missing: it names channel " + std::to_string(channel));
      }
    }
  }

  Score score_;
  int pattern_ = -1;
  std::array<ChannelState, kChannelCount> channels_{};
  int orderLine_ = 0;
};

}  // namespace

ScoreError::ScoreError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

std::uint8_t ParseNoteName(std::string_view name, int line) {
  static constexpr std::string_view kLetters = "C D EF G A B";  // semitone of each letter
  // A letter's position in kLetters is its semitone: C is 0, E is 4, F is 5 and B is 11. A name of
  // the wrong size gives npos, which stops the test below before it reads a missing character.
  const std::size_t semitone = name.size() == 3 ? kLetters.find(name[0]) : std::string_view::npos;
  const bool sharp = name.size() == 3 && name[1] == '#';
  const bool valid = semitone != std::string_view::npos && name[0] != ' ' &&
                     (name[1] == '-' || sharp) && name[2] >= '0' && name[2] <= '7' &&
                     !(sharp && (name[0] == 'E' || name[0] == 'B'));
  if (!valid) {
    throw ScoreError(line, "'" + std::string(name) +
                               "' is not a note: write a letter, '-' or '#', and an octave 0 to 7, "
                               "as in C-4 or F#2");
  }
  const int octave = name[2] - '0';
  // F#2 becomes octave 2 and semitone 5 + 1 = 6. E# and B# were refused above, so the sum stays
  // within 0 to 11.
  return hsc::NoteByte(octave, static_cast<int>(semitone) + (sharp ? 1 : 0));
}

Score ParseScore(std::string_view text) { return ScoreReader().Read(text); }

std::string SectionOf(const Pattern& pattern) {
  // With no separator in the title, find_first_of gives npos and the whole title is the section. A
  // title that is empty or starts with a separator gives an empty word.
  std::string word = pattern.title.substr(0, pattern.title.find_first_of(" ,:"));
  return word.empty() ? "untitled" : word;
}

std::vector<std::string> SectionsOfEntries(const Score& score) {
  std::vector<std::string> sections;
  for (const int pattern : score.order) {
    // Used as an index without a check, which holds for a score from ParseScore, where entries
    // naming absent patterns are refused.
    sections.push_back(SectionOf(score.patterns[static_cast<std::size_t>(pattern)]));
  }
  return sections;
}

}  // namespace tools::music
