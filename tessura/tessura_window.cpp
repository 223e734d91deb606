/*
 * Shows the model's course area at a chosen zoom with the check's drawing on top, and turns
 * presses on it into image pixels for colour picking. The panel beside it, the menus and the
 * status line only forward actions to TessuraModel. After each change the window calls showState,
 * which reads everything back from the model, so no widget keeps state of its own. ClickWatcher
 * makes a label or swatch act like a button: a left press and release inside it emit clicked. The
 * zoom chosen in the menu is kept apart from the zoom in effect, which is recomputed from the
 * screen whenever the screen or its available area changes.
 */
#include "tessura_window.h"

#include "colour_swatch.h"
#include "course_file_chooser.h"
#include "helpviewer.h"
#include "look.h"
#include "pointer.h"
#include "session_end.h"
#include "settings_location.h"
#include "tessura_check.h"
#include "zoom.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QActionGroup>
#include <QApplication>
#include <QScreen>
#include <QWindow>

// ---- CourseArea ----

CourseArea::CourseArea(const TessuraModel& model, QWidget* parent)
    : QWidget(parent), model_(model), overlay_(new CheckOverlay(this))
{
    // Tells Qt that paintEvent paints every pixel it is given, so no background is erased before
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CourseArea::setZoom(int zoom)
{
    // A zoom below 1 is ignored, and an unchanged zoom costs no repaint.
    if (zoom < 1 || zoom == zoom_)
        return;
    zoom_ = zoom;
    update();
}

void CourseArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Zoom x zoom logical pixels per image pixel, never smoothed, so the colours
    // under the pointer are the colours the user picks. The check's drawing is
    // in image pixels too.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.scale(zoom_, zoom_);
    const QRect r = event->rect();
    // The dirty rectangle in widget pixels becomes image pixels by integer division: at zoom 2,
    // widget pixels (10, 6) to (21, 13) give image pixels (5, 3) to (10, 6), and image pixel 10
    // covers widget pixels 20 and 21.
    const QRect dirty(QPoint(r.left() / zoom_, r.top() / zoom_), QPoint(r.right() / zoom_, r.bottom() / zoom_));
    // The same rectangle is the target and the source, because the painter's scale already maps
    // image pixels to widget pixels.
    painter.drawImage(dirty, model_.image(), dirty);
    // Drawn after the picture and still under the scale, so the overlay works in image pixels as
    // its paint expects.
    overlay_->paint(painter);
}

void CourseArea::mousePressEvent(QMouseEvent* event)
{
    // If the point lies outside the area, TessuraModel::pick leaves the picked colour as it was,
    // since colourAt then gives NoColour.
    const QPoint p = pixelUnderPointer(*this, *event, zoom_);
    emit pressed(p.x(), p.y());
}

// ---- ClickWatcher, ClickLabel ----

ClickWatcher::ClickWatcher(QWidget* widget) : QObject(widget), widget_(widget)
{
    // The watcher is a child of the widget, so it is deleted with it and never filters a widget
    // that is gone.
    widget->installEventFilter(this);
}

bool ClickWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double click
        // Presses of every button are swallowed, so the widget's own press handling never runs;
        // only a left press arms a click.
        pressedHere_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        return true;
    case QEvent::MouseButtonRelease: {
        // The release comes to the widget pressed, wherever the pointer is now.
        const auto* release = static_cast<QMouseEvent*>(event);
        // Dragging out of the widget before letting go cancels the click, as with a button.
        const bool click = pressedHere_ && release->button() == Qt::LeftButton
                           && widget_->rect().contains(release->position().toPoint());
        // Disarmed on every release, so a release without a press of its own never counts.
        pressedHere_ = false;
        if (click)
            emit clicked();
        return true;
    }
    default:
        return false;
    }
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    connect(new ClickWatcher(this), &ClickWatcher::clicked, this, &ClickLabel::clicked);
}

// ---- TessuraWindow ----

