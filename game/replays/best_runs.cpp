#include "best_runs.h"

#include "clock.h"
#include "host.h"
#include "numbertext.h"
#include "profile.h"
#include "records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
const QString GhostKey = QStringLiteral("Ghost");
const QString RivalKey = QStringLiteral("Rival");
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
    rivalGhost_ = !ghost_ && records_.read(Section, RivalKey) == QLatin1String("1");
}

void BestRuns::toggleGhost()
{
    ghost_ = !ghost_;
    records_.write(Section, GhostKey, ghost_ ? QStringLiteral("1") : QStringLiteral("0"));
    if (ghost_ && rivalGhost_) {
        rivalGhost_ = false;
        records_.write(Section, RivalKey, QStringLiteral("0"));
    }
}

void BestRuns::toggleRivalGhost()
{
    rivalGhost_ = !rivalGhost_;
    records_.write(Section, RivalKey, rivalGhost_ ? QStringLiteral("1") : QStringLiteral("0"));
    if (rivalGhost_ && ghost_) {
        ghost_ = false;
        records_.write(Section, GhostKey, QStringLiteral("0"));
    }
}

QString BestRuns::pathFor(const QString& stage) const
{
    const QString file = records_.file();
    const QString folder = file.isEmpty() ? settingsFolder_ : QFileInfo(file).absolutePath();
    return QDir(folder).filePath(QStringLiteral("Replays/") + bestRunFileName(stage));
}

QString BestRuns::rivalPathFor(const QString& stage) const
{
    QString path = pathFor(stage);
    path.chop(4); // ".vxr"
    return path + QStringLiteral("-rival.vxr");
}

std::optional<BestRun> BestRuns::loadVerified(const QString& path, const QString& stage, const QImage& picture,
                                              HazardRoutine routine, Verification::Outcome* outcome)
{
    QString why;
    auto run = readBestRunFile(path, &why);
    // A file there that cannot be used is told once per file and session.
    const QFileInfo info(path);
    if (!run && (info.exists() || info.isSymLink()) && !refusedTold_.contains(path)) {
        refusedTold_.insert(path);
        host_.messageBox(QStringLiteral("このステージのベストランを読み込めませんでした。\n%1\n%2").arg(path, why));
    }
    // A run kept for another picture (a course changed in Tessura since) is
    // left on disk but not offered.
    if (!run || run->key != stage || run->courseSum != courseChecksum(picture))
        return std::nullopt;
    const Verification v = verifyBestRun(*run, picture, routine);
    if (outcome)
        *outcome = v.outcome;
    // Only a run that claims a clear is set aside: one that ended otherwise is
    // no record and is shown as it ended.
    if (v.outcome != Verification::Outcome::NotGenuine || run->track.end != RunEnd::Clear)
        return run;
    // Set aside, never deleted: the first free name of path.rejected, path.rejected2...
    QString aside = path + QStringLiteral(".rejected");
    for (int i = 2; QFileInfo::exists(aside); ++i)
        aside = path + QStringLiteral(".rejected%1").arg(i);
    const bool moved = QFile::rename(path, aside);
    host_.messageBox(QStringLiteral("ベストランの記録が正しくないため使いません。\n%1\n%2")
                         .arg(v.reason, moved ? QStringLiteral("ファイルは %1 として残しました。").arg(aside)
                                              : QStringLiteral("ファイル %1 はそのままです。").arg(path)));
    return std::nullopt;
}

void BestRuns::loadFor(const QString& stage, const QImage& picture, HazardRoutine routine)
{
    stopReplay();
    best_.reset();
    rival_.reset();
    bestVerified_ = Verification::Outcome::NotVerifiable;
    if (stage.isEmpty())
        return;
    best_ = loadVerified(pathFor(stage), stage, picture, routine, &bestVerified_);
    rival_ = loadVerified(rivalPathFor(stage), stage, picture, routine, nullptr);
}

