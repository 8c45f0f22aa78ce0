// SPDX-License-Identifier: MIT
// Where something was drawn in a grabbed picture: the columns whose pixels differ from the
// background, for tests that check how text is aligned.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>

namespace zvtest {

struct InkColumns {
    int left = 0;
    int right = -1; // -1: nothing drawn
};

// Within rect of the image, against the colour of the rectangle's top left pixel.
inline InkColumns InkSpan(const QImage &image, const QRect &rect) {
    const QRect area = rect.intersected(image.rect());
    const QColor background = image.pixelColor(area.topLeft());
    InkColumns ink{image.width(), -1};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

inline InkColumns InkSpan(const QImage &image) {
    return InkSpan(image, image.rect());
}

} // namespace zvtest
