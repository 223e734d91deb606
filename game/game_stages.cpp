// Loading stages: the built-in ones from their menus, a course picture the
// player chooses, and the side panel a load resets.
#include "game.h"

#include "numbertext.h"
#include "picture.h"
#include "stage_table.h"

void Game::loadStage(Series series, int index)
{
    if (holdDuringBurst([this, series, index] { loadStage(series, index); }))
        return;
    // Stage i of a series is open once i stages of it are cleared.
    const BuiltinCourse* course = builtinCourse(series, index);
    if (course && index <= records_.level(series))
        loadBuiltin(*course);
    publish();
}

void Game::loadBuiltin(const BuiltinCourse& course)
{
    const QImage picture = readCoursePicture(builtinCoursePath(course), nullptr);
    loadCourse(builtinStageName(course.series, course.menuIndex), picture);
}

void Game::openCourseFile()
{
    if (holdDuringBurst([this] { openCourseFile(); }))
        return;
    Prompt chooser;
    chooser.kind = Prompt::Kind::ChooseCourse;
    steps_.show(chooser, [this](const Answer& a) {
        if (a.path)
            loadCourseFile(*a.path);
    });
    publish();
}

bool Game::loadCourseFile(const QString& path)
{
    // A file that is not a readable picture leaves everything as it was, and
    // its path is never used as a best-time key.
    QString why;
    const QImage picture = readCoursePicture(path, &why);
    if (picture.isNull()) {
        steps_.show(message(QStringLiteral("コースの画像を開けませんでした。\n%1\n%2").arg(path, why)));
        return false;
    }
    loadCourse(path, picture);
    return true;
}

bool Game::reloadStage()
{
    if (const BuiltinCourse* builtin = builtinCourseNamed(view_.stage)) {
        loadBuiltin(*builtin);
        return true;
    }
    return loadCourseFile(view_.stage);
}

void Game::loadCourse(const QString& name, const QImage& picture)
{
    view_.stage = name;
    // A replay belongs to the course it was started on.
    player_.stopReplay();
    // A mark belongs to the course it was made on.
    lastFailure_.reset();
    view_.failureMark.reset();
    const GameStage* stage = gameStage(name);
    hazard_ = stage ? stage->hazard : HazardRoutine::None;
    surface_.setPicture(picture);
    host_.centreWindow();

    const CourseLegend legend = readCourseHeader([this](int x, int y) { return surface_.colourAt(x, y); });
    run_.setLegend({legend.startColor, legend.goalColor, legend.pathColor, legend.timeLimit});
    // What a hazard hides is hidden from the first moment the course shows
    // (once the header has been read from the picture).
    hazards_.cover(hazard_);

    view_.limitText = numberText(legend.timeLimit) + QStringLiteral("秒");
    view_.caption = AppTitle + QLatin1Char(' ') + view_.stage;
    readBestTime();
    resetPanel();
    records_.takeOverStoredProgress();
    store_.loadFor(view_.stage, surface_.picture(), hazard_);
    // The board's table follows the loaded stage (a stage loaded anew keeps its table).
    if (parts_.board.tableOpen()) {
        const QByteArray course = courseChecksum(surface_.picture());
        if (view_.stage != parts_.board.table().stage || course.toHex() != parts_.board.table().course.toLatin1())
            parts_.board.showTable(view_.stage, course);
    }
    publish();
}

void Game::readBestTime()
{
    view_.bestTime = records_.storedBest(view_.stage).value_or(run_.legend().limitSeconds * 100);
    showBestTime();
}

void Game::showBestTime()
{
    QString best = numberText(view_.bestTime / 100.0);
    if (best.startsWith(QLatin1Char(' ')))
        best.remove(0, 1);
    view_.bestTimeText = best + QStringLiteral("秒");
}

void Game::resetPanel()
{
    surface_.setBackground(host_.buttonFace());
    view_.signs.clearRun();
    view_.signs.clockShown = true;
    view_.limitCaptionShown = true;
    view_.bestTimeCaptionShown = true;
    run_.stop();
}
