#pragma once
// Tessura's window: the course area on the left; on the right the panel with
// the time limit and its scroll bar, the picked colour and, under the three role
// labels (start, goal, path), the legend swatches; a status line below; the
// File, Check and Help menus. Every action is forwarded to the TessuraModel; the window shows what
// the model holds.
#include "tessura_model.h"

#include <QLabel>
#include <QMainWindow>
#include <array>
#include <memory>

class CheckOverlay;
class ColourSwatch;
class LayoutZoom;
class QAction;
class QFrame;
class QScrollBar;

// Where Tessura's chooser starts before any picture was chosen: the program's
// folder for a copy that is not installed (courses travel with it); for an
// installed copy, whose folder holds no pictures, the user's pictures folder
// when there is one, else the home folder.
QString firstPictureFolder(const QString& programFolder);

// The course area: the model's image, drawn pixel-exact at the window's zoom
// (each picture pixel a block of zoom x zoom pixels); a click names the picture
// pixel drawn under the pointer.
class CourseArea final : public QWidget {
    Q_OBJECT
public:
    CourseArea(const TessuraModel& model, QWidget* parent);
    // The course check's drawing over the picture, when one is shown.
    CheckOverlay* overlay() const { return overlay_; }
    int zoom() const { return zoom_; }
    void setZoom(int zoom);

signals:
    void pressed(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const TessuraModel& model_;
    CheckOverlay* overlay_ = nullptr;
    int zoom_ = 1;
};

// Reports the clicks on a widget: the left button pressed over it and let go
// over it again. The widget itself sees neither.
class ClickWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ClickWatcher(QWidget* widget);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    bool pressedHere_ = false;
};

// A label that reports a click.
class ClickLabel final : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString& text, QWidget* parent);

signals:
    void clicked();
};

class TessuraWindow final : public QMainWindow {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Tessura for Zorvak v2.0"); }

    // chooserFolder: where the chooser starts until a picture has been chosen
    // (the program's folder when empty); from then on it starts in the folder
    // of the last picture chosen, or the nearest folder above it that is
    // still there.
    explicit TessuraWindow(const QString& chooserFolder = QString());
    ~TessuraWindow() override;

    const TessuraModel& model() const { return model_; }

    // What the user can do, one call each (the menus and controls call these).
    // ファイルを開く: chooses a picture and opens it into the course area.
    void openPicture();
    // ファイルを保存する: writes the legend and limit into the picture's header.
    // A legend the picture was opened with is replaced by another only when
    // the user says so.
    void saveCourse();
    // コースの設定を読み込む: the swatches and the limit take the legend of the
    // open picture's header.
    void takePictureLegend();
    // コースを検査: reports on the course and draws the route over the area.
    void checkCourse();
    // 終了: asks, then closes the window.
    void quit();
    void showHelp();
    void showAbout();
    // A click on the course area: the picked colour becomes the colour there.
    void pickColourAt(int x, int y);
    // A click on a role label or on the swatch under it: that role (StartRole,
    // GoalRole, PathRole) takes the picked colour.
    void assignPickedColour(int role);
    // The scroll bar moved: the limit becomes step x 5 seconds.
    void setTimeLimitStep(int step);
    // The desktop session is ending (log-out, shutdown): the quit question, as a
    // close asks it. False when the user answered No: the end is to be refused.
    bool allowSessionEnd();
    // 表示 → 拡大: the course area and the panel at 1 to 3 times their size, as
    // far as the window still fits the screen's available area. The choice
    // lasts for the session (Tessura keeps no settings file).
    void chooseZoom(int zoom);
    // The zoom chosen and the zoom in effect (the largest that fits, up to the choice).
    int chosenZoom() const { return chosenZoom_; }
    int zoomInEffect() const;

    CourseArea* courseArea = nullptr;
    QFrame* panel = nullptr;
    QLabel* limitCaption = nullptr;   // "制限時間"
    QLabel* limitLabel = nullptr;     // the limit chosen, "30秒"
    QScrollBar* limitScrollBar = nullptr;
    QLabel* pickedCaption = nullptr;  // "選択色"
    ColourSwatch* pickedSwatch = nullptr;
    // By role: "開始色", "ゴール色", "通路の色", each over the colour it holds.
    std::array<ClickLabel*, 3> roleLabels{};
    std::array<ColourSwatch*, 3> legendSwatches{};

    // Under the panel and the course area: a line that says when the open
    // picture carries a legend other than the panel's, and, for a few seconds,
    // that a save worked.
    QLabel* noticeLabel = nullptr;

    QAction* openAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* takeLegendAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* checkAction = nullptr;
    QAction* helpAction = nullptr;
    QAction* aboutAction = nullptr;
    // 等倍, 2倍, 3倍 (Ctrl+1, Ctrl+2, Ctrl+3), radio-checked on the zoom in effect.
    std::array<QAction*, 3> zoomActions{};

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Lays the window out at the zoom in effect, keeps it on screen and ticks its item.
    void showZoom();
    bool askQuit();
    void report(const QString& text);
    void showState();
    // Whether the save about to happen may replace the picture's own legend.
    bool allowLegendChange();

    TessuraModel model_;
    QString chooserFolder_;
    bool quitConfirmed_ = false;
    std::unique_ptr<LayoutZoom> formZoom_; // the client: course area and panel
    int chosenZoom_ = 1;
    bool screenWatched_ = false;
};
