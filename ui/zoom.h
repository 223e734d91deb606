#pragma once
// Whole-factor zoom of a window laid out in pixels: every widget's place and size
// and every font a widget sets itself are multiplied by the zoom; text is laid
// out again at the larger size, so it stays crisp. A label's picture is
// scaled nearest-neighbour, so each of its pixels is a block of pixels; a
// picture the owner changes later is the owner's to scale.
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

class LayoutZoom {
public:
    // Remembers the layout at zoom 1: the root's fixed size and each
    // descendant's (not other windows') geometry, own font, frame line and
    // label picture.
    explicit LayoutZoom(QWidget& root);

    // Lays the window out at the zoom (1 or more), from the layout remembered.
    void apply(int zoom);
    int zoom() const { return zoom_; }

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect geometry;
        int fontPixels = -1;   // -1: the font is inherited or set in points
        qreal fontPoints = -1; // -1: the font is inherited or set in pixels
        int lineWidth = -1;    // -1: not a frame
        QPixmap picture;       // a label's picture at zoom 1
        bool root = false;
        QSize minimum, maximum;
    };
    std::vector<Entry> entries_;
    int zoom_ = 1;
};

// The largest zoom from 1 to `wanted` at which a window whose zoomed part is
// `base` at zoom 1, with `chrome` around it (menu bar, status line, frame), fits
// in `available`. 1 when nothing larger fits, even if zoom 1 does not.
int largestZoomThatFits(QSize base, QSize chrome, QSize available, int wanted);

// Moves a window back inside its screen's available area when its frame
// reaches past it (after it has grown), as far as it fits.
void keepInsideScreen(QWidget& window);
