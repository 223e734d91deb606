#include "tessura_check.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <map>
#include <utility>

CourseLegend savedLegend(const TessuraModel& model)
{
    std::map<std::pair<int, int>, Colour> header;
    writeCourseHeader([&](int x, int y, Colour c) { header[{x, y}] = c; }, model.legend(StartRole),
                      model.legend(GoalRole), model.legend(PathRole), model.limitStep());
    return readCourseHeader([&](int x, int y) { return header[{x, y}]; });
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
                    QStringLiteral("このコースはスタートからゴールまで行けません。\nこのまま保存しますか?"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(courseCheckReport(check));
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
    reachable_ = check.reachable;
    if (reachable_) {
        for (const QPoint& p : check.best.route)
            route_ << p;
        narrowestAt_ = check.best.at;
        narrowest_ = check.best.width;
    } else {
        reach_ = QImage(Mask::Width, Mask::Height, QImage::Format_ARGB32_Premultiplied);
        reach_.fill(Qt::transparent);
        const QRgb tint = qPremultiply(qRgba(0, 230, 255, 150));
        check.reach.forEach([&](int x, int y) { reach_.setPixel(x, y, tint); });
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

void CheckOverlay::paint(QPainter& painter) const
{
    if (!shown_)
        return;
    painter.save();
    if (!reachable_) {
        painter.drawImage(0, 0, reach_);
        caption(painter, QPoint(6, 6), QStringLiteral("水色: スタートから行ける所 (ゴールに届きません)"));
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Pixel centres, so the line runs over the pixels of the route.
    painter.translate(0.5, 0.5);
    painter.setPen(QPen(QColor(0, 0, 0, 170), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(route_);
    painter.setPen(QPen(QColor(255, 0, 255), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(route_);

    // The narrowest place: a ring as wide as the passage there, never smaller
    // than can be seen.
    const double radius = std::max(narrowest_ / 2.0, 6.0);
    const QPointF centre(narrowestAt_);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 4));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(QColor(255, 230, 0), 2));
    painter.drawEllipse(centre, radius, radius);
    painter.translate(-0.5, -0.5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    caption(painter, narrowestAt_ + QPoint(int(radius) + 4, int(radius) + 2),
            QStringLiteral("いちばん狭い所 %1").arg(pixelsText(narrowest_)));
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
