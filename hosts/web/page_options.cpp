// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/page_options.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace hosts::web {
namespace {

// Percent escapes and '+' as a browser writes them into a query.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      unsigned value = 0;
      // Exactly two hex digits must be consumed: "%41" becomes "A", while in "%4G" the parse stops
      // early, the '%' is kept as it stands and "4G" follows as plain text.
      const auto [end, error] =
          std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (error == std::errc{} && end == text.data() + i + 3) {
        out += static_cast<char>(value);
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
      } else {
        out += '%';
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

// Seconds as plain decimals ("8", "2.5"): what strtod takes beyond them
// (exponents, hex, "inf", spaces) is no time anyone writes into an address.
// (std::from_chars for double is missing from emscripten's libc++.)
std::optional<double> ParseSeconds(const std::string& text) {
  const std::size_t point = text.find('.');
  // At least one digit and at most one point: "5." and ".5" pass, "." and "1.2.3" do not. A sign
  // is refused too, so the result is never negative.
  const bool plain = !text.empty() && text != "." &&
                     text.find_first_not_of("0123456789.") == std::string::npos &&
                     (point == std::string::npos || text.find('.', point + 1) == std::string::npos);
  if (!plain) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

std::optional<std::uint32_t> ParseSeed(const std::string& text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number, so "12x" fails although 12 was parsed. 4294967296 fails as
  // out of range, and a minus sign is not accepted for an unsigned type.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Takes the parameters from left to right and stops at the first bad one, with `error` set and the
// options read before it still filled in. A repeated clock, seed or maxTime overrides the earlier
// one.
PageOptionsResult ParsePageOptions(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  PageOptionsResult result;
  PageOptions& options = result.options;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Stray separators are harmless: "a&&b" and a trailing '&' only yield empty pairs.
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Unescaped only after the split at '&' and '=', so that an escaped "%26" or "%3D" stays part
    // of the name or value. Only the first '=' divides the pair.
    const std::string name = Unescape(pair.substr(0, eq));
    // A name without '=' counts as having an empty value, which each known parameter refuses.
    const std::string value =
        eq == std::string_view::npos ? std::string{} : Unescape(pair.substr(eq + 1));
    if (name == "clock") {
      if (value != "virtual" && value != "real") {
        result.error = "clock must be 'virtual' or 'real', not '" + value + "'";
        return result;
      }
      options.virtualClock = value == "virtual";
    } else if (name == "seed") {
      options.run.seed = ParseSeed(value);
      if (!options.run.seed) {
        result.error = "seed must be a whole number from 0 to 4294967295, not '" + value + "'";
        return result;
      }
    } else if (name == "keyAt") {
      const auto seconds = ParseSeconds(value);
      if (!seconds) {
        result.error = "keyAt must be a time in seconds, not '" + value + "'";
        return result;
      }
      // Each keyAt adds a time, so "keyAt=2&keyAt=5.5" gives two, kept in the order written, not
      // sorted. Unlike maxTime, 0 is allowed here.
      options.run.spaceAtSeconds.push_back(*seconds);
    } else if (name == "maxTime") {
      const auto seconds = ParseSeconds(value);
      if (!seconds || *seconds <= 0) {
        result.error = "maxTime must be a positive time in seconds, not '" + value + "'";
        return result;
      }
      options.run.maxSeconds = *seconds;
    } else {
      result.error = "unknown parameter '" + name + "' (known: clock, seed, keyAt, maxTime)";
      return result;
    }
  }
  return result;
}

}  // namespace hosts::web
