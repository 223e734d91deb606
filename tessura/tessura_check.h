#pragma once
// The course check in Tessura: the check of what a save would write (the course
// area with the colours and limit assigned now), its report, the question
// before saving a course whose goal cannot be reached, and the drawing of the
// route and the narrowest place over the course area. The drawing is the
// widget's, never the model's image: it is never saved.
#include "coursecheck.h"
#include "tessura_model.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPolygon>

class QPainter;
class QWidget;

// The legend a save writes, as the game will read it back: equal colours make
// the digits read differently, and then the limit differs from the one chosen.
CourseLegend savedLegend(const TessuraModel& model);

// The check of the course a save would write now.
CourseCheck checkTessuraCourse(const TessuraModel& model);

// Shows the report in a message box over `parent`.
void showCheckReport(QWidget* parent, const QString& title, const CourseCheck& check);

// Asks whether to save a course whose goal cannot be reached, or a picture
// that is not a course; No is the default.
bool confirmUnreachableSave(QWidget* parent, const QString& title, const CourseCheck& check);

// Asks whether to replace the legend a picture carries (`own`) by another
// (`next`), showing both; No is the default.
bool confirmLegendChange(QWidget* parent, const QString& title, const CourseLegend& own, const CourseLegend& next);

// The route and the narrowest place (or, when the goal cannot be reached, what
// the start reaches and the thinnest wall between it and the goal) drawn over
// the course area until the next click or command in the area's window. Every
// mark is a light line inside a dark outline, so it shows on any colours.
class CheckOverlay final : public QObject {
    Q_OBJECT
public:
    explicit CheckOverlay(QWidget* area);
    ~CheckOverlay() override;

    void show(const CourseCheck& check);
    void clear();
    bool isShown() const { return shown_; }
    // Draws over what the area has painted; nothing when not shown.
    void paint(QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> area_;
    bool shown_ = false;
    bool course_ = false;
    bool reachable_ = false;
    QPolygon route_;
    QRect narrowest_;    // the square as wide as the narrowest passage, where it is tightest
    QImage reach_;       // what the start reaches, tinted, when the goal is not reached
    QPolygon crossing_;  // the thinnest wall's crossing, from the start's side to the goal's
    QPoint gapAt_{-1, -1};
    int gapThickness_ = 0;
};
