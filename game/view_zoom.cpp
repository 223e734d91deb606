#include "view_zoom.h"

#include "records.h"

namespace {
const QString Section = QStringLiteral("View");
const QString ZoomKey = QStringLiteral("Zoom");
} // namespace

void ViewZoom::restore()
{
    bool ok = false;
    const int stored = records_.read(Section, ZoomKey).toInt(&ok);
    chosen_ = ok && stored >= 1 && stored <= Largest ? stored : 1;
}

void ViewZoom::choose(int zoom)
{
    if (zoom < 1 || zoom > Largest)
        return;
    chosen_ = zoom;
    records_.write(Section, ZoomKey, QString::number(zoom));
}

void ViewZoom::setLargestFitting(int zoom)
{
    largestFitting_ = zoom < 1 ? 1 : zoom;
}
