// Boxes and texts: frames, a titled box, field slots, centred and
// fixed-width texts, each in its own colour.
#include "pages.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

// Ink comes before each call that takes no colours of its own, so moving a frame or a centred text
// past an Ink call changes its colour. PrintFixedWidth is given its colours and does not depend on
// that order.
void BoxesPage() {
  Backdrop("Boxes and texts", " Any key: back");
  Ink(kFieldInk);
  toolkit::DrawDoubleFrame(2, 3, 79, 22);
  Ink(11);
  toolkit::DrawTitledBox(5, 5, 38, 13, 1);
  toolkit::PrintFixedWidth(7, 6, kPaper, kTitleInk, "DrawTitledBox: a title band", 29);
  toolkit::PrintFixedWidth(7, 8, kPaper, kInk, "and a separator under it.", 29);
  Ink(10);
  toolkit::DrawFrame(42, 5, 76, 13);
  toolkit::PrintFixedWidth(44, 7, kPaper, kInk, "DrawFrame: a single line.", 30);
  Ink(kFieldInk);
  toolkit::PrintFixedWidth(7, 15, kPaper, kTitleInk, "DrawFieldSlot:", 16);
  toolkit::DrawFieldSlot(23, 15, 12);
  toolkit::DrawFieldSlot(40, 15, 8);
  toolkit::PrintFixedWidth(7, 17, kPaper, kTitleInk, "PrintFixedWidth:", 16);
  // The last argument is the width: ten characters of this text are " cut to te". The three
  // samples start 12 columns apart, which leaves two free between them.
  toolkit::PrintFixedWidth(24, 17, 4, 15, " cut to ten characters", 10);
  toolkit::PrintFixedWidth(36, 17, 2, 0, "padded", 10);
  toolkit::PrintFixedWidth(48, 17, 6, 14, "in colour", 10);
  Ink(kTitleInk);
  toolkit::PrintCentered(19, "PrintCentered puts a text in the middle of its row");
  Ink(kInk);
  // This text has 33 characters, so its own rule gives 47 / 2 = 23.5, rounded to 24.
  toolkit::PrintCentered(20, "(80 - length) / 2, halves to even");
  // Holds the page on the screen until a key comes.
  ReadKey();
}

}  // namespace kalvent::tour
