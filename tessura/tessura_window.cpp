#include "tessura_window.h"

#include "colour_swatch.h"
#include "form2.h"
#include "helpviewer.h"
#include "look.h"
#include "pointer.h"
#include "session_end.h"
#include "tessura_check.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QApplication>

// ---- CourseArea ----

CourseArea::CourseArea(const TessuraModel& model, QWidget* parent)
    : QWidget(parent), model_(model), overlay_(new CheckOverlay(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CourseArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // One image pixel per logical pixel, never smoothed, so the colours under the
    // pointer are the colours the user picks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect dirty = event->rect();
    painter.drawImage(dirty, model_.image(), dirty);
    overlay_->paint(painter);
}

void CourseArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = pixelUnderPointer(event->position(), devicePixelRatioF());
    emit pressed(p.x(), p.y());
}

// ---- ClickLabel ----

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    pressedHere_ = event->button() == Qt::LeftButton;
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressedHere_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressedHere_ = false;
    if (click)
        emit clicked();
}

// ---- TessuraWindow ----

namespace {

constexpr Qt::Alignment PanelAlignment = Qt::AlignHCenter | Qt::AlignTop;

ColourSwatch* panelSwatch(QWidget* panel, const QString& name, const QRect& where)
{
    auto* swatch = new ColourSwatch(panel);
    swatch->setObjectName(name);
    swatch->setGeometry(where);
    return swatch;
}

} // namespace

TessuraWindow::TessuraWindow(const QString& chooserFolder) : chooserFolder_(chooserFolder)
{
    setWindowTitle(title());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    client->setFixedSize(598, 360);
    setCentralWidget(client);

    Picture2 = new CourseArea(model_, client);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(0, 0, CourseWidth, CourseHeight);
    connect(Picture2, &CourseArea::pressed, this, &TessuraWindow::Picture2_MouseDown);

    Picture1 = new QFrame(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(488, 0, 105, 353);
    Picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Picture1->setLineWidth(1);

    Label1 = addLabel(Picture1, QStringLiteral("Label1"), QStringLiteral("制限時間"), {8, 16, 89, 25}, formFont(12),
                      PanelAlignment);
    Label2 = addLabel(Picture1, QStringLiteral("Label2"), model_.limitText(), {8, 32, 89, 25}, formFont(14.25),
                      PanelAlignment);

    HScroll1 = new QScrollBar(Qt::Horizontal, Picture1);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setGeometry(8, 56, 89, 17);
    HScroll1->setRange(TessuraModel::MinLimitStep, TessuraModel::MaxLimitStep);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(3);
    HScroll1->setValue(model_.limitStep());
    HScroll1->setTracking(true); // the label follows the thumb while it is dragged
    connect(HScroll1, &QScrollBar::valueChanged, this, &TessuraWindow::HScroll1_Change);

    Label4 = addLabel(Picture1, QStringLiteral("Label4"), QStringLiteral("選択色"), {8, 80, 89, 25}, formFont(14.25),
                      PanelAlignment);
    Shape2 = panelSwatch(Picture1, QStringLiteral("Shape2"), {8, 104, 89, 41});

    const std::array<QString, 3> names{QStringLiteral("開始色"), QStringLiteral("ゴール色"),
                                       QStringLiteral("通路の色")};
    const std::array<int, 3> labelTop{152, 216, 280};
    const std::array<int, 3> swatchTop{176, 240, 304};
    for (int i = 0; i < 3; ++i) {
        auto* label = new ClickLabel(names[size_t(i)], Picture1);
        label->setObjectName(QStringLiteral("Label3_%1").arg(i));
        label->setGeometry(8, labelTop[size_t(i)], 89, 25);
        label->setFont(formFont(14.25));
        label->setAlignment(PanelAlignment);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setAutoFillBackground(false);
        setTextColour(*label, Qt::black);
        connect(label, &ClickLabel::clicked, this, [this, i] { Label3_Click(i); });
        Label3[size_t(i)] = label;

        Shape1[size_t(i)] = panelSwatch(Picture1, QStringLiteral("Shape1_%1").arg(i), {8, swatchTop[size_t(i)], 89, 41});
    }

    QMenu* mnuL1 = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    mnuOpen = mnuL1->addAction(QStringLiteral("ファイルを開く(&O)"), this, &TessuraWindow::mnuOpen_Click);
    mnuOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave = mnuL1->addAction(QStringLiteral("ファイルを保存する(&S)"), this, &TessuraWindow::mnuSave_Click);
    mnuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuQuit = mnuL1->addAction(QStringLiteral("終了(&Q)"), this, &TessuraWindow::mnuQuit_Click);
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* mnuCheckMenu = menuBar()->addMenu(QStringLiteral("検査(&C)"));
    mnuCheck = mnuCheckMenu->addAction(QStringLiteral("コースを検査(&C)"), this, &TessuraWindow::mnuCheck_Click);
    mnuCheck->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QMenu* mnuL2 = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnuHelp = mnuL2->addAction(QStringLiteral("目次(&H)"), this, &TessuraWindow::mnuHelp_Click);
    mnuHelp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuAbout = mnuL2->addAction(QStringLiteral("このソフトについて(&A)"), this, &TessuraWindow::mnuAbout_Click);
    mnuAbout->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));

    // F1 opens the help wherever the focus is in the program.
    auto* helpKey = new QAction(this);
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    helpKey->setShortcutContext(Qt::ApplicationShortcut);
    connect(helpKey, &QAction::triggered, this, &TessuraWindow::mnuHelp_Click);
    addAction(helpKey);

    // A fixed border: the window is exactly the menu bar over the 598 x 360 client.
    // The client area, below the menu bar, stands at (17, 151) on the screen.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(QRect(QPoint(17, 151 - menuHeight), QSize(598, 360 + menuHeight)));

    askOnSessionEnd(
        this, [this] { return quitConfirmed_; }, [this] { return allowSessionEnd(); }, [this] { close(); });

    showState();
}

