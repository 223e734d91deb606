#include "window.h"

#include "held_buttons.h"
#include "look.h"
#include "session_end.h"
#include "timing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

using timing::ClockPeriodMs;
using timing::CountdownPollMs;
// A replay moves at 50 frames a second.
constexpr int ReplayFrameMs = 20;

// The game area's top-left corner on the screen when the window first shows.
constexpr QPoint FirstAreaPos(13, 113);

QPixmap lampPicture(int lamp)
{
    static const char* const names[3] = {":/pictures/lamp_red.png", ":/pictures/lamp_yellow.png",
                                         ":/pictures/lamp_green.png"};
    QPixmap p(QString::fromLatin1(names[lamp]));
    if (!p.isNull())
        return p;
    // Without the picture the countdown still shows which lamp is lit.
    static const QColor lit[3] = {Qt::red, Qt::yellow, Qt::green};
    p = QPixmap(32, 32);
    p.fill(Qt::black);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit[lamp]);
    painter.drawEllipse(QRectF(4, 4, 24, 24));
    return p;
}

QCursor pointerCursor(PointerShape shape)
{
    switch (shape) {
    case PointerShape::Stick: {
        static const QPixmap stick(QStringLiteral(":/pictures/cursor.png"));
        if (stick.isNull())
            return QCursor(Qt::ArrowCursor);
        // The tip of the stick, the top-left pixel, is the point that is tested.
        return QCursor(stick, 0, 0);
    }
    case PointerShape::Cross:
        return QCursor(Qt::CrossCursor);
    case PointerShape::Arrow:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}

QLabel* makeLabel(QWidget* parent, const char* name, QRect geometry, double points, Qt::Alignment align)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setFont(formFont(points, true));
    l->setAlignment(align);
    // The labels lie on the course; the pointer belongs to the course under them.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

void setLabel(QLabel* l, const QString& text, bool visible)
{
    if (l->text() != text)
        l->setText(text);
    if (l->isVisibleTo(l->parentWidget()) != visible)
        l->setVisible(visible);
}

// What a screen reader says for a sign of the panel: its name, and its value when it shows one.
void setSpokenName(QWidget* w, const QString& name, const QString& value = QString())
{
    const QString shown = value.trimmed();
    const QString spoken = shown.isEmpty() ? name : name + QStringLiteral(": ") + shown;
    if (w->accessibleName() != spoken)
        w->setAccessibleName(spoken);
}

void runWhile(QTimer& t, bool on)
{
    if (on && !t.isActive())
        t.start();
    else if (!on && t.isActive())
        t.stop();
}

} // namespace

