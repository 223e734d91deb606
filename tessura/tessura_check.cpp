#include "tessura_check.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QWidget>

CourseLegend savedLegend(const TessuraModel& model)
{
    return model.savedLegend();
}

CourseCheck checkTessuraCourse(const TessuraModel& model)
{
    // The header pixels count as wall, so the pixels a save paints there do not
    // change the result: the area as it stands is what the save writes.
    CourseCheck check = checkCourseArea(model.image(), savedLegend(model),
                                        {model.assigned(StartRole), model.assigned(GoalRole),
                                         model.assigned(PathRole)});
    check.chosenLimit = model.limitStep() * 5;
    return check;
}

void showCheckReport(QWidget* parent, const QString& title, const CourseCheck& check)
{
    const QMessageBox::Icon icon = !check.clearable() ? QMessageBox::Warning
        : check.faults.empty()                        ? QMessageBox::Information
                                                      : QMessageBox::Warning;
    QMessageBox box(icon, title, QStringLiteral("コースの検査結果"), QMessageBox::Ok, parent);
    box.setInformativeText(courseCheckReport(check));
    // Beside the window where the screen has room, so the route drawn over the
    // picture can be seen while the report is read.
    if (parent) {
        box.adjustSize();
        const QRect frame = parent->window()->frameGeometry();
        const QScreen* screen = parent->screen();
        const QPoint beside = frame.topRight() + QPoint(8, 0);
        if (screen && screen->availableGeometry().contains(QRect(beside, box.frameGeometry().size())))
            box.move(beside);
    }
    box.exec();
}

bool confirmUnreachableSave(QWidget* parent, const QString& title, const CourseCheck& check)
{
    QMessageBox box(QMessageBox::Warning, title,
                    check.isCourse()
                        ? QStringLiteral("このコースはスタートからゴールまで行けません。\nこのまま保存しますか?")
                        : QStringLiteral("この絵はまだコースになっていません。\nこのまま保存しますか?"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(courseCheckReport(check));
    return box.exec() == QMessageBox::Yes;
}

bool confirmLegendChange(QWidget* parent, const QString& title, const CourseLegend& own, const CourseLegend& next)
{
    QMessageBox box(QMessageBox::Warning, title,
                    QStringLiteral("この絵にはすでにコースの設定があります。保存すると書き換わります。\n\n"
                                   "いまの設定: %1\n保存する設定: %2\n\nこのまま保存しますか?")
                        .arg(legendText(own), legendText(next)),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(
        QStringLiteral("いまの設定を残すには「いいえ」を選び、ファイル → コースの設定を読み込む (Ctrl+L) で"
                       "パネルに読み込んでから保存してください。"));
    return box.exec() == QMessageBox::Yes;
}

// ---- CheckOverlay ----

CheckOverlay::CheckOverlay(QWidget* area) : QObject(area), area_(area) {}

CheckOverlay::~CheckOverlay()
{
    if (shown_ && qApp)
        qApp->removeEventFilter(this);
}

void CheckOverlay::show(const CourseCheck& check)
{
    clear();
    course_ = check.isCourse();
    reachable_ = check.reachable;
    if (reachable_) {
        for (const QPoint& p : check.best.route)
            route_ << p;
        narrowest_ = check.best.square;
    } else if (course_) {
        reach_ = QImage(Mask::Width, Mask::Height, QImage::Format_ARGB32_Premultiplied);
        reach_.fill(Qt::transparent);
        const QRgb tint = qPremultiply(qRgba(0, 230, 255, 150));
        check.reach.forEach([&](int x, int y) { reach_.setPixel(x, y, tint); });
        for (const QPoint& p : check.gap.crossing)
            crossing_ << p;
        gapAt_ = check.gap.at;
        gapThickness_ = check.gap.thickness;
    }
    shown_ = true;
    qApp->installEventFilter(this);
    if (area_)
        area_->update();
}

void CheckOverlay::clear()
{
    if (!shown_)
        return;
    shown_ = false;
    qApp->removeEventFilter(this);
    route_.clear();
    reach_ = QImage();
    crossing_.clear();
    gapAt_ = QPoint(-1, -1);
    if (area_)
        area_->update();
}

namespace {

// A caption on a dark box, kept inside the course area.
void caption(QPainter& painter, QPoint near, const QString& text)
{
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics fm(font);
    QRect box = fm.boundingRect(text).adjusted(-4, -2, 4, 2);
    box.moveTopLeft(near);
    const QRect area(0, 0, Mask::Width, Mask::Height);
    if (box.right() > area.right())
        box.moveRight(area.right());
    if (box.bottom() > area.bottom())
        box.moveBottom(area.bottom());
    box.moveLeft(std::max(box.left(), 0));
    box.moveTop(std::max(box.top(), 0));
    painter.fillRect(box, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

namespace {

// A line of pixel centres: a dark outline, then a light line over it.
void outlined(QPainter& painter, const QPolygonF& line, double width)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, width + 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
}

// A ring round a place, outlined the same way.
void ring(QPainter& painter, QPointF centre, double radius)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 5));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

void CheckOverlay::paint(QPainter& painter) const
{
    if (!shown_)
        return;
    painter.save();
    if (!course_) {
        caption(painter, QPoint(6, 6), QStringLiteral("コースになっていません"));
        painter.restore();
        return;
    }
    if (!reachable_) {
        painter.drawImage(0, 0, reach_);
        if (gapThickness_ > 0) {
            // The thinnest wall: its crossing, ringed.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.translate(0.5, 0.5);
            outlined(painter, QPolygonF(crossing_), 2);
            const QPointF middle = (QPointF(crossing_.first()) + QPointF(crossing_.last())) / 2.0;
            const double radius = std::max(gapThickness_ / 2.0 + 6.0, 9.0);
            ring(painter, middle, radius);
            painter.translate(-0.5, -0.5);
            painter.setRenderHint(QPainter::Antialiasing, false);
            caption(painter, gapAt_ + QPoint(int(radius) + 4, int(radius) + 2),
                    QStringLiteral("いちばん薄い壁 %1").arg(pixelsText(gapThickness_)));
        }
        caption(painter, QPoint(6, 6), QStringLiteral("水色: スタートから行ける所 (ゴールに届きません)"));
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Pixel centres, so the line runs over the pixels of the route.
    painter.translate(0.5, 0.5);
    outlined(painter, QPolygonF(route_), 2);

    // The narrowest place: a ring round the square as wide as the passage
    // there, never smaller than can be seen.
    const QPointF centre = QRectF(narrowest_).center() - QPointF(0.5, 0.5);
    const double radius = std::max(narrowest_.width() * 0.71 + 3.0, 8.0);
    ring(painter, centre, radius);
    painter.translate(-0.5, -0.5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    caption(painter, centre.toPoint() + QPoint(int(radius) + 4, int(radius) + 2),
            QStringLiteral("いちばん狭い所 %1").arg(pixelsText(narrowest_.width())));
    painter.restore();
}

bool CheckOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The next click or command in the area's window ends the drawing; what the
    // click or key does goes on as ever. A report box over the window is a
    // window of its own, so dismissing it keeps the drawing.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && area_ && widget->window() == area_->window())
            clear();
        break;
    }
    default:
        break;
    }
    return false;
}