QString firstPictureFolder(const QString& programFolder)
{
    // A copy run from where it is not installed opens its own folder; an installed one opens the
    // user's Pictures folder, or the home folder when there is none.
    if (!isInstalledCopy(programFolder))
        return programFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

namespace {

constexpr Qt::Alignment PanelAlignment = Qt::AlignHCenter | Qt::AlignTop;
// How long the status line says that a save worked.
constexpr int SavedNoticeMs = 5000;

ColourSwatch* panelSwatch(QWidget* panel, const QString& name, const QRect& where)
{
    // Panel widgets are placed at fixed positions, not in a layout.
    auto* swatch = new ColourSwatch(panel);
    swatch->setObjectName(name);
    swatch->setGeometry(where);
    return swatch;
}

} // namespace

TessuraWindow::TessuraWindow(const QString& chooserFolder) : chooserFolder_(chooserFolder)
{
    setWindowTitle(title());
    // No maximize button is among the hints, since the window keeps a fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    // The 480-pixel course area at the left and the panel at 488 to 593 fill this 598-pixel width.
    client->setFixedSize(598, 360);
    setCentralWidget(client);

    courseArea = new CourseArea(model_, client);
    courseArea->setObjectName(QStringLiteral("courseArea"));
    courseArea->setGeometry(0, 0, CourseWidth, CourseHeight);
    courseArea->setAccessibleName(QStringLiteral("コース画像"));
    connect(courseArea, &CourseArea::pressed, this, &TessuraWindow::pickColourAt);

    panel = new QFrame(client);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(488, 0, 105, 353);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);

    limitCaption = addLabel(panel, QStringLiteral("limitCaption"), QStringLiteral("制限時間"), {8, 16, 89, 25},
                            smallTextFont(), PanelAlignment);
    limitLabel = addLabel(panel, QStringLiteral("limitLabel"), model_.limitText(), {8, 32, 89, 25}, textFont(),
                          PanelAlignment);

    limitScrollBar = new QScrollBar(Qt::Horizontal, panel);
    limitScrollBar->setObjectName(QStringLiteral("limitScrollBar"));
    limitScrollBar->setGeometry(8, 56, 89, 17);
    // Steps 1 to 27 at 5 seconds each give limits of 5 to 135 seconds; a page step of 3 moves 15
    // seconds.
    limitScrollBar->setRange(TessuraModel::MinLimitStep, TessuraModel::MaxLimitStep);
    limitScrollBar->setSingleStep(1);
    limitScrollBar->setPageStep(3);
    limitScrollBar->setValue(model_.limitStep());
    limitScrollBar->setTracking(true); // the label follows the thumb while it is dragged
    limitScrollBar->setAccessibleName(QStringLiteral("制限時間"));
    // The model clamps the step to the same range, and showState writes it back to the scroll bar
    // only when it differs, so no loop arises.
    connect(limitScrollBar, &QScrollBar::valueChanged, this, &TessuraWindow::setTimeLimitStep);

    pickedCaption = addLabel(panel, QStringLiteral("pickedCaption"), QStringLiteral("選択色"), {8, 80, 89, 25},
                             textFont(), PanelAlignment);
    pickedSwatch = panelSwatch(panel, QStringLiteral("pickedSwatch"), {8, 104, 89, 41});
    pickedSwatch->setAccessibleName(QStringLiteral("選択色"));

    const std::array<QString, 3> names{QStringLiteral("開始色"), QStringLiteral("ゴール色"),
                                       QStringLiteral("通路の色")};
    const std::array<QString, 3> roleObjects{QStringLiteral("start"), QStringLiteral("goal"), QStringLiteral("path")};
    const std::array<int, 3> labelTop{152, 216, 280};
    const std::array<int, 3> swatchTop{176, 240, 304};
    // Index i is the legend role as TessuraModel::assign numbers it: 0 start, 1 goal, 2 path.
    for (int i = 0; i < 3; ++i) {
        auto* label = new ClickLabel(names[size_t(i)], panel);
        label->setObjectName(roleObjects[size_t(i)] + QStringLiteral("Label"));
        label->setGeometry(8, labelTop[size_t(i)], 89, 25);
        label->setFont(textFont());
        label->setAlignment(PanelAlignment);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setAutoFillBackground(false);
        setTextColour(*label, Qt::black);
        connect(label, &ClickLabel::clicked, this, [this, i] { assignPickedColour(i); });
        roleLabels[size_t(i)] = label;

        legendSwatches[size_t(i)] = panelSwatch(panel, roleObjects[size_t(i)] + QStringLiteral("Swatch"),
                                               {8, swatchTop[size_t(i)], 89, 41});
        legendSwatches[size_t(i)]->setAccessibleName(names[size_t(i)]);
        // The swatch under a label assigns as its label does.
        connect(new ClickWatcher(legendSwatches[size_t(i)]), &ClickWatcher::clicked, this,
                [this, i] { assignPickedColour(i); });
    }

    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    openAction = fileMenu->addAction(QStringLiteral("ファイルを開く(&O)"), this, &TessuraWindow::openPicture);
    openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    saveAction = fileMenu->addAction(QStringLiteral("ファイルを保存する(&S)"), this, &TessuraWindow::saveCourse);
    saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    takeLegendAction =
        fileMenu->addAction(QStringLiteral("コースの設定を読み込む(&L)"), this, &TessuraWindow::takePictureLegend);
    takeLegendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    quitAction = fileMenu->addAction(QStringLiteral("終了(&Q)"), this, &TessuraWindow::quit);
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* checkMenu = menuBar()->addMenu(QStringLiteral("検査(&C)"));
    checkAction = checkMenu->addAction(QStringLiteral("コースを検査(&C)"), this, &TessuraWindow::checkCourse);
    // Ctrl+K, not Ctrl+C, since Ctrl+C is the usual copy key.
    checkAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QMenu* zoomMenu = viewMenu->addMenu(QStringLiteral("拡大(&Z)"));
    auto* zoomGroup = new QActionGroup(this);
    const std::array<QString, 3> zoomCaptions{QStringLiteral("等倍(&1)"), QStringLiteral("2倍(&2)"),
                                              QStringLiteral("3倍(&3)")};
    const std::array<int, 3> zoomKeys{Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int i = 0; i < 3; ++i) {
        // Item i chooses zoom i + 1, so the items stand for zooms 1 to 3.
        QAction* a = zoomMenu->addAction(zoomCaptions[size_t(i)], this, [this, i] { chooseZoom(i + 1); });
        a->setShortcut(QKeySequence(Qt::CTRL | zoomKeys[size_t(i)]));
        a->setCheckable(true);
        // The group is exclusive, so ticking one item unticks the others; zoom 1 is ticked at
        // start.
        a->setChecked(i == 0);
        zoomGroup->addAction(a);
        zoomActions[size_t(i)] = a;
    }
    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    helpAction = helpMenu->addAction(QStringLiteral("目次(&H)"), this, &TessuraWindow::showHelp);
    helpAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    aboutAction = helpMenu->addAction(QStringLiteral("このソフトについて(&A)"), this, &TessuraWindow::showAbout);
    aboutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));

    // F1 opens the help wherever the focus is in the program.
    auto* helpKey = new QAction(this);
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    helpKey->setShortcutContext(Qt::ApplicationShortcut);
    connect(helpKey, &QAction::triggered, this, &TessuraWindow::showHelp);
    addAction(helpKey);

    noticeLabel = new QLabel(this);
    noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel->setFont(noticeFont());
    statusBar()->setSizeGripEnabled(false);
    // The notice label takes the whole status line; a temporary showMessage hides it until the
    // message times out.
    statusBar()->addWidget(noticeLabel, 1);

    // A fixed border: the window is exactly the menu bar over the 598 x 360
    // client over the status line. The client area, below the menu bar, stands
    // at (17, 151) on the screen.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    const int menuHeight = menuBar()->sizeHint().height();
    const int statusHeight = statusBar()->sizeHint().height();
    // setGeometry excludes the frame, so the window's top at 151 minus the menu height puts the
    // client's top at 151: with a menu bar 24 high, the window starts at 127 and is 384 plus the
    // status height tall.
    setGeometry(QRect(QPoint(17, 151 - menuHeight), QSize(598, 360 + menuHeight + statusHeight)));

    // The session-end helper gets whether the quit is already confirmed, a way to ask
    // (allowSessionEnd asks at most once), and a way to close the window.
    askOnSessionEnd(
        this, [this] { return quitConfirmed_; }, [this] { return allowSessionEnd(); }, [this] { close(); });

    // Built after every child of the client is placed, so the zoom works on the finished layout.
    formZoom_ = std::make_unique<LayoutZoom>(*client);
    showState();
}

