// Loading stages: the built-in ones from their menus, a course picture the
// player chooses, and the side panel a load resets.
#include "game.h"

#include "numbertext.h"
#include "picture.h"
#include "stage_table.h"

void Game::loadStage(Series series, int index)
{
    const MenuItem* items = series == Series::Old ? view_.menus.oldStages : view_.menus.newStages;
    const int count = series == Series::Old ? 5 : 6;
    if (burst_ || index < 0 || index >= count || !items[index].enabled || !items[index].visible)
        return;
    if (const BuiltinCourse* course = builtinCourse(series, index))
        loadBuiltin(*course);
}

void Game::loadBuiltin(const BuiltinCourse& course)
{
    const QImage picture(builtinCoursePath(course.resource));
    loadCourse(builtinStageName(course.series, course.menuIndex), picture);
}

void Game::openCourseFile()
{
    if (burst_)
        return;
    if (const std::optional<QString> path = host_.chooseCourseFile())
        loadCourseFile(*path);
}

bool Game::loadCourseFile(const QString& path)
{
    // A file that is not a readable picture leaves everything as it was, and
    // its path is never used as a best-time key.
    QString why;
    const QImage picture = readCoursePicture(path, &why);
    if (picture.isNull()) {
        host_.messageBox(QStringLiteral("コースの画像を開けませんでした。\n%1\n%2").arg(path, why));
        return false;
    }
    loadCourse(path, picture);
    return true;
}

bool Game::reloadStage()
{
    if (const BuiltinCourse* builtin = builtinCourseNamed(stageName_)) {
        loadBuiltin(*builtin);
        return true;
    }
    return loadCourseFile(stageName_);
}

void Game::loadCourse(const QString& name, const QImage& picture)
{
    stageName_ = name;
    // A mark belongs to the course it was made on.
    lastFailure_.reset();
    view_.failureMark.reset();
    const GameStage* stage = gameStage(name);
    hazard_ = stage ? stage->hazard : HazardRoutine::None;
    surface_.setPicture(picture);
    host_.centreWindow();

    const CourseLegend legend = readCourseHeader([this](int x, int y) { return surface_.colourAt(x, y); });
    run_.setLegend({legend.startColor, legend.goalColor, legend.pathColor, legend.timeLimit});

    view_.limitText = numberText(legend.timeLimit) + QStringLiteral("秒");
    view_.caption = AppTitle + QLatin1Char(' ') + stageName_;
    readBestTime();
    resetPanel();
    records_.takeOverStoredProgress();
    showProgressInMenus();
    bestRuns_.loadFor(stageName_, surface_.picture(), hazard_);
    showReplayMenus();
}

void Game::readBestTime()
{
    bestTime_ = records_.storedBest(stageName_).value_or(run_.legend().limitSeconds * 100);
    showBestTime();
}

void Game::showBestTime()
{
    QString best = numberText(bestTime_ / 100.0);
    if (best.startsWith(QLatin1Char(' ')))
        best.remove(0, 1);
    view_.bestTimeText = best + QStringLiteral("秒");
}

void Game::resetPanel()
{
    surface_.setBackground(host_.buttonFace());
    view_.signs.clearRun();
    view_.signs.clockShown = true;
    view_.bestTimeCaptionShown = true;
    run_.stop();
}
