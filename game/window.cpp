#include "window.h"

#include "course_file_chooser.h"
#include "form3.h"
#include "form4.h"
#include "form5.h"
#include "held_buttons.h"
#include "helpviewer.h"
#include "look.h"
#include "pointer.h"
#include "session_end.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <optional>

namespace {

constexpr int TimerPeriodMs = 50;
// The countdown must be looked at at least 30 times a second.
constexpr int CountdownPollMs = 10;
// A burst is shown at most once per this many milliseconds, so a person sees it
// build up instead of a single finished picture.
constexpr int PresentPaceMs = 10;
// A replay moves at 50 frames a second.
constexpr int FrameMs = 20;
// The markers: a ring of this radius around the pixel the run tests.
constexpr int MarkerRadius = 6;

QRect markerRect(const std::optional<QPointF>& at)
{
    if (!at)
        return QRect();
    const QPoint c(qRound(at->x()), qRound(at->y()));
    return QRect(c - QPoint(MarkerRadius + 2, MarkerRadius + 2), QSize(2 * MarkerRadius + 5, 2 * MarkerRadius + 5));
}

// The replay's marker: a white ring with a black rim and a red centre. The
// ghost: a slightly translucent cyan ring with a faint dark rim. Both are
// painted over the course, never into the surface the run reads.
void paintMarker(QPainter& painter, const QRect& r, bool ghost)
{
    if (r.isNull())
        return;
    const QPointF c = QRectF(r).center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (ghost) {
        painter.setPen(QPen(QColor(0, 0, 0, 120), 4));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
        painter.setPen(QPen(QColor(0, 255, 255, 230), 2));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
    } else {
        painter.setPen(QPen(Qt::black, 4));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawEllipse(c, 2, 2);
    }
    painter.restore();
}

// The client area's top-left corner on the screen when the window first shows.
constexpr QPoint FirstClientPos(13, 113);

std::optional<MouseButton> modelButton(Qt::MouseButton b)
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

void setLabel(QLabel* l, const Label& state)
{
    if (l->text() != state.text)
        l->setText(state.text);
    if (l->isVisibleTo(l->parentWidget()) != state.visible)
        l->setVisible(state.visible);
}

} // namespace

template <class F> void GameWindow::forward(F&& handler)
{
    handler();
    sync();
}

// ---- the client area ----------------------------------------------------------

CourseView::CourseView(GameWindow& window) : QWidget(&window), window_(window)
{
    setObjectName(QStringLiteral("CourseView"));
    setFixedSize(Form1::ClientWidth, Form1::ClientHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CourseView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // One surface pixel is one device-independent pixel, scaled without smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QImage& image = window_.form().surface.image();
    for (const QRect& r : event->region())
        painter.drawImage(r, image, r);
    paintMarker(painter, window_.markerRect_[1], true);
    paintMarker(painter, window_.markerRect_[0], false);
    if (!window_.firstFramePainted_)
        window_.paintedFirstFrame();
}

void CourseView::mousePressEvent(QMouseEvent* event)
{
    const auto b = modelButton(event->button());
    if (!b)
        return;
    const QPoint p = pixelUnderPointer(event->position(), devicePixelRatioF());
    window_.forward([&] { window_.form().mouseDown(*b, float(p.x()), float(p.y())); });
}

void CourseView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second press is a press like any other.
    mousePressEvent(event);
}

void CourseView::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held the moves keep coming from outside the client area;
    // their positions go on as they are (the model reads no colour there).
    const QPoint p = pixelUnderPointer(event->position(), devicePixelRatioF());
    window_.forward([&] { window_.form().mouseMove(float(p.x()), float(p.y())); });
}

void CourseView::mouseReleaseEvent(QMouseEvent* event)
{
    const auto b = modelButton(event->button());
    if (!b)
        return;
    const QPoint p = pixelUnderPointer(event->position(), devicePixelRatioF());
    window_.forward([&] { window_.form().mouseUp(*b, float(p.x()), float(p.y())); });
}

// ---- the window -----------------------------------------------------------------

