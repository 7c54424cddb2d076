// SPDX-License-Identifier: MIT
// The text of each outcome, where no run on a real file system can reach
// it: the directory of --unix that cannot be held in memory.
#include <gtest/gtest.h>

#include "cli/texts.h"

namespace {

TEST(Outcome, EveryOutcomeHasItsText) {
  EXPECT_EQ(kOutcomeTexts[static_cast<size_t>(Outcome::done)], Text::done);
  EXPECT_EQ(kOutcomeTexts[static_cast<size_t>(Outcome::broken)], Text::broken);
  // "メモリが足りません" in Shift_JIS, after "Error: " in the run without
  // options.
  EXPECT_EQ(text_in(kOutcomeTexts[static_cast<size_t>(Outcome::out_of_memory)],
                    {Language::japanese, Charset::shift_jis}),
            "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n");
}

}  // namespace