GameWindow::GameWindow(Profile& profile, Clock& clock, Random& random, SoundPlayer& sound,
                       const QString& settingsFolder, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                      | Qt::MSWindowsFixedSizeDialogHint)
{
    game_ = std::make_unique<Game>(*this, profile, clock, random, sound, settingsFolder);

    view_ = new CourseView(*this);
    setCentralWidget(view_);
    buildPanel();
    menus_ = std::make_unique<GameMenuBar>(*menuBar(), *this);
    panelZoom_ = std::make_unique<FormZoom>(*view_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const struct {
        QTimer& timer;
        int ms;
        void (GameWindow::*handler)();
    } timers[] = {
        {runClock_, ClockPeriodMs, &GameWindow::onRunClock},
        {hazardClock_, ClockPeriodMs, &GameWindow::onHazardClock},
        {countdownPoll_, CountdownPollMs, &GameWindow::onCountdownPoll},
    };
    for (const auto& t : timers) {
        t.timer.setInterval(t.ms);
        t.timer.setTimerType(Qt::PreciseTimer);
        connect(&t.timer, &QTimer::timeout, this, t.handler);
    }
    burstFrames_.setInterval(Burst::FrameMs);
    burstFrames_.setTimerType(Qt::PreciseTimer);
    connect(&burstFrames_, &QTimer::timeout, this, [this] { forward([this] { game_->drawBurstFrame(); }); });
    replayFrames_.setInterval(ReplayFrameMs);
    replayFrames_.setTimerType(Qt::PreciseTimer);
    connect(&replayFrames_, &QTimer::timeout, this, [this] { forward([this] { game_->pollReplay(); }); });

    // Key preview: every key press on this window reaches the game first.
    qApp->installEventFilter(this);
    askOnSessionEnd(
        this, [this] { return closingByProgram_; }, [this] { return allowSessionEnd(); }, [this] { quit(); });

    applyPointer(game_->view().pointer);
    sync();

    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(QRect(FirstAreaPos - QPoint(0, menuHeight), QSize(GameAreaWidth, GameAreaHeight + menuHeight)));
    fitZoomToScreen();
}

GameWindow::~GameWindow()
{
    qApp->removeEventFilter(this);
}

void GameWindow::buildPanel()
{
    const auto centred = Qt::AlignCenter;
    const auto plain = Qt::AlignLeft | Qt::AlignTop;
    limitCaption_ = makeLabel(view_, "limitCaption", QRect(488, 192, 105, 25), 18, plain);
    limitCaption_->setText(QStringLiteral("制限時間"));
    limit_ = makeLabel(view_, "limit", QRect(488, 224, 105, 25), 18, centred);
    bestCaption_ = makeLabel(view_, "bestCaption", QRect(488, 256, 105, 25), 18, plain);
    bestCaption_->setText(QStringLiteral("最高記録"));
    best_ = makeLabel(view_, "bestTime", QRect(488, 288, 105, 25), 18, centred);

    clock_ = makeLabel(view_, "clock", QRect(488, 8, 129, 73), 48, centred);
    clock_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    clock_->setLineWidth(1);
    clock_->setAutoFillBackground(true);
    QPalette clock = clock_->palette();
    clock.setColor(QPalette::Window, Qt::black);
    clock.setColor(QPalette::WindowText, Qt::yellow);
    clock_->setPalette(clock);

    for (int i = 0; i < 3; ++i)
        lampsAtOne_[i] = lamps_[i] = lampPicture(i).scaled(65, 65, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    lamp_ = new QLabel(view_);
    lamp_->setObjectName(QStringLiteral("lamp"));
    lamp_->setGeometry(512, 112, 65, 65);
    lamp_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The black "Go!" lies under the red one, 8 px right and 4 px down: a shadow.
    goShadow_ = makeLabel(view_, "goShadow", QRect(488, 96, 133, 89), 72, plain);
    goShadow_->setAccessibleName(QStringLiteral("スタートの合図の影"));
    goSign_ = makeLabel(view_, "goSign", QRect(480, 92, 133, 89), 72, plain);
    // The signal is meant to be read whole: where the font at this size is too
    // wide for the label, it is narrowed, not cut.
    QFont go = goSign_->font();
    const int wide = QFontMetrics(go).horizontalAdvance(QStringLiteral("Go!"));
    if (wide > goSign_->width())
        go.setStretch(qMax(50, goSign_->width() * 100 / wide));
    for (auto [label, colour] : {std::pair{goSign_, QColor(Qt::red)}, std::pair{goShadow_, QColor(Qt::black)}}) {
        label->setFont(go);
        label->setText(QStringLiteral("Go!"));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
}

void GameWindow::sync()
{
    const GameView& v = game_->view();
    if (windowTitle() != v.caption)
        setWindowTitle(v.caption);
    syncPanel();
    menus_->sync();
    if (v.pointer != shownPointer_)
        applyPointer(v.pointer);
    syncTimers();
    if (v.zoom != shownZoom_)
        applyZoom(v.zoom);
    const QRect dirty = game_->surface().takeDirty();
    if (!dirty.isEmpty())
        view_->updateSurface(dirty);
    view_->updateMarkers(game_->replayMarker(), game_->ghostMarker());
    view_->updateFailureMark(v.failureMark);
    if (statistics_)
        statistics_->follow(v.runsLogged);
}

void GameWindow::syncPanel()
{
    const GameView& v = game_->view();
    setLabel(clock_, v.signs.clockText, v.signs.clockShown);
    setLabel(goSign_, goSign_->text(), v.signs.goShown);
    setLabel(goShadow_, goShadow_->text(), v.signs.goShown);
    setLabel(limitCaption_, limitCaption_->text(), true);
    setLabel(limit_, v.limitText, true);
    setLabel(bestCaption_, bestCaption_->text(), v.bestTimeCaptionShown);
    setLabel(best_, v.bestTimeText, true);
    const int lamp = int(v.signs.lamp);
    if (lamp != shownLamp_) {
        lamp_->setPixmap(lamps_[lamp]);
        shownLamp_ = lamp;
    }
    if (lamp_->isVisibleTo(view_) != v.signs.lampShown)
        lamp_->setVisible(v.signs.lampShown);

    // The names a screen reader says: what each sign is, with what it shows.
    static const QString lampColours[3] = {QStringLiteral("赤"), QStringLiteral("黄"), QStringLiteral("緑")};
    setSpokenName(clock_, QStringLiteral("経過時間"),
                  v.signs.clockText.isEmpty() ? QString() : v.signs.clockText + QStringLiteral("秒"));
    setSpokenName(limit_, QStringLiteral("制限時間"), v.limitText);
    setSpokenName(best_, QStringLiteral("最高記録"), v.bestTimeText);
    setSpokenName(lamp_, QStringLiteral("カウントダウンのランプ"), lampColours[lamp]);
}

void GameWindow::syncTimers()
{
    const GameView& v = game_->view();
    runWhile(runClock_, v.signs.clockRunning);
    runWhile(hazardClock_, v.hazardClockOn);
    runWhile(countdownPoll_, game_->countdownActive());
    runWhile(burstFrames_, game_->burstPlaying());
    // Replay frames only while a replay plays. The ghost needs no timer of its
    // own: it moves with the run's clock ticks, whose sync repaints it.
    runWhile(replayFrames_, game_->replaying());
}

void GameWindow::onRunClock()
{
    if (onTick)
        onTick(1);
    forward([this] { game_->runClockTick(); });
}

void GameWindow::onHazardClock()
{
    if (onTick)
        onTick(2);
    forward([this] { game_->hazardClockTick(); });
}

void GameWindow::onCountdownPoll()
{
    // The countdown stands still while a handler waits on a dialog or message box
    // and while a menu is held open; when they close, the lamps whose time has
    // passed follow at once.
    if (modalDepth_ > 0 || QApplication::activePopupWidget())
        return;
    forward([this] { game_->pollCountdown(); });
}

void GameWindow::applyPointer(PointerShape shape)
{
    view_->setCursor(pointerCursor(shape));
    shownPointer_ = shape;
}

void GameWindow::applyZoom(int zoom)
{
    shownZoom_ = zoom;
    view_->setZoom(zoom);
    panelZoom_->apply(zoom);
    // The lamps' pictures, each pixel a block: nearest-neighbour.
    for (int i = 0; i < 3; ++i)
        lamps_[i] = lampsAtOne_[i].scaled(lampsAtOne_[i].size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (shownLamp_ >= 0)
        lamp_->setPixmap(lamps_[shownLamp_]);
    // The window takes its new size now, and stays inside the screen's available area.
    layout()->activate();
    keepInsideScreen(*this);
}

void GameWindow::zoomDialog(QDialog& dialog) const
{
    if (shownZoom_ == 1)
        return;
    FormZoom(dialog).apply(shownZoom_);
    keepInsideScreen(dialog);
}

void GameWindow::fitZoomToScreen()
{
    const QScreen* s = screen();
    if (!s)
        return;
    // What the window adds around the course view: menu bar and frame.
    const QSize chrome = frameGeometry().size() - view_->size();
    const int largest = largestZoomThatFits(QSize(GameAreaWidth, GameAreaHeight), chrome,
                                            s->availableGeometry().size(), ViewZoom::Largest);
    forward([&] { game_->setLargestZoom(largest); });
}

void GameWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The frame is known once shown; a move to another screen, or a change of
    // its available area, may allow another zoom.
    if (!screenWatched_ && windowHandle()) {
        screenWatched_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
            if (screen)
                connect(screen, &QScreen::availableGeometryChanged, this, &GameWindow::fitZoomToScreen,
                        Qt::UniqueConnection);
            fitZoomToScreen();
        });
        if (QScreen* s = windowHandle()->screen())
            connect(s, &QScreen::availableGeometryChanged, this, &GameWindow::fitZoomToScreen, Qt::UniqueConnection);
    }
    fitZoomToScreen();
}

void GameWindow::painted()
{
    if (firstFramePainted_)
        return;
    firstFramePainted_ = true;
    if (onFirstFrame)
        onFirstFrame();
}

void GameWindow::startUp()
{
    show();
    // Wait (without spinning) until the window is on screen with the title picture.
    QTimer patience;
    patience.setSingleShot(true);
    patience.start(1000);
    while (!(windowHandle() && windowHandle()->isExposed()) && patience.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    forward([this] { game_->startUp(); });
}

void GameWindow::checkButtons()
{
    // While a dialog or a menu still holds the pointer, its end will check.
    if (modalDepth_ > 0 || QApplication::activePopupWidget())
        return;
    const Qt::MouseButtons b = heldMouseButtons();
    const HeldButtons held{bool(b & Qt::LeftButton), bool(b & Qt::MiddleButton), bool(b & Qt::RightButton)};
    forward([&] { game_->checkButtons(held); });
}

bool GameWindow::allowSessionEnd()
{
    bool mayEnd = false;
    forward([&] { mayEnd = game_->queryClose(false); });
    if (mayEnd)
        closingByProgram_ = true;
    return mayEnd;
}

void GameWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        checkButtons();
    QMainWindow::changeEvent(event);
}

bool GameWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A menu held open takes the pointer; once it has gone, the buttons are checked.
    if (event->type() == QEvent::Hide && qobject_cast<QMenu*>(watched))
        QTimer::singleShot(0, this, &GameWindow::checkButtons);
    // Key presses meet the window before any of its widgets; only those not taken
    // by a menu shortcut get this far. F1 (help), F2 (colour check) and the
    // hidden chord are the game's to recognise.
    if (event->type() == QEvent::KeyPress && watched == windowHandle()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = key->key();
        // A held F2 shows the colour check until it is let go; the repeats of a
        // key still held after the check has closed open nothing.
        if (code == Qt::Key_F2 && key->isAutoRepeat())
            return QMainWindow::eventFilter(watched, event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        forward([&] { game_->keyDown(code, mods); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void GameWindow::closeEvent(QCloseEvent* event)
{
    if (closingByProgram_) {
        event->accept();
        return;
    }
    bool mayClose = false;
    forward([&] { mayClose = game_->queryClose(false); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    closingByProgram_ = true;
    event->accept();
    QCoreApplication::quit();
}
