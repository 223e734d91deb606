#include "best_run_store.h"

#include "numbertext.h"
#include "profile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
QString secondsText(std::uint32_t hundredths)
{
    QString t = numberText(float(hundredths) / 100.0f);
    if (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    return t;
}
} // namespace

BestRunStore::BestRunStore(QString settingsFolder, TellFunction tell)
    : settingsFolder_(std::move(settingsFolder)), tell_(std::move(tell))
{
}

QString BestRunStore::pathFor(const QString& stage) const
{
    return QDir(settingsFolder_).filePath(QStringLiteral("Replays/") + bestRunFileName(stage));
}

QString BestRunStore::rivalPathFor(const QString& stage) const
{
    QString path = pathFor(stage);
    path.chop(4); // ".vxr"
    return path + QStringLiteral("-rival.vxr");
}

std::optional<BestRun> BestRunStore::loadVerified(const QString& path, const QString& stage, const QImage& picture,
                                              HazardRoutine routine, Verification::Outcome* outcome)
{
    QString why;
    auto run = readBestRunFile(path, &why);
    // A file there that cannot be used is told once per file and session.
    const QFileInfo info(path);
    if (!run && (info.exists() || info.isSymLink()) && !refusedTold_.contains(path)) {
        refusedTold_.insert(path);
        tell(QStringLiteral("このステージのベストランを読み込めませんでした。\n%1\n%2").arg(path, why));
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
    tell(QStringLiteral("ベストランの記録が正しくないため使いません。\n%1\n%2")
                         .arg(v.reason, moved ? QStringLiteral("ファイルは %1 として残しました。").arg(aside)
                                              : QStringLiteral("ファイル %1 はそのままです。").arg(path)));
    return std::nullopt;
}

void BestRunStore::loadFor(const QString& stage, const QImage& picture, HazardRoutine routine)
{
    best_.reset();
    rival_.reset();
    watched_.reset();
    bestVerified_ = Verification::Outcome::NotVerifiable;
    if (stage.isEmpty())
        return;
    best_ = loadVerified(pathFor(stage), stage, picture, routine, &bestVerified_);
    rival_ = loadVerified(rivalPathFor(stage), stage, picture, routine, nullptr);
}

void BestRunStore::noteArmed(HazardRoutine routine, const HazardState& state, const QImage& shown)
{
    armed_ = HazardStart{};
    armed_.routine = routine;
    armed_.state = state;
    // Shared with the surface until it next draws; the difference is taken only
    // when the run is kept.
    armedShown_ = routine == HazardRoutine::None ? QImage() : shown;
}

std::optional<BestRun> BestRunStore::keep(const QString& stage, const QImage& picture, const Track& track,
                                          int hundredths)
{
    if (track.end != RunEnd::Clear || track.points.empty())
        return std::nullopt;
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
    return run;
}

void BestRunStore::writeBest(const QString& stage, const BestRun& run)
{
    const QString path = pathFor(stage);
    QString why;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        why = QStringLiteral("フォルダーを作れません。");
    else if (writeBestRunFile(path, run, &why))
        return;
    tell(QStringLiteral("ベストランを保存できませんでした。\n%1\n%2").arg(path, why));
}

QString BestRunStore::exportName(const QString& stage, std::uint32_t hundredths)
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

void BestRunStore::exportBest(const QString& path)
{
    if (!best_ || path.isEmpty())
        return;
    QString why;
    if (!writeBestRunFile(path, *best_, &why))
        tell(QStringLiteral("ベストランを書き出せませんでした。\n%1\n%2").arg(path, why));
    else
        tell(QStringLiteral("ベストランを書き出しました。\n%1").arg(path), MsgIcon::Information);
}

std::optional<BestRunStore::Import> BestRunStore::readImport(const QString& path, const QString& stage,
                                                            const QImage& picture, HazardRoutine routine)
{
    if (stage.isEmpty() || path.isEmpty())
        return std::nullopt;
    QString why;
    Verification check;
    std::optional<BestRun> run = checked(readBestRunFile(path, &why), stage, picture, routine, &why, &check);
    if (!run) {
        tell(QStringLiteral("ベストランを読み込めませんでした。\n%1\n%2").arg(path, why));
        return std::nullopt;
    }
    const QString when = QDateTime::fromMSecsSinceEpoch(run->dateMs).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    const QString question =
        QStringLiteral("%1秒（%2）の記録です。\n").arg(secondsText(run->hundredths), when)
        + (rival_ ? QStringLiteral("このステージのライバルの記録をこの記録に置き換えますか？")
                  : QStringLiteral("この記録をこのステージのライバルの記録にしますか？"))
        + QStringLiteral("\n最高記録は変わりません。");
    return Import{std::move(*run), ::question(question, true)};
}

std::optional<BestRun> BestRunStore::checked(std::optional<BestRun> run, const QString& stage, const QImage& picture,
                                             HazardRoutine routine, QString* why, Verification* check) const
{
    if (run && run->courseSum != courseChecksum(picture)) {
        *why = run->key != stage && !run->key.isEmpty()
                   ? QStringLiteral("このステージのコースの記録ではありません（「%1」の記録です）。").arg(run->key)
                   : QStringLiteral(
                       "このステージのコースの記録ではありません（別のコースか、形の変わったコースの記録です）。");
        run.reset();
    }
    if (run && run->track.end != RunEnd::Clear) {
        run.reset();
        *why = QStringLiteral("ゴールしていない記録です。");
    }
    if (run) {
        *check = verifyBestRun(*run, picture, routine);
        if (check->outcome == Verification::Outcome::NotGenuine) {
            run.reset();
            *why = QStringLiteral("正しい記録ではありません。") + check->reason;
        } else if (check->outcome == Verification::Outcome::NotVerifiable) {
            // A first-version file of a hazard stage proves nothing: refused
            // without a question.
            run.reset();
            *why = QStringLiteral("確かめられない記録です。") + check->reason;
        }
    }
    return run;
}

std::optional<BestRun> BestRunStore::checkShared(const QByteArray& bytes, const QImage& picture, HazardRoutine routine,
                                                 QString* why) const
{
    QString reason;
    Verification check;
    std::optional<BestRun> run = checked(decodeBestRun(bytes, &reason), QString(), picture, routine, &reason, &check);
    if (why)
        *why = reason;
    return run;
}

void BestRunStore::keepRival(const QString& stage, BestRun run)
{
    // Kept under this player's key for the stage (a friend's custom course lies
    // under another path), beside the player's own best run.
    run.key = stage;
    const QString target = rivalPathFor(stage);
    QString why;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        why = QStringLiteral("フォルダーを作れません。");
    else if (writeBestRunFile(target, run, &why)) {
        rival_ = std::move(run);
        return;
    }
    tell(QStringLiteral("ベストランを保存できませんでした。\n%1\n%2").arg(target, why));
}
