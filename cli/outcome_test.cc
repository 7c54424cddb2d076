// SPDX-License-Identifier: MIT
// The message of each outcome, where no run on a real file system can reach
// it: the directory of --unix that cannot be held in memory.
#include <gtest/gtest.h>

#include "cli/messages.h"

namespace {

TEST(Outcome, EveryOutcomeHasItsMessage) {
  for (size_t i = 0; i < kOutcomeCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(kOutcomeMessages[i].empty());
    EXPECT_EQ(kOutcomeMessages[i].back(), '\n');
  }
  EXPECT_EQ(kOutcomeMessages[static_cast<size_t>(Outcome::done)], kDone);
  EXPECT_EQ(kOutcomeMessages[static_cast<size_t>(Outcome::broken)], kBroken);
  // "Error: メモリが足りません" in Shift_JIS.
  EXPECT_EQ(kOutcomeMessages[static_cast<size_t>(Outcome::out_of_memory)],
            "Error: \x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n");
}

}  // namespace
