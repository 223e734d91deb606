#include "best_runs.h"

#include "clock.h"
#include "host.h"
#include "numbertext.h"
#include "profile.h"
#include "records.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdlib>
#include <utility>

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

BestRuns::BestRuns(Records& records, Host& host, const Clock& clock, RunSigns& signs,
                   std::function<void(Sound)> play, QString settingsFolder)
    : records_(records), host_(host), clock_(clock), signs_(signs), play_(std::move(play)),
      settingsFolder_(std::move(settingsFolder))
{
}

void BestRuns::restoreSettings()
{
    ghost_ = records_.read(Section, GhostKey) == QLatin1String("1");
}

void BestRuns::toggleGhost()
{
    ghost_ = !ghost_;
    records_.write(Section, GhostKey, ghost_ ? QStringLiteral("1") : QStringLiteral("0"));
}

QString BestRuns::pathFor(const QString& stage) const
{
    const QString file = records_.file();
    const QString folder = file.isEmpty() ? settingsFolder_ : QFileInfo(file).absolutePath();
    return QDir(folder).filePath(QStringLiteral("Replays/") + bestRunFileName(stage));
}

void BestRuns::loadFor(const QString& stage, const QImage& picture)
{
    stopReplay();
    best_.reset();
    if (stage.isEmpty())
        return;
    const QString path = pathFor(stage);
    QString why;
    auto run = readBestRunFile(path, &why);
    // A file there that cannot be used is told once per stage and session.
    const QFileInfo info(path);
    if (!run && (info.exists() || info.isSymLink()) && !refusedTold_.contains(stage)) {
        refusedTold_.insert(stage);
        host_.messageBox(QStringLiteral("このステージのベストランを読み込めませんでした。\n%1\n%2").arg(path, why));
    }
    // A run kept for another picture (a course changed in Tessura since) is
    // left on disk but not offered.
    if (run && run->key == stage && run->courseSum == courseChecksum(picture))
        best_ = std::move(run);
}

void BestRuns::keep(const QString& stage, const QImage& picture, const Track& track, int hundredths)
{
    if (track.end != RunEnd::Clear || track.points.empty())
        return;
    BestRun run;
    run.key = stage;
    run.courseSum = courseChecksum(picture);
    run.hundredths = static_cast<std::uint32_t>(hundredths);
    run.dateMs = QDateTime::currentMSecsSinceEpoch();
    run.track = track;
    // Kept in memory even when the file cannot be written, so it can still be
    // watched, raced and exported until the stage is loaded again.
    best_ = run;

    // The file is kept once the best time that goes with it is stored (at once,
    // or when another program lets go of the settings file's lock), so Replays/
    // and HighScore never disagree.
    records_.whenBestTimeStored(stage, [this, run, path = pathFor(stage)](const std::optional<QString>& stored) {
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

void BestRuns::startReplay(double now)
{
    if (!best_)
        return;
    show_ = ReplayShow{};
    show_.active = true;
    show_.t0 = now;
    show_.marker = best_->track.positionAt(0);
    // The press: the red lamp, as a run shows it.
    signs_.lightLamp(Lamp::Red, play_);
}

void BestRuns::stopReplay()
{
    if (!show_.active)
        return;
    show_.active = false;
    signs_.lampShown = false;
    signs_.lamp = Lamp::Red;
    signs_.goShown = false;
    signs_.clockText.clear();
}

std::optional<BestRuns::ReplayEnd> BestRuns::pollReplay(double now)
{
    ReplayShow& s = show_;
    if (!s.active || !best_)
        return std::nullopt;
    const Track& t = best_->track;
    const double ms = (now - s.t0) * 1000.0;

    // The lamps and "Go!" at their recorded moments, as a run shows them; a
    // moment the run never reached (it ended during the countdown) is passed over.
    const std::uint32_t at[3] = {t.yellowMs, t.greenMs, t.goMs};
    while (s.moment < 3 && (at[s.moment] == NoMoment ? double(t.endMs) <= ms : double(at[s.moment]) <= ms)) {
        if (at[s.moment] != NoMoment) {
            if (s.moment < 2)
                signs_.lightLamp(s.moment == 0 ? Lamp::Yellow : Lamp::Green, play_);
            else
                signs_.go(play_, true);
        }
        ++s.moment;
    }

    const double shownMs = std::min(ms, double(t.endMs));
    s.hint = t.indexAt(shownMs, s.hint);
    const TrackPoint& p = t.points[s.hint];
    s.marker = QPointF(p.x, p.y);
    if (t.goMs != NoMoment && shownMs >= t.goMs) {
        const double run = shownMs - t.goMs;
        signs_.clockText = QString::number(static_cast<long long>(std::floor(run / 1000.0)));
        if (run >= GoShownMs)
            signs_.goShown = false;
    }
    if (ms < double(t.endMs))
        return std::nullopt;
    s.active = false;
    s.moment = 4;
    return ReplayEnd{t.end, float(t.endX), float(t.endY), s.marker};
}

std::optional<QPointF> BestRuns::replayMarker() const
{
    if (!show_.active)
        return std::nullopt;
    return show_.marker;
}

std::optional<QPointF> BestRuns::ghostMarker(double runMs) const
{
    if (!ghost_ || !best_ || show_.active)
        return std::nullopt;
    const Track& t = best_->track;
    const double from = t.goMs == NoMoment ? 0.0 : double(t.goMs);
    return t.positionAt(std::min(from + runMs, double(t.endMs)));
}

void BestRuns::exportBest(const QString& stage)
{
    if (!best_)
        return;
    const QString path = host_.chooseBestRunFile(true, bestRunFileName(stage));
    if (path.isEmpty())
        return;
    QString why;
    if (!writeBestRunFile(path, *best_, &why))
        host_.messageBox(QStringLiteral("ベストランを書き出せませんでした。\n%1\n%2").arg(path, why));
}

void BestRuns::importRun(const QString& stage, const QImage& picture)
{
    if (stage.isEmpty())
        return;
    stopReplay();
    const QString path = host_.chooseBestRunFile(false, QString());
    if (path.isEmpty())
        return;
    QString why;
    std::optional<BestRun> run = readBestRunFile(path, &why);
    if (run && run->courseSum != courseChecksum(picture)) {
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
        + (best_ ? QStringLiteral("このステージのベストランをこの記録に置き換えますか？")
                 : QStringLiteral("この記録をこのステージのベストランにしますか？"))
        + QStringLiteral("\n最高記録は変わりません。");
    if (host_.messageBox(question, MsgButtons::YesNo, MsgIcon::None, QString(), true) != MsgResult::Yes)
        return;
    // Kept under this player's key for the stage (a friend's custom course lies
    // under another path).
    run->key = stage;
    const QString target = pathFor(stage);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        why = QStringLiteral("フォルダーを作れません。");
    else if (writeBestRunFile(target, *run, &why)) {
        best_ = std::move(run);
        return;
    }
    host_.messageBox(QStringLiteral("ベストランを保存できませんでした。\n%1\n%2").arg(target, why));
}
