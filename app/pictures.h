#pragma once
// The main window's pictures, drawn in code: the header with the product name and the
// two tiny glyphs of the minimise and close buttons; the program's icon.
#include <QPixmap>

namespace pictures {

// 335 × 35: a dark-red bar along the top edge that widens at the left into a bevelled
// tab holding "Sorvane MP3" in yellow; black elsewhere.
QPixmap header();
// 8 × 8: a yellow cross.
QPixmap closeGlyph();
// 8 × 8: a yellow bar two pixels high in the sixth and seventh rows.
QPixmap minimizeGlyph();
// The program's icon at `size` pixels: a yellow note on a dark-red disc.
QPixmap programIcon(int size);

}  // namespace pictures