TessuraWindow::~TessuraWindow() = default;

void TessuraWindow::showState()
{
    limitLabel->setText(model_.limitText());
    pickedSwatch->setColour(model_.picked());
    for (int i = 0; i < 3; ++i)
        legendSwatches[size_t(i)]->setColour(model_.legend(i));
    // Set only when it differs, so a change that came from the scroll bar is not sent back to it.
    if (limitScrollBar->value() != model_.limitStep())
        limitScrollBar->setValue(model_.limitStep());
    // The picture's own legend, when the panel would write another.
    const std::optional<CourseLegend>& own = model_.pictureLegend();
    // The notice shows while the opened picture's real legend differs from the one a save would
    // write, and clears once they agree.
    noticeLabel->setText(own && !sameLegend(*own, savedLegend(model_))
                             ? QStringLiteral("この絵のコースの設定 (%1秒) はパネルと違います。Ctrl+L で読み込めます。")
                                   .arg(own->timeLimit)
                             : QString());
    courseArea->update();
}

void TessuraWindow::report(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title(), text, QMessageBox::Ok, this);
    box.exec();
}

void TessuraWindow::openPicture()
{
    // The folder of the last picture chosen may have gone since: the nearest
    // folder above it that is still there.
    QString start = chooserFolder_;
    // Climbs until a folder that exists, the root or an empty path: with /a/b/c and /a/b both
    // gone, the chooser starts in /a.
    while (!start.isEmpty() && !QFileInfo(start).isDir() && !QDir(start).isRoot())
        start = QFileInfo(start).absolutePath();
    // No path when the chooser is cancelled; then nothing changes.
    const std::optional<QString> path = CourseFileChooser::choose(this, start);
    if (!path)
        return;
    // The next showing starts beside it, whether or not it could be read: the
    // user is at work in that folder.
    chooserFolder_ = QFileInfo(*path).absolutePath();
    const TessuraModel::Result result = model_.open(*path);
    // A failed open leaves the model as it was; showState still runs, which redraws the same
    // state.
    if (!result.ok())
        report(result.message);
    showState();
}