void BestRuns::noteArmed(HazardRoutine routine, const HazardState& state, const QImage& shown)
{
    armed_ = HazardStart{};
    armed_.routine = routine;
    armed_.state = state;
    // Shared with the surface until it next draws; the difference is taken only
    // when the run is kept.
    armedShown_ = routine == HazardRoutine::None ? QImage() : shown;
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
    if (track.world)
        run.hazards = armedShown_.isNull() ? armed_
                                           : hazardrecord::capture(armed_.routine, armed_.state, armedShown_, picture);
    // Kept in memory even when the file cannot be written, so it can still be
    // watched, raced and exported until the stage is loaded again.
    best_ = run;
    bestVerified_ = Verification::Outcome::Genuine;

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

const BestRun* BestRuns::replayed() const
{
    const std::optional<BestRun>& run = show_.rival ? rival_ : best_;
    return run ? &*run : nullptr;
}

const HazardStart* BestRuns::replayHazards(HazardRoutine routine) const
{
    const BestRun* run = replayed();
    if (!show_.active || !run || !run->track.world || routine == HazardRoutine::None
        || run->hazards.routine != routine)
        return nullptr;
    return &run->hazards;
}

const TrackEvent* BestRuns::nextHazardTick(double now)
{
    const BestRun* run = replayed();
    if (!show_.active || !run)
        return nullptr;
    const std::vector<TrackEvent>& events = run->track.events;
    const double ms = (now - show_.t0) * 1000.0;
    while (show_.event < events.size() && double(events[show_.event].ms) <= ms) {
        const TrackEvent& e = events[show_.event++];
        if (e.kind == TrackEvent::Kind::HazardTick)
            return &e;
    }
    return nullptr;
}

void BestRuns::startReplay(double now, bool rival)
{
    const std::optional<BestRun>& run = rival ? rival_ : best_;
    if (!run)
        return;
    show_ = ReplayShow{};
    show_.active = true;
    show_.rival = rival;
    show_.t0 = now;
    show_.marker = run->track.positionAt(0);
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
    const BestRun* run = replayed();
    if (!s.active || !run)
        return std::nullopt;
    const Track& t = run->track;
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
    const std::optional<BestRun>& run = rivalGhost_ ? rival_ : best_;
    if (!(ghost_ || rivalGhost_) || !run || show_.active)
        return std::nullopt;
    const Track& t = run->track;
    const double from = t.goMs == NoMoment ? 0.0 : double(t.goMs);
    return t.positionAt(std::min(from + runMs, double(t.endMs)));
}

QString BestRuns::exportName(const QString& stage, std::uint32_t hundredths)
{
    // The last path component of the key without its suffix; characters no
    // file system takes (and controls) become "_".
    const qsizetype slash = qMax(stage.lastIndexOf(QLatin1Char('/')), stage.lastIndexOf(QLatin1Char('\\')));
    QString name = stage.mid(slash + 1);
    if (slash >= 0 && name.lastIndexOf(QLatin1Char('.')) > 0)
        name.truncate(name.lastIndexOf(QLatin1Char('.')));
    QString safe;
    for (const QChar c : name)
        safe += (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c)) ? QLatin1Char('_') : c;
    safe = safe.trimmed().left(60);
    while (safe.endsWith(QLatin1Char('.')))
        safe.chop(1);
    if (safe.isEmpty())
        safe = QStringLiteral("course");
    return safe + QLatin1Char(' ') + secondsText(hundredths) + QStringLiteral("秒.vxr");
}

void BestRuns::exportBest(const QString& stage)
{
    if (!best_)
        return;
    const QString path = host_.chooseBestRunFile(true, exportName(stage, best_->hundredths));
    if (path.isEmpty())
        return;
    QString why;
    if (!writeBestRunFile(path, *best_, &why))
        host_.messageBox(QStringLiteral("ベストランを書き出せませんでした。\n%1\n%2").arg(path, why));
    else
        host_.messageBox(QStringLiteral("ベストランを書き出しました。\n%1").arg(path), MsgButtons::Ok,
                         MsgIcon::Information);
}

void BestRuns::importRun(const QString& stage, const QImage& picture, HazardRoutine routine)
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
        why = run->key != stage && !run->key.isEmpty()
                  ? QStringLiteral("このステージのコースの記録ではありません（「%1」の記録です）。").arg(run->key)
                  : QStringLiteral(
                      "このステージのコースの記録ではありません（別のコースか、形の変わったコースの記録です）。");
        run.reset();
    }
    if (run && run->track.end != RunEnd::Clear) {
        run.reset();
        why = QStringLiteral("ゴールしていない記録です。");
    }
    if (run) {
        // A friend's run is kept only when it proves itself: one that is not
        // genuine, or that cannot be verified (a first-version file of a
        // hazard stage), is refused without a question.
        const Verification check = verifyBestRun(*run, picture, routine);
        if (check.outcome == Verification::Outcome::NotGenuine) {
            run.reset();
            why = QStringLiteral("正しい記録ではありません。") + check.reason;
        } else if (check.outcome == Verification::Outcome::NotVerifiable) {
            run.reset();
            why = QStringLiteral("確かめられない記録です。") + check.reason;
        }
    }
    if (!run) {
        host_.messageBox(QStringLiteral("ベストランを読み込めませんでした。\n%1\n%2").arg(path, why));
        return;
    }
    const QString when = QDateTime::fromMSecsSinceEpoch(run->dateMs).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    const QString question =
        QStringLiteral("%1秒（%2）の記録です。\n").arg(secondsText(run->hundredths), when)
        + (rival_ ? QStringLiteral("このステージのライバルの記録をこの記録に置き換えますか？")
                  : QStringLiteral("この記録をこのステージのライバルの記録にしますか？"))
        + QStringLiteral("\n最高記録は変わりません。");
    if (host_.messageBox(question, MsgButtons::YesNo, MsgIcon::None, QString(), true) != MsgResult::Yes)
        return;
    // Kept under this player's key for the stage (a friend's custom course lies
    // under another path), beside the player's own best run.
    run->key = stage;
    const QString target = rivalPathFor(stage);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        why = QStringLiteral("フォルダーを作れません。");
    else if (writeBestRunFile(target, *run, &why)) {
        rival_ = std::move(run);
        return;
    }
    host_.messageBox(QStringLiteral("ベストランを保存できませんでした。\n%1\n%2").arg(target, why));
}
