#include "window.h"

#include "held_buttons.h"
#include "look.h"
#include "session_end.h"
#include "stick_cursor.h"
#include "timing.h"

#include <QMessageBox>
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
// A send to the board that waits is looked at every second.
constexpr int BoardClockMs = 1000;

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
        static const QPixmap stick(stickCursorXpm());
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

QLabel* makeLabel(QWidget* parent, const char* name, QRect geometry, const QFont& font, Qt::Alignment align)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setFont(font);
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

// What a screen reader says for a sign of the panel: its name, and its value
// (with its unit) when it shows one. Nothing is built when it is said already.
void setSpokenName(QWidget* w, QStringView name, QStringView value = {}, QStringView unit = {})
{
    const QStringView shown = value.trimmed();
    const QStringView separator = u": ";
    const QString now = w->accessibleName();
    const QStringView said(now);
    const bool same = shown.isEmpty()
                          ? said == name
                          : said.size() == name.size() + separator.size() + shown.size() + unit.size()
                                && said.startsWith(name) && said.endsWith(unit)
                                && said.sliced(name.size(), separator.size()) == separator
                                && said.sliced(name.size() + separator.size(), shown.size()) == shown;
    if (same)
        return;
    QString spoken = name.toString();
    if (!shown.isEmpty())
        spoken.append(separator).append(shown).append(unit);
    w->setAccessibleName(spoken);
}

std::optional<MouseButton> gameButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return std::nullopt;
    }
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
                      | Qt::MSWindowsFixedSizeDialogHint),
      profile_(profile)
{
    game_ = std::make_unique<Game>(*this, profile, clock, random, sound, settingsFolder);
    // The board is reached in the background; each answer is shown as it comes.
    network_ = std::make_unique<LoadedBoardNetwork>();
    network_->afterAnswer = [this] { sync(); };
    game_->connectBoard(network_.get());

    view_ = new CourseView(game_->surface(), this);
    setCentralWidget(view_);
    buildPanel();
    menus_ = new GameMenuBar(*menuBar());
    panelZoom_ = std::make_unique<LayoutZoom>(*view_);

    // The course view's mouse and the menus' commands go to the game.
    connect(view_, &CourseView::pressed, this, [this](Qt::MouseButton b, QPoint p) {
        if (const auto button = gameButton(b))
            forward([&] { game_->press(*button, float(p.x()), float(p.y())); });
    });
    view_->onMove = [this](QPoint p) { forwardFrequent([&] { game_->move(float(p.x()), float(p.y())); }); };
    connect(view_, &CourseView::released, this, [this](Qt::MouseButton b, QPoint p) {
        if (const auto button = gameButton(b))
            forward([&] { game_->release(*button, float(p.x()), float(p.y())); });
    });
    connect(view_, &CourseView::painted, this, &GameWindow::painted);
    connect(menus_, &GameMenuBar::chosen, this,
            [this](const GameCommand& command) { forward([&] { command(*game_); }); });
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const struct {
        QTimer& timer;
        int ms;
        GameClock clock;
    } timers[] = {
        {runClock_, ClockPeriodMs, GameClock::Run},
        {hazardClock_, ClockPeriodMs, GameClock::Hazards},
        {countdownPoll_, CountdownPollMs, GameClock::Countdown},
        {burstFrames_, Burst::FrameMs, GameClock::BurstFrame},
        {replayFrames_, ReplayFrameMs, GameClock::ReplayFrame},
        {boardClock_, BoardClockMs, GameClock::Board},
    };
    pendingWrites_.setParent(this);
    pendingWrites_.setInterval(1000);
    connect(&pendingWrites_, &QTimer::timeout, this, [this] {
        // A best run kept once its time is stored may have something to say.
        forward([this] { profile_.retryPending(); });
    });
    for (const auto& t : timers) {
        // Children of the window, so that what runs can be found from it.
        t.timer.setParent(this);
        t.timer.setInterval(t.ms);
        t.timer.setTimerType(Qt::PreciseTimer);
        connect(&t.timer, &QTimer::timeout, this, [this, clock = t.clock] {
            if (onTick && (clock == GameClock::Run || clock == GameClock::Hazards))
                onTick(clock == GameClock::Run ? 1 : 2);
            // The countdown stands still while a dialog or message box is open
            // and while a menu is held open; when they close, the lamps whose
            // time has passed follow at once.
            if (clock == GameClock::Countdown && (modalDepth_ > 0 || QApplication::activePopupWidget()))
                return;
            forwardFrequent([&] { game_->tick(clock); });
        });
    }

    // A menu of the bar held open takes the pointer: its closing is watched
    // (eventFilter). The window's key presses are watched once it has its
    // native window (showEvent). Both are filters on those objects alone, not
    // on the application: an application's filter sees every pointer move.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        menu->installEventFilter(this);
    askOnSessionEnd(
        this, [this] { return closingByProgram_; },
        [this] {
            if (!askToQuit())
                return false;
            closingByProgram_ = true;
            return true;
        },
        [this] { quit(); });

    applyPointer(game_->view().pointer);
    sync();

    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(QRect(FirstAreaPos - QPoint(0, menuHeight), QSize(GameAreaWidth, GameAreaHeight + menuHeight)));
    fitZoomToScreen();
}