namespace {
// Counts a modal dialog or message box while it is open. The window is brought
// up to date first, so what the model drew before asking is on screen. A button
// let go while it was open never reached the window: when the last one closes,
// the buttons are checked.
struct ModalScope {
    GameWindow& window;
    int& depth;
    ModalScope(GameWindow& w, int& d) : window(w), depth(d)
    {
        w.sync();
        ++depth;
    }
    ~ModalScope()
    {
        --depth;
        window.checkButtons();
    }
};
} // namespace

GameWindow::GameWindow(Profile& profile, Clock& clock, Random& random, SoundPlayer& sound,
                       const QString& settingsFolder, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                      | Qt::MSWindowsFixedSizeDialogHint)
{
    form_ = std::make_unique<Form1>(*this, profile, clock, random, sound, settingsFolder);

    view_ = new CourseView(*this);
    setCentralWidget(view_);
    buildControls();
    buildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    for (QTimer* t : {&timer1_, &timer2_})
        t->setInterval(TimerPeriodMs);
    poll_.setInterval(CountdownPollMs);
    for (QTimer* t : {&timer1_, &timer2_, &poll_})
        t->setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, &GameWindow::onTimer1);
    connect(&timer2_, &QTimer::timeout, this, &GameWindow::onTimer2);
    connect(&poll_, &QTimer::timeout, this, &GameWindow::onPoll);
    frame_.setInterval(FrameMs);
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, &GameWindow::onFrame);

    // Key preview: every key press on this window reaches the model first.
    qApp->installEventFilter(this);
    askOnSessionEnd(
        this, [this] { return closingByProgram_; }, [this] { return allowSessionEnd(); }, [this] { quit(); });

    applyPointer(form_->pointer);
    sync();

    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(QRect(FirstClientPos - QPoint(0, menuHeight),
                      QSize(Form1::ClientWidth, Form1::ClientHeight + menuHeight)));
}

GameWindow::~GameWindow()
{
    qApp->removeEventFilter(this);
}

