// Lamps, icons and the stick cursor. All but the cursor are drawn at eight times
// their size and scaled down; the cursor is pure black, white and transparent.
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {
QPen outlinePen(qreal width, QColor colour = Qt::black)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath boltPath(QRectF r)
{
    // The lightning bolt of the title, fitted into r.
    const QPolygonF unit({{0.40, 0.00}, {0.92, 0.00}, {0.58, 0.40}, {0.86, 0.40}, {0.12, 1.00}, {0.38, 0.52},
                          {0.10, 0.52}});
    QPolygonF poly;
    for (QPointF u : unit)
        poly << QPointF(r.left() + u.x() * r.width(), r.top() + u.y() * r.height());
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}
} // namespace

QImage makeLamp(Lamp lit)
{
    return supersample(32, 32, 8, [lit](QPainter& p) {
        // Housing: a dark upright box with a lighter rim, mounted on a short post.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(25, 25, 25));
        p.drawRect(QRectF(14.5, 29, 3, 3));
        QLinearGradient metal(QPointF(7, 0), QPointF(25, 0));
        metal.setColorAt(0, QColor(70, 70, 74));
        metal.setColorAt(0.5, QColor(40, 40, 44));
        metal.setColorAt(1, QColor(18, 18, 20));
        p.setPen(outlinePen(1.0, QColor(0, 0, 0)));
        p.setBrush(metal);
        p.drawRoundedRect(QRectF(7.5, 0.5, 17, 29), 3.5, 3.5);

        struct Light {
            Lamp lamp;
            QColor on, off;
        };
        const Light lights[3] = {{Lamp::Red, QColor(255, 40, 30), QColor(52, 8, 6)},
                                 {Lamp::Yellow, QColor(255, 215, 0), QColor(50, 42, 4)},
                                 {Lamp::Green, QColor(40, 240, 70), QColor(6, 46, 12)}};
        for (int i = 0; i < 3; ++i) {
            const QPointF centre(16, 5.5 + 9.5 * i);
            const bool on = lights[i].lamp == lit;
            // Hood above each lamp.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(8, 8, 8));
            p.drawPie(QRectF(centre.x() - 5.5, centre.y() - 5.5, 11, 11), 20 * 16, 140 * 16);
            QRadialGradient glass(centre - QPointF(1.2, 1.2), 4.2);
            if (on) {
                glass.setColorAt(0, lights[i].on.lighter(170));
                glass.setColorAt(0.35, lights[i].on);
                glass.setColorAt(1, lights[i].on.darker(140));
            } else {
                glass.setColorAt(0, lights[i].off.lighter(140));
                glass.setColorAt(1, lights[i].off);
            }
            p.setBrush(glass);
            p.setPen(outlinePen(0.6, Qt::black));
            p.drawEllipse(centre, 3.8, 3.8);
        }
    });
}

void drawGameIcon(QPainter& p)
{
    // Night-blue tile with a thin cyan rim.
    QLinearGradient sky(QPointF(0, 0), QPointF(0, 32));
    sky.setColorAt(0, QColor(34, 26, 100));
    sky.setColorAt(1, QColor(6, 5, 24));
    p.setPen(outlinePen(1.0, QColor(40, 190, 255)));
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    // The lightning bolt of the title, with its purple halo.
    const QPainterPath bolt = boltPath(QRectF(5, 3, 22, 26));
    p.setPen(outlinePen(3.0, QColor(70, 40, 150)));
    p.setBrush(QColor(70, 40, 150));
    p.drawPath(bolt);
    QLinearGradient body(QPointF(0, 3), QPointF(0, 29));
    body.setColorAt(0, QColor(255, 250, 150));
    body.setColorAt(1, QColor(255, 190, 0));
    p.setPen(outlinePen(1.0, QColor(255, 140, 0)));
    p.setBrush(body);
    p.drawPath(bolt);
}

// Small sizes are drawn at a larger factor so every size starts from about 256
// pixels of detail.
int iconFactor(int size)
{
    return 256 / size > 1 ? 256 / size : 2;
}

QImage makeGameIcon(int size)
{
    return supersample(size, size, iconFactor(size), [size](QPainter& p) {
        p.scale(size / 32.0, size / 32.0);
        drawGameIcon(p);
    });
}

