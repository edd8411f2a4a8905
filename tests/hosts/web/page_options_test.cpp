// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/page_options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace hosts::web {
namespace {

// The query may come with its leading question mark, which is not taken as part of the first
// parameter's name.
TEST(PageOptions, TheTestAddressAsksForAVirtualRunWithSeedAndKey) {
  const PageOptionsResult parsed = ParsePageOptions("?clock=virtual&seed=1&keyAt=8");
  // Stops the test here on an error, as the options would then say nothing useful.
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.virtualClock);
  EXPECT_EQ(parsed.options.run.seed, 1u);
  EXPECT_EQ(parsed.options.run.spaceAtSeconds, std::vector<double>{8});
}

TEST(PageOptions, NoQueryIsTheRealClockWithoutKeys) {
  // The query "&&" holds only empty parameters, which are skipped and not reported as unknown.
  for (std::string_view query : {"", "?", "&&"}) {
    const PageOptionsResult parsed = ParsePageOptions(query);
    EXPECT_EQ(parsed.error, "") << query;
    EXPECT_FALSE(parsed.options.virtualClock) << query;
    // The seed stays unset, which a run can tell apart from a seed of 0.
    EXPECT_FALSE(parsed.options.run.seed.has_value()) << query;
    EXPECT_TRUE(parsed.options.run.spaceAtSeconds.empty()) << query;
  }
}

TEST(PageOptions, KeysRepeatAndTakeFractionsAndEscapes) {
  // The escapes %31%30 decode to "10" before the number is read, and each keyAt adds a time in the
  // order given.
  const PageOptionsResult parsed = ParsePageOptions("keyAt=2.5&keyAt=%31%30&clock=real");
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.run.spaceAtSeconds, (std::vector<double>{2.5, 10}));
}

struct BadQuery {
  std::string_view query;
  std::string_view named;  // the error names what was wrong
};

class PageOptionsErrorTest : public testing::TestWithParam<BadQuery> {};

TEST_P(PageOptionsErrorTest, ABadAddressIsRefusedByName) {
  const PageOptionsResult parsed = ParsePageOptions(GetParam().query);
  // An empty error fails here too, since none of the expected texts is empty.
  EXPECT_NE(parsed.error.find(GetParam().named), std::string::npos)
      << GetParam().query << " gave: " << parsed.error;
}

// The seed 4294967296 is 2^32, one more than 32 unsigned bits hold. "inf" and "1e3" are forms that
// common number parsers accept, yet keyAt refuses them. Names are case-sensitive, so keyat is
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Queries, PageOptionsErrorTest,
    testing::Values(BadQuery{"clock=fast", "'fast'"}, BadQuery{"seed=-1", "seed"},
                    BadQuery{"seed=4294967296", "seed"}, BadQuery{"seed=", "seed"},
                    BadQuery{"keyAt=8s", "'8s'"}, BadQuery{"keyAt=inf", "keyAt"},
                    BadQuery{"keyAt=1e3", "keyAt"}, BadQuery{"keyAt=1.2.3", "keyAt"},
                    BadQuery{"maxTime=0", "maxTime"},
                    BadQuery{"keyat=8", "unknown parameter 'keyat'"}));

}  // namespace
}  // namespace hosts::web
