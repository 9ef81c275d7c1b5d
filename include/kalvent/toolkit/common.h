// What several families share: rounding to whole numbers as the screens and
// files take them, and the key waits with their key tone.
#pragma once

#include <cstdint>

#include <kalvent/platform/api.h>
#include <kalvent/platform/speaker.h>

namespace kalvent::toolkit {

// Numbers that serve as positions, lengths and counts become whole numbers
// with halves going to the even neighbour (2.5 -> 2, 3.5 -> 4).

KALVENT_API std::int32_t round_to_whole(double value);

// Key waits shared by the toolkit's screen routines: the key tone, a plain
// wait for a key, and the wait of the field editors, which shows the cursor
// position by flickering a mark in the cursor cell.

inline constexpr double kKeyToneHz = platform::kKeyToneHz;
inline constexpr double kKeyToneTicks = platform::kKeyToneTicks;
// "■": the field editors leave the screen's own cursor alone.
inline constexpr char kCursorMark = '\xFE';

// 300 Hz for 0.2 of a clock tick.
KALVENT_API void SoundKeyTone();

// Waits for a key without looking again and again (the backend sleeps until
// one comes); its key code (256 + scan code for an extended key).
KALVENT_API int WaitForKey();

// Polls the keyboard; each pass writes the cursor mark and then `under` into
// the cell at (row, column), both as a line. The pass that reads a key is the
// last, so the cell shows `under` again when the key code is returned.
// A cell off the screen is not written.
KALVENT_API int WaitForKeyWithCursorMark(std::int64_t row, std::int64_t column, char under);

}  // namespace kalvent::toolkit