void GameWindow::buildControls()
{
    const auto centred = Qt::AlignCenter;
    const auto plain = Qt::AlignLeft | Qt::AlignTop;
    label3_[0] = makeLabel(view_, "Label3_0", QRect(488, 192, 105, 25), 18, plain);
    label3_[1] = makeLabel(view_, "Label3_1", QRect(488, 224, 105, 25), 18, centred);
    label3_[2] = makeLabel(view_, "Label3_2", QRect(488, 256, 105, 25), 18, plain);
    label3_[3] = makeLabel(view_, "Label3_3", QRect(488, 288, 105, 25), 18, centred);

    label1_ = makeLabel(view_, "Label1", QRect(488, 8, 129, 73), 48, centred);
    label1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label1_->setLineWidth(1);
    label1_->setAutoFillBackground(true);
    QPalette clock = label1_->palette();
    clock.setColor(QPalette::Window, Qt::black);
    clock.setColor(QPalette::WindowText, Qt::yellow);
    label1_->setPalette(clock);

    for (int i = 0; i < 3; ++i)
        lamps_[i] = lampPicture(i).scaled(65, 65, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image2_ = new QLabel(view_);
    image2_->setObjectName(QStringLiteral("Image2"));
    image2_->setGeometry(512, 112, 65, 65);
    image2_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The black "Go!" lies under the red one, 8 px right and 4 px down: a shadow.
    label2_[1] = makeLabel(view_, "Label2_1", QRect(488, 96, 133, 89), 72, plain);
    label2_[0] = makeLabel(view_, "Label2_0", QRect(480, 92, 133, 89), 72, plain);
    const QColor goColour[2] = {Qt::red, Qt::black};
    // The signal is meant to be read whole: where the font at this size is too
    // wide for the label, it is narrowed, not cut.
    QFont go = label2_[0]->font();
    const int wide = QFontMetrics(go).horizontalAdvance(QStringLiteral("Go!"));
    if (wide > label2_[0]->width())
        go.setStretch(qMax(50, label2_[0]->width() * 100 / wide));
    for (int i = 0; i < 2; ++i) {
        label2_[i]->setFont(go);
        QPalette p = label2_[i]->palette();
        p.setColor(QPalette::WindowText, goColour[i]);
        label2_[i]->setPalette(p);
    }
}

void GameWindow::bind(QAction* action, MenuItem& item, bool checkable)
{
    action->setCheckable(checkable);
    MenuItem shown;
    shown.caption = action->text();
    shown.enabled = action->isEnabled();
    shown.visible = action->isVisible();
    menus_.push_back({action, &item, shown, checkable});
}

void GameWindow::buildMenus()
{
    Form1& f = *form_;
    // The menu bar, one row per menu or run of items: the row's level (0 on the
    // bar, 1 in the last menu of level 0, 2 in the last submenu of level 1), its
    // items, and what choosing item i does (none for a menu). Captions, keys,
    // ticks, enabling and visibility come from the model's items at each sync.
    enum Kind { Menu, Command, Choice };
    struct Row {
        int level;
        Kind kind;
        MenuItem* items;
        int count;
        std::function<void(int)> choose;
    };
    const auto setting = [&f](void (Form1::*choose)(std::int16_t)) {
        return [&f, choose](int i) { (f.*choose)(std::int16_t(i)); };
    };
    const Row rows[] = {
        {0, Menu, &f.mnuL1[0], 1, nullptr},
        {1, Menu, &f.mnuStage[0], 1, nullptr},
        {2, Command, f.mnuSStage, 5, [&f](int i) { f.mnuSStage_Click(i); }},
        {1, Menu, &f.mnuStage[1], 1, nullptr},
        {2, Command, f.mnuNStage, 6, [&f](int i) { f.mnuNStage_Click(i); }},
        {1, Command, &f.mnuFileOpen, 1, [&f](int) { f.mnuFileOpen_Click(); }},
        {1, Command, &f.mnuQuit, 1, [&f](int) { f.confirmQuit(); }},
        {0, Menu, &f.mnuL1[1], 1, nullptr},
        {1, Menu, &f.mnuSnd, 1, nullptr},
        {2, Choice, f.mnuSound, 2, setting(&Form1::chooseSound)},
        {1, Menu, &f.mnuCircle, 1, nullptr},
        {2, Choice, f.mnuCircleNum, 4, setting(&Form1::chooseCircleCount)},
        {1, Menu, &f.mnuTec[0], 1, nullptr},
        {2, Choice, f.mnuK, 3, setting(&Form1::chooseCursor)},
        {1, Menu, &f.mnuTec[1], 1, nullptr},
        {2, Choice, f.mnuCS, 4, setting(&Form1::chooseCountSpeed)},
        {0, Command, &f.mnuColor, 1, [&f](int) { f.showColorCheck(); }},
        {0, Menu, &f.mnuRec, 1, nullptr},
        {1, Command, &f.mnuReplay[0], 1, [&f](int) { f.mnuReplay_Click(0); }},
        {1, Choice, &f.mnuReplay[1], 1, [&f](int) { f.mnuReplay_Click(1); }},
        {1, Command, &f.mnuReplay[2], 2, [&f](int i) { f.mnuReplay_Click(2 + i); }},
        {0, Menu, &f.mnuHelp, 1, nullptr},
        {1, Command, f.mnuSHelp, 2, [&f](int i) { f.mnuSHelp_Click(i); }},
    };

    QMenuBar* bar = menuBar();
    QMenu* open[2] = {};
    for (const Row& row : rows) {
        for (int i = 0; i < row.count; ++i) {
            MenuItem& item = row.items[i];
            if (row.kind == Menu) {
                QMenu* menu = row.level == 0 ? bar->addMenu(item.caption) : open[row.level - 1]->addMenu(item.caption);
                open[row.level] = menu;
                bind(menu->menuAction(), item, false);
                continue;
            }
            QAction* action = row.level == 0 ? bar->addAction(item.caption) : open[row.level - 1]->addAction(item.caption);
            bind(action, item, row.kind == Choice);
            connect(action, &QAction::triggered, this, [this, choose = row.choose, i] { forward([&] { choose(i); }); });
        }
    }
}

void GameWindow::sync()
{
    if (windowTitle() != form_->caption)
        setWindowTitle(form_->caption);
    syncLabels();
    syncMenus();
    if (form_->pointer != shownPointer_)
        applyPointer(form_->pointer);
    syncTimers();
    const QRect dirty = form_->surface.takeDirty();
    if (!dirty.isEmpty())
        view_->update(dirty);
    updateMarkers();
}

void GameWindow::updateMarkers()
{
    const QRect now[2] = {markerRect(form_->replayMarker()), markerRect(form_->ghostMarker())};
    for (int i = 0; i < 2; ++i) {
        if (now[i] == markerRect_[i])
            continue;
        view_->update(markerRect_[i]);
        view_->update(now[i]);
        markerRect_[i] = now[i];
    }
}

void GameWindow::onFrame()
{
    forward([this] { form_->pollReplay(); });
}

void GameWindow::syncLabels()
{
    Form1& f = *form_;
    setLabel(label1_, f.Label1);
    for (int i = 0; i < 2; ++i)
        setLabel(label2_[i], f.Label2[i]);
    for (int i = 0; i < 4; ++i)
        setLabel(label3_[i], f.Label3[i]);
    const int lamp = qBound(0, f.Image2.lamp, 2);
    if (lamp != shownLamp_) {
        image2_->setPixmap(lamps_[lamp]);
        shownLamp_ = lamp;
    }
    if (image2_->isVisibleTo(view_) != f.Image2.visible)
        image2_->setVisible(f.Image2.visible);
}

void GameWindow::syncMenus()
{
    // Runs after every pointer move: the model's items are compared with what
    // was last given to each action (reading an action's text back costs a
    // copy), and an action is touched only when its item has changed.
    for (MenuBinding& m : menus_) {
        const MenuItem& item = *m.item;
        MenuItem& shown = m.shown;
        QAction* a = m.action;
        if (shown.caption != item.caption) {
            a->setText(item.caption);
            shown.caption = item.caption;
        }
        if (shown.shortcut != item.shortcut) {
            a->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
            shown.shortcut = item.shortcut;
        }
        if (shown.enabled != item.enabled) {
            a->setEnabled(item.enabled);
            shown.enabled = item.enabled;
        }
        if (shown.visible != item.visible) {
            a->setVisible(item.visible);
            shown.visible = item.visible;
        }
        // A click toggles a checkable action by itself: its tick is read back.
        if (m.checkable && a->isChecked() != item.checked)
            a->setChecked(item.checked);
    }
}

void GameWindow::syncTimers()
{
    const auto run = [](QTimer& t, bool on) {
        if (on && !t.isActive())
            t.start();
        else if (!on && t.isActive())
            t.stop();
    };
    run(timer1_, form_->Timer1.enabled);
    run(timer2_, form_->Timer2.enabled);
    run(poll_, form_->countdownActive());
    // Replay frames only while a replay plays. The ghost needs no timer of its
    // own: it moves with the run's clock ticks, whose sync repaints it.
    run(frame_, form_->replayActive());
}

void GameWindow::onTimer1()
{
    if (onTick)
        onTick(1);
    forward([this] { form_->timer1Tick(); });
}

void GameWindow::onTimer2()
{
    if (onTick)
        onTick(2);
    forward([this] { form_->animateHazards(); });
}

void GameWindow::onPoll()
{
    // The countdown stands still while a handler waits on a dialog or message box
    // and while a menu is held open; when they close, the lamps whose time has
    // passed follow at once.
    if (modalDepth_ > 0 || QApplication::activePopupWidget())
        return;
    forward([this] { form_->pollCountdown(); });
}

void GameWindow::applyPointer(PointerShape shape)
{
    view_->setCursor(pointerCursor(shape));
    shownPointer_ = shape;
}

void GameWindow::paintedFirstFrame()
{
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
    form_->load();
    sync();
}

void GameWindow::checkButtons()
{
    // While a dialog or a menu still holds the pointer, its end will check.
    if (modalDepth_ > 0 || QApplication::activePopupWidget())
        return;
    const Qt::MouseButtons b = heldMouseButtons();
    const HeldButtons held{bool(b & Qt::LeftButton), bool(b & Qt::MiddleButton), bool(b & Qt::RightButton)};
    forward([&] { form_->buttonsCheck(held); });
}

bool GameWindow::allowSessionEnd()
{
    bool mayEnd = false;
    forward([&] { mayEnd = form_->queryClose(false); });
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
    // hidden chord are the model's to recognise.
    if (event->type() == QEvent::KeyPress && watched == windowHandle()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = key->key();
        // A held F2 shows the colour check until it is let go; the repeats of a
        // key still held after the check has closed open nothing.
        if (code == Qt::Key_F2 && key->isAutoRepeat())
            return QMainWindow::eventFilter(watched, event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        forward([&] { form_->keyDown(code, mods); });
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
    forward([&] { mayClose = form_->queryClose(false); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    closingByProgram_ = true;
    event->accept();
    QCoreApplication::quit();
}

// ---- Host ----------------------------------------------------------------------------

MsgResult GameWindow::messageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                                 bool defaultNo)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    title.isEmpty() ? Form1::AppTitle : title, shown, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    ModalScope scope(*this, modalDepth_);
    const int answer = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    return answer == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

void GameWindow::showClearDialog(const QString& line)
{
    ModalScope scope(*this, modalDepth_);
    Form3 dialog(line, this);
    dialog.exec();
}

void GameWindow::showAbout(bool hiddenMode)
{
    ModalScope scope(*this, modalDepth_);
    Form4 dialog(hiddenMode, this);
    dialog.exec();
}

void GameWindow::showColourCheck(Colour start, Colour goal, Colour path)
{
    ModalScope scope(*this, modalDepth_);
    Form5 dialog(start, goal, path, this);
    dialog.exec();
}

void GameWindow::showChooser(QString& ownerTag, QString& openItemTag)
{
    ModalScope scope(*this, modalDepth_);
    CourseFileChooser dialog(this);
    chooser_ = &dialog;
    dialog.exec();
    chooser_ = nullptr;
    const std::optional<QString> chosen = dialog.chosenPath();
    if (chosen)
        ownerTag = *chosen;
    openItemTag = chosen ? QStringLiteral("C") : QStringLiteral("NC");
}

void GameWindow::closeChooser()
{
    if (chooser_)
        chooser_->close();
}

void GameWindow::showHelp()
{
    ModalScope scope(*this, modalDepth_);
    openHelp(this, findHelpFile(form_->helpFile));
}

void GameWindow::centreWindow()
{
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect area = s->geometry();
    const QRect frame = frameGeometry();
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void GameWindow::quit()
{
    closingByProgram_ = true;
    close();
    QCoreApplication::quit();
}

void GameWindow::present()
{
    const QRect dirty = form_->surface.takeDirty();
    const QWindow* w = windowHandle();
    if (!isVisible() || !w || !w->isExposed())
        return; // nobody to see it; an expose paints the surface as it stands
    syncLabels();
    if (!dirty.isEmpty())
        view_->repaint(dirty);
    if (sincePresent_.isValid()) {
        const qint64 waited = sincePresent_.elapsed();
        if (waited < PresentPaceMs)
            QThread::msleep(static_cast<unsigned long>(PresentPaceMs - waited));
    }
    sincePresent_.restart();
}

QString GameWindow::chooseBestRunFile(bool save, const QString& suggestedName)
{
    ModalScope scope(*this, modalDepth_);
    const QString filter = QStringLiteral("Zorvak ベストラン (*.vxr);;すべてのファイル (*)");
    if (save)
        return QFileDialog::getSaveFileName(this, QStringLiteral("ベストランを書き出す"),
                                            QDir::home().filePath(suggestedName), filter);
    return QFileDialog::getOpenFileName(this, QStringLiteral("ベストランを読み込む"), QDir::homePath(), filter);
}

Colour GameWindow::buttonFace() const
{
    return fromQColor(palette().color(QPalette::Button));
}
