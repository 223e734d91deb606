#pragma once
// Tessura's window (Form1): the course area Picture2 on the left, the panel
// Picture1 with the time limit, the picked colour and the three legend swatches
// on the right, and the File and Help menus. Every action is forwarded to the
// TessuraModel; the window shows what the model holds.
#include "tessura_model.h"

#include <QLabel>
#include <QMainWindow>
#include <array>

class CheckOverlay;
class ColourSwatch;
class QAction;
class QFrame;
class QScrollBar;

// The course area: the model's image, drawn unscaled and pixel-exact.
class CourseArea final : public QWidget {
    Q_OBJECT
public:
    CourseArea(const TessuraModel& model, QWidget* parent);
    // The course check's drawing over the picture, when one is shown.
    CheckOverlay* overlay() const { return overlay_; }

signals:
    void pressed(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const TessuraModel& model_;
    CheckOverlay* overlay_ = nullptr;
};

// A label that reports a click (press and release of the left button on it).
class ClickLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressedHere_ = false;
};

class TessuraWindow final : public QMainWindow {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Tessura for Zorvak v2.0"); }

    // chooserFolder: where the chooser starts; the program's folder when empty.
    explicit TessuraWindow(const QString& chooserFolder = QString());
    ~TessuraWindow() override;

    const TessuraModel& model() const { return model_; }

    // The handlers, one per user action.
    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuCheck_Click();
    void mnuQuit_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();
    void Picture2_MouseDown(int x, int y);
    void Label3_Click(int i);
    void HScroll1_Change(int value);
    // The desktop session is ending (log-out, shutdown): the quit question, as a
    // close asks it. False when the user answered No: the end is to be refused.
    bool allowSessionEnd();

    // Results of the chooser: the window's Tag and the Tag of mnuOpen.
    QString Tag;
    QString mnuOpenTag;

    CourseArea* Picture2 = nullptr;
    QFrame* Picture1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QLabel* Label4 = nullptr;
    ColourSwatch* Shape2 = nullptr;
    std::array<ClickLabel*, 3> Label3{};
    std::array<ColourSwatch*, 3> Shape1{};

    QAction* mnuOpen = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuQuit = nullptr;
    QAction* mnuCheck = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool askQuit();
    void report(const QString& text);
    void showState();

    TessuraModel model_;
    QString chooserFolder_;
    bool quitConfirmed_ = false;
};