QImage makeCursor()
{
    // Drawn at eight times the size, then every pixel becomes transparent, black or
    // white, so the cursor stays monochrome.
    QImage soft = supersample(32, 32, 8, [](QPainter& p) {
        // The stick: black, edged in white so it shows on dark courses too.
        p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(2.5, 2.5), QPointF(22, 22));
        p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(0.5, 0.5), QPointF(22, 22));

        // The fist, in a frame that runs along the stick: x towards the tip.
        p.translate(22.5, 22.5);
        p.rotate(225);
        p.setPen(outlinePen(1.0));
        p.setBrush(Qt::white);
        // Wrist and back of the hand, leaving towards the lower right corner.
        p.drawRoundedRect(QRectF(-15, -4.5, 13, 10), 3, 3);
        // Four fingers curled round the stick, side by side along it.
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(-4.5 + 2.6 * i - 2.6 * 1.5, -1.5, 2.8, 7.5), 1.3, 1.3);
        // Thumb over the other side of the stick.
        p.drawRoundedRect(QRectF(-6, -5.5, 8.5, 3.2), 1.6, 1.6);
    });
    QImage cursor(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = soft.pixel(x, y);
            if (qAlpha(c) < 110)
                cursor.setPixel(x, y, qRgba(0, 0, 0, 0));
            else
                cursor.setPixel(x, y, qGray(c) * 255 / qMax(1, qAlpha(c)) < 140 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    // The tip is the hot spot: one exact black pixel at (0, 0), and the stick's core
    // a clean diagonal up to the hand.
    for (int i = 0; i < 14; ++i) {
        cursor.setPixel(i, i, qRgb(0, 0, 0));
        if (i >= 2) {
            cursor.setPixel(i + 1, i, qRgb(255, 255, 255));
            cursor.setPixel(i, i + 1, qRgb(255, 255, 255));
        }
    }
    cursor.setPixel(1, 0, qRgba(0, 0, 0, 0));
    cursor.setPixel(0, 1, qRgba(0, 0, 0, 0));
    return cursor;
}

QImage makeAboutIcon()
{
    return supersample(32, 32, 8, [](QPainter& p) {
        // Sparks round the tip of the rod.
        const QPointF tip(25, 7);
        p.setPen(outlinePen(1.2, QColor(255, 150, 0)));
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(tip);
            p.rotate(i * 45 + 10);
            p.drawLine(QPointF(2.5, 0), QPointF(i % 2 ? 5.5 : 7.0, 0));
            p.restore();
        }
        p.setPen(outlinePen(0.7, QColor(255, 240, 90)));
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(tip);
            p.rotate(i * 45 + 10);
            p.drawLine(QPointF(2.5, 0), QPointF(i % 2 ? 4.5 : 6.0, 0));
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 180));
        p.drawEllipse(tip, 2.2, 2.2);

        // The rod, from lower left to the spark.
        p.save();
        p.translate(tip);
        p.rotate(135);
        QLinearGradient shine(QPointF(0, -1.6), QPointF(0, 1.6));
        shine.setColorAt(0, QColor(255, 120, 110));
        shine.setColorAt(0.5, QColor(220, 20, 20));
        shine.setColorAt(1, QColor(120, 0, 0));
        p.setPen(outlinePen(0.7));
        p.setBrush(shine);
        p.drawRoundedRect(QRectF(2.0, -1.6, 27, 3.2), 1.4, 1.4);
        p.restore();

        // The gloved fist round the rod's lower part.
        p.save();
        p.translate(12, 20);
        p.rotate(-45);
        QLinearGradient glove(QPointF(0, -6), QPointF(0, 7));
        glove.setColorAt(0, QColor(255, 255, 255));
        glove.setColorAt(1, QColor(205, 205, 215));
        p.setPen(outlinePen(0.9));
        p.setBrush(glove);
        // Cuff.
        p.drawRoundedRect(QRectF(-3.5, 5.5, 8, 6), 1.2, 1.2);
        // Back of the hand.
        p.drawRoundedRect(QRectF(-5, -2, 11, 8.5), 3, 3);
        // Fingers wrapped round the rod.
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(-5.5 + 2.75 * i, -5.5, 2.9, 6.5), 1.4, 1.4);
        // Thumb.
        p.drawRoundedRect(QRectF(3.5, -3.5, 4, 6), 1.8, 1.8);
        p.restore();
    });
}

void drawTessuraIcon(QPainter& p)
{
    // A small course: grey picture, winding path, start and goal.
    p.setPen(outlinePen(1.0, QColor(30, 30, 30)));
    p.setBrush(QColor(120, 60, 170));
    p.drawRect(QRectF(1.5, 9.5, 24, 20));
    QPainterPath path(QPointF(5, 25));
    path.cubicTo(QPointF(10, 25), QPointF(8, 14), QPointF(13, 14));
    path.cubicTo(QPointF(19, 14), QPointF(17, 23), QPointF(22, 21));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0), 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 80, 255));
    p.drawRect(QRectF(2.5, 22.5, 4, 6));
    p.setBrush(QColor(255, 230, 0));
    p.drawRect(QRectF(20.5, 17.5, 4, 6));

    // The eyedropper, its tip on the path.
    p.translate(13, 14.5);
    p.rotate(-45);
    p.setPen(outlinePen(0.9));
    p.setBrush(QColor(200, 230, 255));
    QPainterPath glass;
    glass.moveTo(0, 0);
    glass.lineTo(3.5, -1.7);
    glass.lineTo(12, -1.7);
    glass.lineTo(12, 1.7);
    glass.lineTo(3.5, 1.7);
    glass.closeSubpath();
    p.drawPath(glass);
    p.setBrush(QColor(0, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(4, -0.9, 7, 1.8)); // the picked colour inside
    p.setPen(outlinePen(0.9));
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(11.5, -3.0, 2.5, 6.0), 0.6, 0.6);
    p.setBrush(QColor(230, 40, 40));
    p.drawRoundedRect(QRectF(13.5, -2.6, 7.5, 5.2), 2.4, 2.4);
}

QImage makeTessuraIcon(int size)
{
    return supersample(size, size, iconFactor(size), [size](QPainter& p) {
        p.scale(size / 32.0, size / 32.0);
        drawTessuraIcon(p);
    });
}
