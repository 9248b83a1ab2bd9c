#pragma once
// The main window's pictures, drawn in code: the header with the product name and the
// glyph of the minimise button (the close glyph and the icon are the platform look's).
#include <QPixmap>

namespace pictures {

// 335 × 35 (or wider, for a larger window: the bar runs on to the right edge): a
// dark-red bar along the top edge that widens at the left into a bevelled tab holding
// "Sorvane MP3" in yellow; black elsewhere.
QPixmap header(int width = 335);
// 8 × 8: a yellow bar two pixels high in the sixth and seventh rows.
QPixmap minimizeGlyph();

}  // namespace pictures
