/*
 * LayoutZoom records each widget of a window once, at zoom 1. apply() then sets sizes, places, the
 * widgets' own fonts, frame lines and label pictures from those records times the zoom, so
 * successive zooms never build on each other. QPointer lets apply() skip widgets deleted since.
 * largestZoomThatFits picks the factor the screen allows, and keepInsideScreen pulls a grown
 * window back onto it.
 */
#include "zoom.h"

#include <QLabel>
#include <QScreen>
#include <QWidget>

LayoutZoom::LayoutZoom(QWidget& root)
{
    const auto remember = [this](QWidget* w, bool isRoot) {
        Entry e;
        e.widget = w;
        e.root = isRoot;
        e.geometry = w->geometry();
        e.minimum = w->minimumSize();
        e.maximum = w->maximumSize();
        if (w->testAttribute(Qt::WA_SetFont)) {
            e.fontPixels = w->font().pixelSize();
            // Only one unit is recorded: a pixel size if set, otherwise the point size. A font the
            // widget did not set itself keeps both at -1 and follows its zoomed parent.
            e.fontPoints = e.fontPixels > 0 ? -1 : w->font().pointSizeF();
        }
        // A frame with NoFrame draws no line, so its width stays -1 and is never scaled.
        if (auto* frame = qobject_cast<QFrame*>(w); frame && frame->frameShape() != QFrame::NoFrame)
            e.lineWidth = frame->lineWidth();
        if (auto* label = qobject_cast<QLabel*>(w))
            e.picture = label->pixmap();
        entries_.push_back(e);
    };
    remember(&root, true);
    for (QWidget* w : root.findChildren<QWidget*>()) {
        // A dialog or a menu of the window is a window of its own.
        if (!w->isWindow())
            remember(w, false);
    }
}

void LayoutZoom::apply(int zoom)
{
    zoom = qMax(1, zoom);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    // At zoom 2, a minimum of 100x40 becomes 200x80.
    const auto scaled = [zoom](QSize s) {
        // QWIDGETSIZE_MAX stays as it is: no limit.
        return QSize(s.width() >= QWIDGETSIZE_MAX ? s.width() : s.width() * zoom,
                     s.height() >= QWIDGETSIZE_MAX ? s.height() : s.height() * zoom);
    };
    for (const Entry& e : entries_) {
        QWidget* w = e.widget;
        if (!w)
            continue;
        if (e.fontPixels > 0 || e.fontPoints > 0) {
            QFont f = w->font();
            if (e.fontPixels > 0)
                f.setPixelSize(e.fontPixels * zoom);
            else
                f.setPointSizeF(e.fontPoints * zoom);
            w->setFont(f);
        }
        if (e.lineWidth >= 0)
            static_cast<QFrame*>(w)->setLineWidth(e.lineWidth * zoom);
        if (!e.picture.isNull())
            static_cast<QLabel*>(w)->setPixmap(
                e.picture.scaled(e.picture.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        if (e.root) {
            // A window keeps its place; only its size follows the zoom.
            w->setMinimumSize(scaled(e.minimum));
            w->setMaximumSize(scaled(e.maximum));
            w->resize(e.geometry.size() * zoom);
        } else {
            w->setMinimumSize(scaled(e.minimum));
            w->setMaximumSize(scaled(e.maximum));
            w->setGeometry(QRect(e.geometry.topLeft() * zoom, e.geometry.size() * zoom));
        }
    }
}

int largestZoomThatFits(QSize base, QSize chrome, QSize available, int wanted)
{
    // The search runs from wanted down. Base 320x200, chrome 0x60, available 1280x800, wanted 4:
    // zoom 4 needs 1280x860, which is too tall; zoom 3 needs 960x660 and is returned.
    for (int zoom = wanted; zoom > 1; --zoom) {
        const QSize whole = base * zoom + chrome;
        if (whole.width() <= available.width() && whole.height() <= available.height())
            return zoom;
    }
    return 1;
}

void keepInsideScreen(QWidget& window)
{
    const QScreen* s = window.screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const QRect frame = window.frameGeometry();
    // The left edge is first limited so the right edge stays in the area, then kept from going
    // left of the area, so a frame wider than the area starts at its left. The +1 is needed
    // because QRect's right() is inclusive.
    const int x = qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width()));
    const int y = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window.move(x, y);
}