GameWindow::~GameWindow()
{
    // No answer of the board reaches a game that is going.
    game_->connectBoard(nullptr);
    network_.reset();
    // A prompt's dialog answers the game when it finishes: not once the game has gone.
    if (prompt_) {
        prompt_->disconnect(this);
        delete prompt_;
    }
}

void GameWindow::buildPanel()
{
    const auto centred = Qt::AlignCenter;
    const auto plain = Qt::AlignLeft | Qt::AlignTop;
    limitCaption_ = makeLabel(view_, "limitCaption", QRect(488, 192, 105, 25), panelTextFont(), plain);
    limitCaption_->setText(QStringLiteral("制限時間"));
    limit_ = makeLabel(view_, "limit", QRect(488, 224, 105, 25), panelTextFont(), centred);
    bestCaption_ = makeLabel(view_, "bestCaption", QRect(488, 256, 105, 25), panelTextFont(), plain);
    bestCaption_->setText(QStringLiteral("最高記録"));
    best_ = makeLabel(view_, "bestTime", QRect(488, 288, 105, 25), panelTextFont(), centred);
    // What the board said last, below the best time: a line a thing, wrapped.
    boardStatus_ = makeLabel(view_, "boardStatus", QRect(484, 315, 132, 45), pixelFont(8.25), plain);
    boardStatus_->setWordWrap(true);
    boardStatus_->setTextFormat(Qt::PlainText);
    boardStatus_->hide();

    clock_ = makeLabel(view_, "clock", QRect(488, 8, 129, 73), panelClockFont(), centred);
    clock_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    clock_->setLineWidth(1);
    clock_->setAutoFillBackground(true);
    QPalette clock = clock_->palette();
    clock.setColor(QPalette::Window, Qt::black);
    clock.setColor(QPalette::WindowText, Qt::yellow);
    clock_->setPalette(clock);

    // The lamps' pictures are read when a lamp first lights (lampAtZoom).
    lamp_ = new QLabel(view_);
    lamp_->setObjectName(QStringLiteral("lamp"));
    lamp_->setGeometry(512, 112, 65, 65);
    lamp_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The black "Go!" lies under the red one, 8 px right and 4 px down: a shadow.
    goShadow_ = makeLabel(view_, "goShadow", QRect(488, 96, 133, 89), goSignFont(), plain);
    goShadow_->setAccessibleName(QStringLiteral("スタートの合図の影"));
    goSign_ = makeLabel(view_, "goSign", QRect(480, 92, 133, 89), goSignFont(), plain);
    for (auto [label, colour] : {std::pair{goSign_, QColor(Qt::red)}, std::pair{goShadow_, QColor(Qt::black)}}) {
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
    menus_->sync(v);
    if (v.pointer != shownPointer_)
        applyPointer(v.pointer);
    syncTimers();
    if (v.zoom != shownZoom_)
        applyZoom(v.zoom);
    const QRect dirty = game_->surface().takeDirty();
    if (!dirty.isEmpty())
        view_->updateSurface(dirty);
    view_->updateMarkers(v.replayMarker, v.ghostMarker, v.ghostIsRival);
    view_->updateFailureMark(v.failureMark);
    if (statistics_)
        statistics_->follow(v.runsLogged);
    if (board_ && board_->isVisible())
        board_->showTable(v.boardTable, v.boardStatusDetail);
    synced_ = v;
    syncedPublished_ = game_->published();
    // What the game drew before asking is on screen by now.
    if (v.prompt && v.prompt->serial != promptSerial_ && !prompt_)
        showPrompt(*v.prompt);
}

void GameWindow::fitGoSign()
{
    // The signal is meant to be read whole: where the font at this size is too
    // wide for the label, it is narrowed, not cut. Measured when it first shows
    // (the font is not needed before), at the zoom then; the narrowing is kept
    // at any zoom, as text and label grow alike.
    goFitted_ = true;
    QFont go = goSign_->font();
    const int wide = QFontMetrics(go).horizontalAdvance(goSign_->text());
    if (wide <= goSign_->width())
        return;
    go.setStretch(qMax(50, goSign_->width() * 100 / wide));
    goSign_->setFont(go);
    goShadow_->setFont(go);
}

const QPixmap& GameWindow::lampAtZoom(int lamp)
{
    if (lampsAtOne_[lamp].isNull())
        lampsAtOne_[lamp] = lampPicture(lamp).scaled(65, 65, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Each pixel a block: nearest-neighbour.
    if (lamps_[lamp].isNull())
        lamps_[lamp] = lampsAtOne_[lamp].scaled(lampsAtOne_[lamp].size() * shownZoom_, Qt::IgnoreAspectRatio,
                                               Qt::FastTransformation);
    return lamps_[lamp];
}

void GameWindow::syncPanel()
{
    const GameView& v = game_->view();
    if (v.signs.goShown && !goFitted_)
        fitGoSign();
    setLabel(clock_, v.signs.clockText, v.signs.clockShown);
    setLabel(goSign_, goSign_->text(), v.signs.goShown);
    setLabel(goShadow_, goShadow_->text(), v.signs.goShown);
    setLabel(limitCaption_, limitCaption_->text(), v.limitCaptionShown);
    setLabel(limit_, v.limitText, true);
    setLabel(bestCaption_, bestCaption_->text(), v.bestTimeCaptionShown);
    setLabel(best_, v.bestTimeText, true);
    setLabel(boardStatus_, v.boardStatus, !v.boardStatus.isEmpty());
    const int lamp = int(v.signs.lamp);
    // The picture is given once a lamp shows, before the label does.
    if (v.signs.lampShown && lamp != shownLamp_) {
        lamp_->setPixmap(lampAtZoom(lamp));
        shownLamp_ = lamp;
    }
    if (lamp_->isVisibleTo(view_) != v.signs.lampShown)
        lamp_->setVisible(v.signs.lampShown);

    // The names a screen reader says: what each sign is, with what it shows.
    static const QString lampColours[3] = {QStringLiteral("赤"), QStringLiteral("黄"), QStringLiteral("緑")};
    setSpokenName(clock_, u"経過時間", v.signs.clockText, u"秒");
    setSpokenName(limit_, u"制限時間", v.limitText);
    setSpokenName(best_, u"最高記録", v.bestTimeText);
    setSpokenName(lamp_, u"カウントダウンのランプ", lampColours[lamp]);
    setSpokenName(boardStatus_, u"ランキング", v.boardStatusDetail);
}

void GameWindow::syncTimers()
{
    runWhile(pendingWrites_, profile_.hasPending());
    const GameClocks& c = game_->view().clocks;
    runWhile(runClock_, c.run);
    runWhile(hazardClock_, c.hazards);
    runWhile(countdownPoll_, c.countdown);
    runWhile(burstFrames_, c.burstFrames);
    runWhile(replayFrames_, c.replayFrames);
    runWhile(boardClock_, c.board);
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
    // The lamps' pictures at the new zoom, as they are needed.
    for (QPixmap& picture : lamps_)
        picture = QPixmap();
    if (shownLamp_ >= 0)
        lamp_->setPixmap(lampAtZoom(shownLamp_));
    // The window takes its new size now, and stays inside the screen's available area.
    layout()->activate();
    keepInsideScreen(*this);
}

void GameWindow::zoomDialog(QDialog& dialog) const
{
    if (shownZoom_ == 1)
        return;
    LayoutZoom(dialog).apply(shownZoom_);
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
    forward([&] { game_->fitZoom(largest); });
}

void GameWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!handleWatched_ && windowHandle()) {
        handleWatched_ = true;
        // Key preview: every key press on this window reaches the game first.
        windowHandle()->installEventFilter(this);
        // The frame is known once shown; a move to another screen, or a change
        // of its available area, may allow another zoom.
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

void GameWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        checkButtons();
    QMainWindow::changeEvent(event);
}

bool GameWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Pointer moves over the course go to it straight from the window.
    if (event->type() == QEvent::MouseMove && watched == windowHandle()
        && view_->takeWindowMove(*static_cast<QMouseEvent*>(event)))
        return true;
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
    // F2 let go before a burst's end: the check it asked for is no longer wanted.
    if (event->type() == QEvent::KeyRelease && watched == windowHandle()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F2 && !key->isAutoRepeat())
            forward([&] { game_->keyUp(Qt::Key_F2); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void GameWindow::closeEvent(QCloseEvent* event)
{
    if (closingByProgram_) {
        event->accept();
        return;
    }
    if (!askToQuit()) {
        event->ignore();
        return;
    }
    closingByProgram_ = true;
    event->accept();
    QCoreApplication::quit();
}
