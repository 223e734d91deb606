// The clear dialog's picture: bundles of green banknotes, each held by a paper band,
// drawn on a transparent ground so the dialog's orange shows round them.
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace {
constexpr qreal NoteW = 96, NoteH = 46;

QPen pen(QColor c, qreal w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The face of one note in its own flat coordinates (0..NoteW, 0..NoteH).
void drawNoteFace(QPainter& p, bool banded)
{
    QLinearGradient paper(QPointF(0, 0), QPointF(NoteW, NoteH));
    paper.setColorAt(0, QColor(190, 230, 170));
    paper.setColorAt(1, QColor(130, 195, 120));
    p.setPen(pen(QColor(20, 80, 30), 1.2));
    p.setBrush(paper);
    p.drawRect(QRectF(0, 0, NoteW, NoteH));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(40, 120, 50), 1.0));
    p.drawRect(QRectF(4, 4, NoteW - 8, NoteH - 8));
    p.setPen(pen(QColor(40, 120, 50), 0.6));
    for (qreal x = 8; x < NoteW - 6; x += 4) { // guilloche-like edge
        p.drawLine(QPointF(x, 4), QPointF(x + 2, 8));
        p.drawLine(QPointF(x, NoteH - 4), QPointF(x + 2, NoteH - 8));
    }
    // Portrait medallion and value.
    p.setPen(pen(QColor(20, 90, 35), 1.0));
    p.setBrush(QColor(160, 215, 150));
    p.drawEllipse(QPointF(NoteW * 0.72, NoteH / 2), 11, 13);
    p.setBrush(QColor(60, 140, 70));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(NoteW * 0.72, NoteH / 2 - 3), 4, 5);
    p.drawPie(QRectF(NoteW * 0.72 - 7.5, NoteH / 2 + 2, 15, 13), 0, 180 * 16);
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(20, 80, 30));
    p.drawText(QRectF(8, 7, 40, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("10000"));
    p.drawText(QRectF(8, NoteH - 21, 40, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("10000"));
    if (banded) {
        QLinearGradient band(QPointF(0, 0), QPointF(20, 0));
        band.setColorAt(0, QColor(250, 245, 225));
        band.setColorAt(1, QColor(215, 205, 175));
        p.setPen(pen(QColor(120, 100, 60), 0.8));
        p.setBrush(band);
        p.drawRect(QRectF(NoteW * 0.44, -0.5, 14, NoteH + 1));
    }
}

// A bundle: a stack `height` pixels thick whose top note lies flat in an oblique view.
void drawBundle(QPainter& p, QPointF at, qreal height, qreal angle)
{
    // Oblique view of the note plane: x stays, y is foreshortened and leans.
    QTransform view;
    view.translate(at.x(), at.y());
    view.rotate(angle);
    view.shear(-0.55, 0);
    view.scale(1.0, 0.55);

    const QPolygonF face = view.map(QPolygonF(QRectF(0, 0, NoteW, NoteH)));
    // Sides of the stack: the front and right faces, with the edges of the notes.
    const QPointF down(0, height);
    const QPointF a = face[3], b = face[2], c = face[1]; // front-left, front-right, back-right
    QPolygonF front({a, b, b + down, a + down});
    QPolygonF right({b, c, c + down, b + down});
    p.setPen(pen(QColor(20, 70, 25), 1.0));
    p.setBrush(QColor(120, 175, 105));
    p.drawPolygon(front);
    p.setBrush(QColor(90, 145, 80));
    p.drawPolygon(right);
    p.setPen(pen(QColor(200, 235, 190), 0.7));
    for (qreal y = 2.5; y < height; y += 2.5) {
        p.drawLine(a + QPointF(0, y), b + QPointF(0, y));
        p.drawLine(b + QPointF(0, y), c + QPointF(0, y));
    }
    // The band round the stack's sides.
    const qreal t0 = 0.44, t1 = 0.44 + 14 / NoteW;
    const QPointF f0 = a + (b - a) * t0, f1 = a + (b - a) * t1;
    p.setPen(pen(QColor(120, 100, 60), 0.8));
    p.setBrush(QColor(235, 228, 200));
    p.drawPolygon(QPolygonF({f0, f1, f1 + down, f0 + down}));

    p.save();
    p.setTransform(view, true);
    drawNoteFace(p, true);
    p.restore();
}

// A loose note lying on top, slightly turned.
void drawLooseNote(QPainter& p, QPointF at, qreal angle)
{
    QTransform view;
    view.translate(at.x(), at.y());
    view.rotate(angle);
    view.shear(-0.55, 0);
    view.scale(1.0, 0.55);
    p.save();
    p.setTransform(view, true);
    drawNoteFace(p, false);
    p.restore();
}
} // namespace

QImage makeBanknotes()
{
    return supersample(229, 130, 3, [](QPainter& p) {
        // Soft shadow on the ground.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 50, 0, 90));
        p.drawEllipse(QRectF(10, 98, 212, 30));

        drawBundle(p, QPointF(50, 20), 22, -4);
        drawBundle(p, QPointF(124, 18), 24, 3);
        drawBundle(p, QPointF(26, 56), 24, 2);
        drawBundle(p, QPointF(108, 58), 26, -3);
        drawLooseNote(p, QPointF(70, 36), -12);
    });
}