bool TessuraWindow::allowLegendChange()
{
    // pictureLegend is set whenever saveReplacesForeignLegend is true, so it is read only then.
    return !model_.saveReplacesForeignLegend()
        || confirmLegendChange(this, title(), *model_.pictureLegend(), model_.savedLegend());
}

void TessuraWindow::saveCourse()
{
    // With no file open both questions are skipped, and save returns Nothing, which shows neither
    // a message nor a notice.
    if (!model_.coursePath().isEmpty()) {
        // A course never loses its legend unasked, and a course whose goal
        // cannot be reached is saved only when the user says so.
        if (!allowLegendChange())
            return;
        const CourseCheck check = checkTessuraCourse(model_);
        // The question is asked only when the goal is not reached, and its wording differs for a
        // picture that is not a course.
        if (!check.reachable && !confirmUnreachableSave(this, title(), check))
            return;
    }
    const TessuraModel::Result result = model_.save();
    if (!result.ok())
        report(result.message);
    // Runs after a failed save too; save leaves the area unchanged then, so the panel shows what
    // it did before.
    showState();
    if (result.kind == TessuraModel::Result::Done)
        statusBar()->showMessage(
            QStringLiteral("保存しました: %1").arg(QFileInfo(model_.coursePath()).fileName()), SavedNoticeMs);
}

void TessuraWindow::takePictureLegend()
{
    // The status text tells apart no picture open from a picture whose header holds no real
    // legend.
    if (!model_.takePictureLegend()) {
        statusBar()->showMessage(model_.coursePath().isEmpty()
                                     ? QStringLiteral("絵が開かれていません。")
                                     : QStringLiteral("この絵にはコースの設定がありません。"),
                                 SavedNoticeMs);
        return;
    }
    showState();
}

