// Screen images: the screen saved and restored through image files, a
// command run keeping the screen, and regions captured and pasted.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::toolkit {

// Screen images: the text screen's memory copied to a file or an array and
// back, so that a program can put something else on the screen and then
// return to what was there. The cursor and the current colours are not part
// of an image.
//
// An image file is a 7-byte header (FD, segment 00 B8, offset 00 00, length
// L, 16-bit little-endian) and the first L bytes of screen memory. It is
// written to a file beside it and renamed over the old image only when
// whole, and stays on disk. An empty file or an image under the name is
// replaced; anything else there (a user's file, a link, a folder) is never
// touched: "Work file name taken".

// Saves the 4000 visible bytes to "scr.img", runs the command with the
// user's shell while the terminal is handed over (an empty command starts
// the shell for the user to leave), then loads that same image back and
// shows every cell again, on a terminal put back in the modes the screen is
// drawn in (normal screen, line wrap, keypad, cursor, colours) whatever the
// command left. It does not wait in between. A command over 124 characters
// is fatal before anything is saved; a command that fails is not noticed.
KALVENT_API void RunCommandKeepingScreen(std::string_view command);

// All 4096 bytes of screen memory to "TMP.$$$", and back. Loading puts L
// bytes at the start of screen memory, as many as fit when L is larger; a
// file shorter than its header says is fatal before any byte is loaded.
KALVENT_API void SaveScreen();
KALVENT_API void RestoreScreen();

// Copies the cells of columns x1..x2 and rows y1..y2 (from 0) into a fresh
// region array: [1] = width - 1, [2] = height - 1, then character and
// attribute of each cell, row by row, from index 3. Corners given the wrong
// way round are exchanged in the caller's variables. A corner off the screen
// is "Illegal function call", with nothing changed.
KALVENT_API void CaptureRegion(float& x1, float& y1, float& x2, float& y2,
                               std::vector<std::int16_t>& region);

// Writes the array's cells with its top left cell at (x, y), the low byte
// of each entry. An array that would reach off the screen, or that is
// shorter than its width and height say, is "Illegal function call" before
// any cell is written.
KALVENT_API void PasteRegion(float& x, float& y, const std::vector<std::int16_t>& region);

}  // namespace kalvent::toolkit
