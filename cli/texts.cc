// SPDX-License-Identifier: MIT
#include "cli/texts.h"

#include <cstdint>

size_t shift_jis_to_euc_jp(std::string_view in, char* out) {
  size_t used = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto lead = static_cast<uint8_t>(in[i]);
    if (lead < 0x80 || i + 1 == in.size()) {
      out[used++] = static_cast<char>(lead);
      continue;
    }
    // Two JIS rows a lead byte (81-9F, then E0-EF); the trail byte tells
    // the row of the two and the cell. JIS bytes are 21-7E.
    auto trail = static_cast<uint8_t>(in[++i]);
    int row = (lead <= 0x9F ? lead - 0x71 : lead - 0xB1) * 2 + 1;
    if (trail > 0x7F) --trail;  // 7F is no trail byte
    int cell;
    if (trail >= 0x9E) {
      ++row;
      cell = trail - 0x7D;
    } else {
      cell = trail - 0x1F;
    }
    out[used++] = static_cast<char>(row | 0x80);
    out[used++] = static_cast<char>(cell | 0x80);
  }
  return used;
}

std::string_view text_in(Text text, Locale locale, char (&buffer)[kTextCapacity]) {
  const auto at = static_cast<size_t>(text);
  if (locale.language != Language::japanese)
    return (*kTexts[static_cast<size_t>(locale.language)])[at];
  switch (locale.charset) {
    case Charset::shift_jis:
      return kJapaneseShiftJis[at];
    case Charset::euc_jp:
      return std::string_view(buffer, shift_jis_to_euc_jp(kJapaneseShiftJis[at], buffer));
    case Charset::utf8:
      return kJapanese[at];
    case Charset::ascii:
      break;
  }
  return kEnglish[at];
}