void TessuraWindow::checkCourse()
{
    const CourseCheck check = checkTessuraCourse(model_);
    // The drawing is shown before the modal report, which is placed beside the window, so the
    // route can be seen while it is read.
    courseArea->overlay()->show(check);
    showCheckReport(this, title(), check);
}

bool TessuraWindow::askQuit()
{
    QMessageBox box(QMessageBox::NoIcon, title(), QStringLiteral("終了してもいいですか?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    // No is the default, so Enter alone never quits.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TessuraWindow::quit()
{
    if (!askQuit())
        return;
    // Set before close, so closeEvent does not ask a second time.
    quitConfirmed_ = true;
    close();
}

bool TessuraWindow::allowSessionEnd()
{
    // Asks only when no quit was confirmed before; a Yes is remembered for closeEvent.
    if (!quitConfirmed_ && !askQuit())
        return false;
    quitConfirmed_ = true;
    return true;
}

void TessuraWindow::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar asks too; ignoring the event keeps the window open.
    if (!quitConfirmed_ && !askQuit()) {
        event->ignore();
        return;
    }
    quitConfirmed_ = true;
    event->accept();
}

int TessuraWindow::zoomInEffect() const
{
    const QScreen* s = screen();
    if (!s)
        return 1;
    const QWidget* client = centralWidget();
    // What the window adds around the client: menu bar, status line and frame.
    const QSize chrome = frameGeometry().size() - client->size();
    // Dividing by the current zoom gives the client's size at zoom 1: 1196 x 720 at zoom 2 becomes
    // 598 x 360.
    return largestZoomThatFits(client->size() / formZoom_->zoom(), chrome, s->availableGeometry().size(),
                               chosenZoom_);
}

void TessuraWindow::chooseZoom(int zoom)
{
    // Only the three zooms the menu offers are taken.
    if (zoom < 1 || zoom > int(zoomActions.size()))
        return;
    chosenZoom_ = zoom;
    showZoom();
}

void TessuraWindow::showZoom()
{
    const int zoom = zoomInEffect();
    // The item ticked is the zoom in effect.
    zoomActions[size_t(zoom - 1)]->setChecked(true);
    if (zoom == formZoom_->zoom())
        return;
    // The layout and the course area take the same zoom, so the picture stays aligned with the
    // panel.
    formZoom_->apply(zoom);
    courseArea->setZoom(zoom);
    // The window takes its new size now, and stays inside the screen's available area.
    layout()->activate();
    keepInsideScreen(*this);
}

void TessuraWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Another screen, or another available area, may allow another zoom.
    if (!screenWatched_ && windowHandle()) {
        screenWatched_ = true;
        const auto watch = [this](QScreen* screen) {
            if (screen)
                connect(screen, &QScreen::availableGeometryChanged, this, &TessuraWindow::showZoom,
                        Qt::UniqueConnection);
        };
        // On a move to another screen, that screen is watched as well and the zoom is computed
        // anew.
        connect(windowHandle(), &QWindow::screenChanged, this, [this, watch](QScreen* screen) {
            watch(screen);
            showZoom();
        });
        watch(windowHandle()->screen());
    }
}

void TessuraWindow::showHelp()
{
    openHelp(this, findHelpFile(QString()));
}

void TessuraWindow::showAbout()
{
    QMessageBox box(QMessageBox::NoIcon, title(),
                    QStringLiteral("<p><b>%1</b></p>"
                                   "<p>Zorvak のコース設定ユーティリティ</p>"
                                   "<p>480 × 360 の BMP 画像を開き、絵の中から開始色・ゴール色・通路の色を"
                                   "選んで制限時間を決め、保存するとコースになります。</p>")
                        .arg(title()),
                    QMessageBox::Ok, this);
    // The text holds HTML paragraphs and bold, so it is shown as rich text.
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void TessuraWindow::pickColourAt(int x, int y)
{
    model_.pick(x, y);
    // Each action goes to the model first; showState then brings the panel up to date from it.
    showState();
}

void TessuraWindow::assignPickedColour(int role)
{
    model_.assign(role);
    showState();
}

void TessuraWindow::setTimeLimitStep(int step)
{
    model_.setLimitStep(step);
    showState();
}
