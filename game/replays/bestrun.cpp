// Best runs: keeping the run behind a new best time, playing it again, racing it
// as a ghost, and sharing it as a file.
#include "course.h"
#include "form1.h"
#include "numbertext.h"
#include "picture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {
const QString GhostKey = QStringLiteral("Ghost");
// "Go!" goes away at the 21st clock tick of a run.
constexpr double GoShownMs = 21 * 50;

QString secondsText(std::uint32_t hundredths)
{
    QString t = numberText(float(hundredths) / 100.0f);
    if (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    return t;
}
} // namespace

void Form1::initReplayMenus()
{
    auto item = [](const char* caption, const char* shortcut, bool enabled) {
        MenuItem m;
        m.caption = QString::fromUtf8(caption);
        m.shortcut = QString::fromUtf8(shortcut);
        m.enabled = enabled;
        return m;
    };
    mnuRec = item("記録(&R)", "", true);
    mnuReplay[0] = item("ベストランを再生(&P)", "Ctrl+R", false);
    mnuReplay[1] = item("ゴーストを表示(&G)", "Ctrl+G", true);
    mnuReplay[2] = item("ベストランを書き出す(&X)...", "", false);
    mnuReplay[3] = item("ベストランを読み込む(&I)...", "", false);
}

void Form1::restoreReplaySettings()
{
    replays.ghost = profile_.readString(ReplaySection, GhostKey, QString(), 50, iniPath) == QLatin1String("1");
    updateReplayMenus();
}

void Form1::updateReplayMenus()
{
    const bool haveBest = replays.best.has_value();
    mnuReplay[0].enabled = haveBest;
    mnuReplay[1].checked = replays.ghost;
    mnuReplay[2].enabled = haveBest;
    mnuReplay[3].enabled = !stageName.isEmpty();
}

void Form1::mnuReplay_Click(int index)
{
    if (index < 0 || index > 3 || !mnuReplay[index].enabled)
        return;
    switch (index) {
    case 0:
        startReplay();
        break;
    case 1:
        replays.ghost = !replays.ghost;
        profile_.writeString(ReplaySection, GhostKey, replays.ghost ? QStringLiteral("1") : QStringLiteral("0"), iniPath);
        updateReplayMenus();
        break;
    case 2:
        exportBestRun();
        break;
    default:
        importBestRun();
        break;
    }
}

QString Form1::bestRunPath() const
{
    const QString folder = iniPath.isEmpty() ? settingsFolder_ : QFileInfo(iniPath).absolutePath();
    return QDir(folder).filePath(QStringLiteral("Replays/") + bestRunFileName(stageName));
}

void Form1::loadBestRun()
{
    stopReplay();
    replays.best.reset();
    if (!stageName.isEmpty()) {
        const QString path = bestRunPath();
        QString why;
        auto run = readBestRunFile(path, &why);
        // A file there that cannot be used is told once per stage and session.
        const QFileInfo info(path);
        if (!run && (info.exists() || info.isSymLink()) && !replays.refusedTold.contains(stageName)) {
            replays.refusedTold.insert(stageName);
            host_.messageBox(QStringLiteral("このステージのベストランを読み込めませんでした。\n%1\n%2").arg(path, why));
        }
        // A run kept for another picture (a course changed in Tessura since) is
        // left on disk but not offered.
        if (run && run->key == stageName && run->courseSum == courseChecksum(surface.picture()))
            replays.best = std::move(run);
    }
    updateReplayMenus();
}

void Form1::keepBestRun()
{
    const Track& track = replays.recorder.track();
    if (track.end != RunEnd::Clear || track.points.empty())
        return;
    BestRun run;
    run.key = stageName;
    run.courseSum = courseChecksum(surface.picture());
    run.hundredths = static_cast<std::uint32_t>(std::lround(double(clearTime) * 100.0));
    run.dateMs = QDateTime::currentMSecsSinceEpoch();
    run.track = track;
    // Kept in memory even when the file cannot be written, so it can still be
    // watched, raced and exported until the stage is loaded again.
    replays.best = run;
    updateReplayMenus();

    // The file is kept once the best time that goes with it is stored (at once,
    // or when another program lets go of the settings file's lock), so Replays/
    // and HighScore never disagree.
    profile_.whenStored(BestTimeSection, stageName, iniPath,
                        [this, run, path = bestRunPath()](const std::optional<QString>& stored) {
        if (!stored || std::abs(Profile::leadingInt(stored->trimmed()) - int(run.hundredths)) > 1)
            return; // not stored, or beaten meanwhile by another copy's run
        QString why;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            why = QStringLiteral("フォルダーを作れません。");
        else if (writeBestRunFile(path, run, &why))
            return;
        host_.messageBox(QStringLiteral("ベストランを保存できませんでした。\n%1\n%2").arg(path, why));
    });
}

bool Form1::reloadStage()
{
    if (const BuiltinCourse* builtin = builtinCourseNamed(stageName)) {
        loadCourse(QImage(builtinCoursePath(builtin->resource)));
        return true;
    }
    QString why;
    const QImage picture = readCoursePicture(stageName, &why);
    if (picture.isNull()) {
        host_.messageBox(QStringLiteral("コースの画像を開けませんでした。\n%1\n%2").arg(stageName, why));
        return false;
    }
    loadCourse(picture);
    return true;
}

