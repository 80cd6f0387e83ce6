// The phoneme names of the synthesizer in sample-store order: the position of a name (1 to 35)
// selects its sample block. Shared with the tool that makes the sample store.
#pragma once

#include <array>
#include <string_view>

namespace zuduzer {

inline constexpr int kPhonemeCount = 35;
inline constexpr int kPauseEntry = 3;  // the single space: silence of one phoneme's length

// NOLINTNEXTLINE(readability-identifier-naming): the speech tables keep their own names
inline constexpr std::array<std::string_view, kPhonemeCount> PhonemeTable = {
    "U",  "A",  " ",  "B",  "D",  "G",  "J",  "P",  "T",  "K",  "W",  "Y",
    "R",  "L",  "M",  "N",  "S",  "V",  "F",  "H",  "Z",  "AW", "AH", "UH",
    "AE", "OH", "EH", "OO", "IH", "EE", "WH", "SH", "TZ", "TH", "ZH"};

}  // namespace zuduzer
