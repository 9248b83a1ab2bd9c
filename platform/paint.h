#pragma once
// Drawing helpers for the look of the windows: 3D edges and bevels.
#include <QColor>
#include <QPainter>
#include <QRect>

namespace platform {

inline const QColor edgeLight() { return QColor(255, 255, 255); }
inline const QColor edgeDark() { return QColor(128, 128, 128); }

// A raised inner edge: one light line top and left, one dark line bottom and right.
void paintRaisedInnerEdge(QPainter &painter, const QRect &rect);
// A one-pixel bevel, raised (light top-left) or lowered (dark top-left).
void paintBevel(QPainter &painter, const QRect &rect, bool raised);

}  // namespace platform