TessuraWindow::~TessuraWindow() = default;

void TessuraWindow::showState()
{
    Label2->setText(model_.limitText());
    Shape2->setColour(model_.picked());
    for (int i = 0; i < 3; ++i)
        Shape1[size_t(i)]->setColour(model_.legend(i));
    Picture2->update();
}

void TessuraWindow::report(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title(), text, QMessageBox::Ok, this);
    box.exec();
}

void TessuraWindow::mnuOpen_Click()
{
    // Each showing uses a chooser made afresh, so it starts in its start folder.
    {
        Form2 chooser(Tag, mnuOpenTag, this, chooserFolder_);
        chooser.exec();
    }
    if (mnuOpenTag == QStringLiteral("NC"))
        return;
    const TessuraModel::Result result = model_.open(Tag);
    if (!result.ok())
        report(result.message);
    showState();
}

void TessuraWindow::mnuSave_Click()
{
    // A course whose goal cannot be reached is saved only when the user says so.
    if (!model_.coursePath().isEmpty()) {
        const CourseCheck check = checkTessuraCourse(model_);
        if (!check.reachable && !confirmUnreachableSave(this, title(), check))
            return;
    }
    const TessuraModel::Result result = model_.save();
    if (!result.ok())
        report(result.message);
    showState();
}

void TessuraWindow::mnuCheck_Click()
{
    const CourseCheck check = checkTessuraCourse(model_);
    Picture2->overlay()->show(check);
    showCheckReport(this, title(), check);
}

bool TessuraWindow::askQuit()
{
    QMessageBox box(QMessageBox::NoIcon, title(), QStringLiteral("終了してもいいですか?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TessuraWindow::mnuQuit_Click()
{
    if (!askQuit())
        return;
    quitConfirmed_ = true;
    close();
}

bool TessuraWindow::allowSessionEnd()
{
    if (!quitConfirmed_ && !askQuit())
        return false;
    quitConfirmed_ = true;
    return true;
}

void TessuraWindow::closeEvent(QCloseEvent* event)
{
    if (!quitConfirmed_ && !askQuit()) {
        event->ignore();
        return;
    }
    quitConfirmed_ = true;
    event->accept();
}

void TessuraWindow::mnuHelp_Click()
{
    openHelp(this, findHelpFile(QString()));
}

void TessuraWindow::mnuAbout_Click()
{
    QMessageBox box(QMessageBox::NoIcon, title(),
                    QStringLiteral("<p><b>%1</b></p>"
                                   "<p>Zorvak のコース設定ユーティリティ</p>"
                                   "<p>480 × 360 の BMP 画像を開き、絵の中から開始色・ゴール色・通路の色を"
                                   "選んで制限時間を決め、保存するとコースになります。</p>")
                        .arg(title()),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void TessuraWindow::Picture2_MouseDown(int x, int y)
{
    model_.pick(x, y);
    showState();
}

void TessuraWindow::Label3_Click(int i)
{
    model_.assign(i);
    showState();
}

void TessuraWindow::HScroll1_Change(int value)
{
    model_.setLimitStep(value);
    Label2->setText(model_.limitText());
}
