// File choice and entry: the directory listing, the scrolling pick list,
// the text entry field, region clearing and the file presence test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::toolkit {

// Collects the names of the files in one directory that match a wildcard
// mask, by having the command interpreter list them into "DIR.TMP" and
// reading the names back from the listing's columns.

inline constexpr std::string_view kListingFile = "DIR.TMP";

// Stores the names at indexes 1 to count in listing order; index 0 and the
// entries above the count keep what they held. The list grows when it is too
// short; the count stops at 32767. The listing file is the run's own: when
// anything already stands under its name the run stops before touching it.
// The path goes in front of the mask as it
// stands, so it ends in its own separator ("A:", "DATA\").
KALVENT_API void ListFiles(std::string_view path, std::string_view mask,
                           std::vector<std::string>& names, std::int16_t& count);

// ListFiles counts in 16 bits; this gives every name of the listing,
// however many, at indexes 1 to size() - 1 (element 0 unused), the listing
// file made and removed as ListFiles does.
KALVENT_API std::vector<std::string> ListAllFiles(std::string_view path, std::string_view mask);

// A framed window that scrolls over a list of texts and lets the user pick one.

// Shows names[1..count] in a window of height rows of width characters whose
// first item cell is (top, left), framed one cell outside. Starts on the
// entry `chosen`; returns in it the entry on which Enter was pressed, or 0
// for Esc. The window stays on the screen; the foreground is 7 afterwards.
KALVENT_API void PickFromList(const std::vector<std::string>& names, std::int16_t count, float left,
                              float top, float width, float height, float& chosen);

// A fixed-width text field edited in place on one screen row.

// Edits `text` as a field of width characters at (row, column), in the
// current colour, typing over the character under the cursor. On return the
// text is exactly width characters (padded with spaces) and field_number
// says where to go next: one more for Enter, Down or a field typed full, one
// less for Up, -1 for Esc, unchanged for Right on the last position, and the
// key code of any key the field does not handle.
KALVENT_API void EditTextField(float column, float row, float width, std::string& text,
                               float& field_number);

// Blanking a rectangle of the text screen, and asking whether a file holds anything.

// Blanks rows top..bottom, columns left..right - 1 (right is exclusive), in
// the current colour, and leaves the cursor at column 1 of row bottom + 1.
KALVENT_API void ClearRegion(float left, float top, float right, float bottom);

// 1 when the named file exists and holds at least one byte, 0 otherwise
// (a missing name, an empty file, a directory, a FIFO, a link to nothing).
// It only looks: nothing is opened, created or deleted.
KALVENT_API std::int16_t FileHasContent(std::string_view name);

}  // namespace kalvent::toolkit