void Form1::startReplay()
{
    // A countdown under way plays to its end and would take the lamps over.
    if (!replays.best || countingDown || stageName.isEmpty())
        return;
    if (!reloadStage() || !replays.best)
        return;
    ReplayShow& s = replays.show;
    s = ReplayShow{};
    s.active = true;
    s.t0 = clock_.now();
    s.marker = replays.best->track.positionAt(0);
    cursorX = float(s.marker.x());
    cursorY = float(s.marker.y());
    // The press: the red lamp, as a run shows it.
    Image2.visible = true;
    Image2.lamp = 0;
    soundOrBeep(31);
    Label1.text = QStringLiteral("0");
}

void Form1::stopReplay()
{
    if (!replays.show.active)
        return;
    replays.show.active = false;
    Image2.visible = false;
    Image2.lamp = 0;
    Label2[0].visible = false;
    Label2[1].visible = false;
    Label1.text.clear();
}

bool Form1::stopReplayOnInput()
{
    if (!replays.show.active)
        return false;
    stopReplay();
    return true;
}

void Form1::pollReplay()
{
    ReplayShow& s = replays.show;
    if (!s.active || !replays.best)
        return;
    const Track& t = replays.best->track;
    const double ms = (clock_.now() - s.t0) * 1000.0;

    // The lamps and "Go!" at their recorded moments; a moment the run never
    // reached (it ended during the countdown) is passed over.
    const std::uint32_t at[3] = {t.yellowMs, t.greenMs, t.goMs};
    while (s.moment < 3 && (at[s.moment] == NoMoment ? double(t.endMs) <= ms : double(at[s.moment]) <= ms)) {
        if (at[s.moment] != NoMoment) {
            if (s.moment < 2) {
                soundOrBeep(31);
                Image2.lamp = s.moment + 1;
                if (s.moment == 0)
                    Label1.text = QStringLiteral("0");
            } else {
                Image2.visible = false;
                Image2.lamp = 0;
                soundOrBeep(32);
                Label2[0].visible = true;
                Label2[1].visible = true;
            }
        }
        ++s.moment;
    }

    const double shownMs = std::min(ms, double(t.endMs));
    s.hint = t.indexAt(shownMs, s.hint);
    const TrackPoint& p = t.points[s.hint];
    s.marker = QPointF(p.x, p.y);
    cursorX = float(p.x);
    cursorY = float(p.y);
    if (t.goMs != NoMoment && shownMs >= t.goMs) {
        const double run = shownMs - t.goMs;
        Label1.text = QString::number(static_cast<long long>(std::floor(run / 1000.0)));
        if (run >= GoShownMs) {
            Label2[0].visible = false;
            Label2[1].visible = false;
        }
    }
    if (ms < double(t.endMs))
        return;

    // The recorded end, drawn as the game draws it.
    s.active = false;
    s.moment = 4;
    if (t.end == RunEnd::Clear)
        drawClearBurst(t.endX, t.endY);
    else
        Failuer(t.endX, t.endY);
}

std::optional<QPointF> Form1::replayMarker() const
{
    if (!replays.show.active)
        return std::nullopt;
    return replays.show.marker;
}

std::optional<QPointF> Form1::ghostMarker() const
{
    if (!replays.ghost || !replays.best || replays.show.active || !running || countingDown)
        return std::nullopt;
    const Track& t = replays.best->track;
    const double from = t.goMs == NoMoment ? 0.0 : double(t.goMs);
    // The ghost steps with the run's clock ticks (50 ms), so the window repaints
    // it once per tick whichever timer's event comes first.
    const double runMs = std::floor((clock_.now() - startTime) * 20.0) * 50.0;
    return t.positionAt(std::min(from + runMs, double(t.endMs)));
}

void Form1::exportBestRun()
{
    if (!replays.best)
        return;
    const QString path = host_.chooseBestRunFile(true, bestRunFileName(stageName));
    if (path.isEmpty())
        return;
    QString why;
    if (!writeBestRunFile(path, *replays.best, &why))
        host_.messageBox(QStringLiteral("ベストランを書き出せませんでした。\n%1\n%2").arg(path, why));
}

void Form1::importBestRun()
{
    if (stageName.isEmpty())
        return;
    stopReplay();
    const QString path = host_.chooseBestRunFile(false, QString());
    if (path.isEmpty())
        return;
    QString why;
    std::optional<BestRun> run = readBestRunFile(path, &why);
    if (run && run->courseSum != courseChecksum(surface.picture())) {
        run.reset();
        why = QStringLiteral("このステージのコースの記録ではありません（別のコースか、形の変わったコースの記録です）。");
    }
    if (run && run->track.end != RunEnd::Clear) {
        run.reset();
        why = QStringLiteral("ゴールしていない記録です。");
    }
    if (!run) {
        host_.messageBox(QStringLiteral("ベストランを読み込めませんでした。\n%1\n%2").arg(path, why));
        return;
    }
    const QString when = QDateTime::fromMSecsSinceEpoch(run->dateMs).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    const QString question =
        QStringLiteral("%1秒（%2）の記録です。\n").arg(secondsText(run->hundredths), when)
        + (replays.best ? QStringLiteral("このステージのベストランをこの記録に置き換えますか？")
                        : QStringLiteral("この記録をこのステージのベストランにしますか？"))
        + QStringLiteral("\n最高記録は変わりません。");
    if (host_.messageBox(question, MsgButtons::YesNo, MsgIcon::None, QString(), true) != MsgResult::Yes)
        return;
    // Kept under this player's key for the stage (a friend's custom course lies
    // under another path).
    run->key = stageName;
    const QString target = bestRunPath();
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        why = QStringLiteral("フォルダーを作れません。");
    else if (writeBestRunFile(target, *run, &why)) {
        replays.best = std::move(run);
        updateReplayMenus();
        return;
    }
    host_.messageBox(QStringLiteral("ベストランを保存できませんでした。\n%1\n%2").arg(target, why));
}
