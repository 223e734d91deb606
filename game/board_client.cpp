/*
 * The client of a ranking board. It checks the address and name the player enters, sends best runs
 * through an outbox kept in the settings folder, and fetches a course's table and single runs.
 * send stores an entry and queues its course. pump starts one job at a time for the first waiting
 * course, and a job registers the name when no token is known, posts the run, puts the course
 * picture when the board lacks the course, then posts again. Every reply passes through request,
 * which drops replies once alive_ has expired and calls the changed hook after each one. The
 * table's two or three queries carry a serial, so answers to an earlier table are ignored.
 */
#include "board_client.h"

#include "clock.h"
#include "codepage.h"
#include "numbertext.h"
#include "settings.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// The longest name a board takes, in characters.
constexpr int LongestName = 32;
// What the board's small answers (JSON) may weigh at most.
constexpr qint64 LargestJson = 256 * 1024;

const QByteArray JsonType = QByteArrayLiteral("application/json");

// The text is numberText's with one leading space dropped, followed by 秒.
QString seconds(int hundredths)
{
    QString t = numberText(hundredths / 100.0);
    if (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    return t + QStringLiteral("秒");
}

// An answer that is not a JSON object gives an empty object, so callers read their defaults (0, an
// empty string) from a body they cannot parse.
QJsonObject objectOf(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// The same for arrays: a body that is no JSON array yields an empty array, which the table treats
// as no entries.
QJsonArray arrayOf(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isArray() ? doc.array() : QJsonArray();
}

// A refusal's code ("name-taken", "wall" ...); empty when the answer is none.
QString codeOf(const BoardReply& reply)
{
    return objectOf(reply.body).value(QLatin1String("code")).toString();
}

// A refusal's reason for people, or the status when the answer has none.
QString reasonOf(const BoardReply& reply)
{
    const QString reason = objectOf(reply.body).value(QLatin1String("reason")).toString().trimmed();
    // With no reason in the body and status 503, this gives "（HTTP 503）".
    return reason.isEmpty() ? QStringLiteral("（HTTP %1）").arg(reply.status) : reason;
}

// This takes exactly 64 characters of digits and lowercase a to f, so uppercase hex is refused.
// That is why entryOf and fetchRun lowercase a run's name before checking it.
bool isHex64(const QString& s)
{
    if (s.size() != 64)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// Missing fields fall to their defaults. A rank of 0 and hundredths of -1 fail the check below,
// while a date that cannot be read only becomes -1 and does not reject the line.
std::optional<BoardEntry> entryOf(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    BoardEntry e;
    e.rank = o.value(QLatin1String("rank")).toInt(0);
    e.name = o.value(QLatin1String("name")).toString();
    e.hundredths = o.value(QLatin1String("hundredths")).toInt(-1);
    e.run = o.value(QLatin1String("run")).toString().toLower();
    const QDateTime date = QDateTime::fromString(o.value(QLatin1String("date")).toString(), Qt::ISODate);
    e.dateMs = date.isValid() ? date.toMSecsSinceEpoch() : -1;
    // A line the game cannot show or fetch is left out.
    if (e.rank < 1 || e.hundredths < 0 || !isHex64(e.run))
        return std::nullopt;
    return e;
}

// What an answer that is no answer says: timed out, or could not connect.
QString unreachable(const BoardReply& reply)
{
    return reply.timedOut ? QStringLiteral("ランキングから応答がありません") : QStringLiteral("ランキングに接続できません");
}

// The same in short, for the line beside the course.
QString unreachableShort(const BoardReply& reply)
{
    return reply.timedOut ? QStringLiteral("応答がありません") : QStringLiteral("接続できません");
}

} // namespace

// ---- checks and copies --------------------------------------------------------------

std::optional<QUrl> boardAddress(const QString& text, QString* why)
{
    // why is cleared first so that an empty why after the call means no refusal. choose relies on
    // this, because an empty address returns none with no reason, which means no board.
    if (why)
        why->clear();
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    auto refuse = [&](const QString& reason) -> std::optional<QUrl> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!t.contains(QLatin1String("://")))
        t.prepend(QLatin1String("http://"));
    QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("ランキングのアドレスを読み取れません。例: http://127.0.0.1:8270"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return refuse(QStringLiteral("ランキングのアドレスは http:// か https:// で始めてください。"));
    // What is stored in Vexil.ini is shared with the file: no password there.
    if (!url.userInfo().isEmpty())
        return refuse(QStringLiteral("アドレスに名前やパスワードを入れないでください（設定ファイルにそのまま残ります）。"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("アドレスに ? や # は使えません。"));
    url.setScheme(scheme);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

// Returns an empty string when the name is acceptable, else the reason. The length is counted in
// code points, so a character outside the BMP counts once. Each character must be writable in code
// page 932 because the name is stored in the settings file.
QString boardNameProblem(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("ランキングで使う名前を入れてください。");
    if (n.toUcs4().size() > LongestName)
        return QStringLiteral("名前は %1 文字までです。").arg(LongestName);
    for (const char32_t c : n.toUcs4()) {
        const QChar::Category kind = QChar::category(c);
        if (kind == QChar::Other_Control || kind == QChar::Other_Format || kind == QChar::Other_PrivateUse
            || kind == QChar::Other_NotAssigned || kind == QChar::Other_Surrogate)
            return QStringLiteral("名前に使えない文字（制御文字など）が含まれています。");
        if (!storable(c, TextEncoding::Cp932))
            return QStringLiteral("名前に設定ファイル（Shift_JIS）に書けない文字「%1」が含まれています。").arg(charText(c));
    }
    return QString();
}

// For a custom course only the file name is sent. The larger of the two lastIndexOf results is -1
// when there is no separator, so cut + 1 keeps the whole key. "C:\c\a.bmp" becomes "a.bmp", and a
// key ending in a separator becomes "course.bmp". A built-in course keeps its key.
BestRun boardCopyOf(const BestRun& run, bool builtin)
{
    BestRun copy = run;
    if (!builtin) {
        const qsizetype cut = std::max(run.key.lastIndexOf(QLatin1Char('/')), run.key.lastIndexOf(QLatin1Char('\\')));
        copy.key = run.key.mid(cut + 1);
        if (copy.key.isEmpty())
            copy.key = QStringLiteral("course.bmp");
    }
    return copy;
}

// The picture is written as a 24-bit BMP into memory, whatever format it was held in.
QByteArray boardPictureOf(const QImage& picture)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bmp;
}

// ---- the client -----------------------------------------------------------------------

BoardClient::BoardClient(Settings& settings, Clock& clock) : settings_(settings), clock_(clock) {}

BoardClient::~BoardClient() = default;

// A network set after start pumps at once, so entries queued by start can go out.
void BoardClient::setNetwork(BoardNetwork* network)
{
    network_ = network;
    if (started_)
        pump();
}

void BoardClient::setFolder(const QString& settingsFolder)
{
    keys_.setFolder(settingsFolder);
    outbox_.setFolder(settingsFolder);
}

BoardChoices BoardClient::choices() const
{
    return {settings_.text(Setting::BoardAddress), settings_.text(Setting::BoardName),
            settings_.flag(Setting::BoardAutoSend)};
}

// Returns an empty string when the choices were stored, else the reason, and nothing is saved on a
// refusal. An empty address passes with no URL and is stored empty (no board). An empty name skips
// the check and is stored empty, after which canSend is false.
QString BoardClient::choose(const BoardChoices& c)
{
    QString why;
    const std::optional<QUrl> url = boardAddress(c.address, &why);
    if (!why.isEmpty())
        return why;
    const QString name = c.name.trimmed();
    if (!name.isEmpty())
        if (const QString problem = boardNameProblem(name); !problem.isEmpty())
            return problem;
    settings_.setText(Setting::BoardAddress, url ? url->toString(QUrl::FullyEncoded) : QString());
    settings_.setText(Setting::BoardName, name);
    settings_.setFlag(Setting::BoardAutoSend, c.autoSend);
    // Other settings: what waits is tried again at once.
    paused_ = false;
    retryAt_.reset();
    retryPause_ = 0;
    pump();
    if (tableOpen())
        askTable();
    return QString();
}

std::optional<QUrl> BoardClient::address() const
{
    return boardAddress(settings_.text(Setting::BoardAddress), nullptr);
}

bool BoardClient::canSend() const
{
    return address() && boardNameProblem(settings_.text(Setting::BoardName)).isEmpty();
}

bool BoardClient::autoSend() const
{
    return settings_.flag(Setting::BoardAutoSend);
}

// A token kept only for this session, because its key could not be saved, comes before the keys
// stored per address and name.
std::optional<QString> BoardClient::token() const
{
    if (!sessionToken_.isEmpty())
        return sessionToken_;
    const std::optional<QUrl> url = address();
    if (!url)
        return std::nullopt;
    return keys_.token(url->toString(QUrl::FullyEncoded), settings_.text(Setting::BoardName));
}

// The query must already be percent-encoded, since the whole text is parsed strictly as encoded.
// With no valid address the result is an empty QUrl.
QUrl BoardClient::endpoint(const QString& path, const QString& query) const
{
    const std::optional<QUrl> base = address();
    if (!base)
        return QUrl();
    QString url = base->toString(QUrl::FullyEncoded) + path;
    if (!query.isEmpty())
        url += QLatin1Char('?') + query;
    return QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode);
}

// network_ must be set. pump, askTable and fetchRun check it before any path reaches here.
void BoardClient::request(BoardRequest r, std::function<void(const BoardReply&)> then)
{
    std::weak_ptr<bool> alive = alive_;
    network_->send(r, [this, alive, then = std::move(then)](const BoardReply& reply) {
        if (alive.expired())
            return;
        then(reply);
        // then may run hooks that end the client, so alive is checked again before changed is
        // called.
        if (!alive.expired())
            changed();
    });
}

void BoardClient::changed()
{
    if (hooks_.changed)
        hooks_.changed();
}

void BoardClient::tellStatus(const QString& shortText, const QString& whole)
{
    status_ = shortText;
    detail_ = whole;
}

int BoardClient::waitingCount() const
{
    return int(waiting_.size());
}

// ---- sending ------------------------------------------------------------------------------

void BoardClient::send(const QString& stage, const BestRun& run, const QImage& picture, bool builtin)
{
    // The outbox is keyed by the hex of the course checksum, so a course has one entry and a newer
    // run of it takes the older one's place.
    OutboxEntry entry;
    entry.course = QString::fromLatin1(run.courseSum.toHex());
    entry.run = encodeBestRun(boardCopyOf(run, builtin));
    // Only a custom course sends its picture along, for the board to learn the course if it must.
    if (!builtin)
        entry.picture = boardPictureOf(picture);
    QString why;
    if (!outbox_.put(entry, &why)) {
        // Sent from memory all the same; only a game that ends first loses it.
        unsaved_[entry.course] = entry;
        detail_ = QStringLiteral("送信待ちの記録を保存できませんでした: %1").arg(why);
    } else {
        unsaved_.erase(entry.course);
    }
    // The running job is for this course, so it is marked replaced. finish then keeps the course
    // waiting for the newer run instead of dropping it.
    if (job_ && job_->entry.course == entry.course)
        job_->replaced = true;
    if (!waiting_.contains(entry.course))
        waiting_ << entry.course;
    // The player asked: what waits goes now.
    paused_ = false;
    retryAt_.reset();
    // While a job runs its own status stays on show; the sending note appears only when the client
    // is idle.
    if (!job_)
        tellStatus(QStringLiteral("送信中…"), QStringLiteral("「%1」の記録 %2 を送っています。")
                                                          .arg(stage, seconds(int(run.hundredths))));
    pump();
}

void BoardClient::start()
{
    if (started_)
        return;
    started_ = true;
    // Courses queued by send before start stay first, and the outbox's waiting courses join behind
    // them without duplicates.
    outbox_.removeStrayCopies();
    for (const QString& course : outbox_.waiting())
        if (!waiting_.contains(course))
            waiting_ << course;
    pump();
}

void BoardClient::tick()
{
    // A retry falls due only here or through boardAnswered, so the window must keep ticking while
    // wantsTicks holds.
    if (retryAt_ && clock_.now() >= *retryAt_) {
        retryAt_.reset();
        pump();
    }
}

bool BoardClient::wantsTicks() const
{
    // Ticks are needed only while a retry time is pending, something waits and no job runs.
    return retryAt_.has_value() && !waiting_.isEmpty() && !job_;
}

void BoardClient::pump()
{
    // pump is a no-op while a job runs, while a name refusal has paused sending, with no network,
    // with settings that cannot send or with nothing waiting.
    if (job_ || paused_ || !network_ || !canSend() || waiting_.isEmpty())
        return;
    if (retryAt_ && clock_.now() < *retryAt_)
        return;
    retryAt_.reset();
    startJob(waiting_.front());
}

void BoardClient::startJob(QString course)
{
    QString why;
    std::optional<OutboxEntry> entry;
    // An entry that could not be written to the outbox is kept in unsaved_, and that copy is the
    // one to send.
    if (const auto kept = unsaved_.find(course); kept != unsaved_.end())
        entry = kept->second;
    else
        entry = outbox_.read(course, &why);
    std::optional<BestRun> run = entry ? decodeBestRun(entry->run, &why) : std::nullopt;
    // With no entry and no file, the course is dropped silently. An entry or file that cannot be
    // read is set aside under another name so it is not tried forever. The next course is tried
    // either way.
    if (!run) {
        // Gone (sent by another copy of the game), or no run: never tried again.
        waiting_.removeAll(course);
        if (entry || QFileInfo::exists(outbox_.folder() + QLatin1Char('/') + course + QStringLiteral(".vxr"))) {
            outbox_.setAside(course);
            tellStatus(QStringLiteral("送信待ちの記録を読めません"),
                       QStringLiteral("送信待ちの記録を読めないため、送らずに別の名前で残しました。%1").arg(why));
        }
        pump();
        return;
    }
    job_ = Job{};
    job_->entry = std::move(*entry);
    job_->label = run->key;
    job_->hundredths = int(run->hundredths);
    // With a known token the run is posted at once; otherwise the name is registered first.
    if (token())
        sendRun();
    else
        registerName();
}

void BoardClient::registerName()
{
    job_->step = Job::Step::Register;
    // registered marks a job that has already registered, so a 401 after a fresh registration is
    // not answered by yet another registration.
    job_->registered = true;
    QJsonObject body;
    body.insert(QLatin1String("name"), settings_.text(Setting::BoardName));
    BoardRequest r;
    r.method = BoardRequest::Method::Post;
    r.url = endpoint(QStringLiteral("/api/players"));
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.contentType = JsonType;
    r.largestAnswer = LargestJson;
    request(r, [this](const BoardReply& reply) { onRegistered(reply); });
}

void BoardClient::onRegistered(const BoardReply& reply)
{
    if (!job_)
        return;
    if (reply.status == 201) {
        const QString token = objectOf(reply.body).value(QLatin1String("token")).toString();
        // A 201 without a usable token is treated like any unexpected answer and retried later.
        if (!BoardKeys::looksLikeToken(token)) {
            waitAndRetry(reply, QString());
            return;
        }
        QString why;
        const QString name = settings_.text(Setting::BoardName);
        // When the key cannot be saved, the token is kept for this session only and the player is
        // told that it is lost when the game ends.
        if (!keys_.keep(address()->toString(QUrl::FullyEncoded), name, token, &why)) {
            sessionToken_ = token;
            if (hooks_.tell)
                hooks_.tell(QStringLiteral("ランキングの名前「%1」の鍵を %2 に保存できませんでした。\n%3\n\n"
                                           "このまま記録を送れますが、ゲームを終えると鍵は失われ、"
                                           "この名前では二度と送れません。")
                                .arg(name, keys_.path(), why));
        }
        sendRun();
        return;
    }
    if (reply.status == 409 || reply.status == 422 || reply.status == 400) {
        // Another copy of the game may have registered this very name meanwhile.
        if (reply.status == 409 && token()) {
            sendRun();
            return;
        }
        const QString why = reply.status == 409
                                ? QStringLiteral("名前「%1」はほかのプレイヤーが使っています。別の名前にしてください。")
                                      .arg(settings_.text(Setting::BoardName))
                                : reasonOf(reply);
        job_.reset();
        // A refused name pauses all sending. Only choose clears paused_, so nothing is tried again
        // until the player changes the settings.
        paused_ = true;
        tellStatus(QStringLiteral("名前を登録できません\n送信待ち %1件").arg(waitingCount()),
                   QStringLiteral("ランキングに名前を登録できません: %1").arg(why));
        if (hooks_.nameRefused)
            hooks_.nameRefused(why);
        return;
    }
    waitAndRetry(reply, QString());
}

void BoardClient::sendRun()
{
    job_->step = Job::Step::Run;
    BoardRequest r;
    r.method = BoardRequest::Method::Post;
    r.url = endpoint(QStringLiteral("/api/runs"));
    r.body = job_->entry.run;
    r.contentType = QByteArrayLiteral("application/octet-stream");
    r.bearer = token().value_or(QString()).toLatin1();
    r.largestAnswer = LargestJson;
    request(r, [this](const BoardReply& reply) { onRun(reply); });
}

void BoardClient::onRun(const BoardReply& reply)
{
    if (!job_)
        return;
    const QString label = job_->label;
    switch (reply.status) {
    case 200:
    case 201: {
        const QJsonObject o = objectOf(reply.body);
        // rank and players read 0 when the answer lacks them, and best falls back to the run's own
        // time.
        const int rank = o.value(QLatin1String("rank")).toInt(0), players = o.value(QLatin1String("players")).toInt(0);
        const int best = o.value(QLatin1String("best")).toInt(job_->hundredths);
        tellStatus(QStringLiteral("%1\n%2位 / %3人").arg(label).arg(rank).arg(players),
                   QStringLiteral("「%1」の記録 %2 を送りました。%3位 / %4人（ランキングでのベスト %5）")
                       .arg(label, seconds(job_->hundredths))
                       .arg(rank)
                       .arg(players)
                       .arg(seconds(best)));
        // The course is copied before finish, because finish resets job_.
        const QString course = job_->entry.course;
        finish(true);
        if (tableOpen() && table_.course == course)
            askTable();
        return;
    }
    case 401:
        // The board no longer knows the token (a board set up anew): the name is registered again, once.
        if (!job_->registered) {
            // The stored key is forgotten and the session token cleared, so registerName's new
            // token is the one used for the run.
            QString why;
            keys_.forget(address()->toString(QUrl::FullyEncoded), settings_.text(Setting::BoardName), &why);
            sessionToken_.clear();
            registerName();
            return;
        }
        // A second 401 in one job falls through to waitAndRetry.
        break;
    case 404:
        // An unknown course gets its picture sent once. A built-in course (no picture), or a
        // picture already sent, ends the job for good with a note.
        if (codeOf(reply) == QLatin1String("unknown-course")) {
            if (!job_->entry.picture.isEmpty() && !job_->pictureSent) {
                sendCourse();
                return;
            }
            tellStatus(QStringLiteral("%1\nランキングにないコースです").arg(label),
                       QStringLiteral("「%1」のコースはこのランキングにありません。").arg(label));
            finish(true);
            return;
        }
        break;
    // These refusals are final: the run leaves the outbox and is not retried.
    case 409:
    case 413:
    case 422:
        tellStatus(QStringLiteral("認められません: %1").arg(reasonOf(reply)),
                   QStringLiteral("「%1」の記録 %2 はランキングに認められませんでした: %3")
                       .arg(label, seconds(job_->hundredths), reasonOf(reply)));
        finish(true);
        return;
    default:
        break;
    }
    waitAndRetry(reply, label);
}

void BoardClient::sendCourse()
{
    job_->step = Job::Step::Course;
    job_->pictureSent = true;
    QString query;
    // A key "My Course.bmp" gives the name "My Course", trimmed, cut to 32 characters and trimmed
    // again. It is sent only while job_->named holds and the name passes the player-name rules.
    const QString name = QFileInfo(job_->label).completeBaseName().trimmed().left(LongestName).trimmed();
    if (job_->named && !name.isEmpty() && boardNameProblem(name).isEmpty())
        query = QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    BoardRequest r;
    r.method = BoardRequest::Method::Put;
    r.url = endpoint(QStringLiteral("/api/courses/") + job_->entry.course, query);
    r.body = job_->entry.picture;
    r.contentType = QByteArrayLiteral("image/bmp");
    r.largestAnswer = LargestJson;
    request(r, [this](const BoardReply& reply) { onCourse(reply); });
}

void BoardClient::onCourse(const BoardReply& reply)
{
    if (!job_)
        return;
    if (reply.status == 200 || reply.status == 201) {
        sendRun();
        return;
    }
    // The board refused the name, so the picture goes again without one; named is now false, so
    // this happens at most once per job.
    if (reply.status == 422 && codeOf(reply).startsWith(QLatin1String("name-")) && job_->named) {
        // A file name the board does not take as a course's name: the board names it.
        job_->named = false;
        sendCourse();
        return;
    }
    if (reply.status == 413 || reply.status == 422) {
        tellStatus(QStringLiteral("コースを送れません: %1").arg(reasonOf(reply)),
                   QStringLiteral("「%1」のコースはランキングに受け付けられませんでした: %2").arg(job_->label, reasonOf(reply)));
        finish(true);
        return;
    }
    waitAndRetry(reply, job_->label);
}

void BoardClient::finish(bool sentForGood)
{
    if (sentForGood) {
        const OutboxEntry& e = job_->entry;
        // The run's bytes go along with the course, and unsaved_ loses its copy only if it holds
        // the same run, so a newer run put in meanwhile is kept.
        outbox_.remove(e.course, e.run);
        if (const auto kept = unsaved_.find(e.course); kept != unsaved_.end() && kept->second.run == e.run)
            unsaved_.erase(kept);
        // A newer run of the course put in meanwhile still waits.
        if (!job_->replaced)
            waiting_.removeAll(e.course);
        // A success resets the growing pause, so the next failure starts again from FirstRetry.
        retryPause_ = 0;
    }
    job_.reset();
    pump();
}

void BoardClient::waitAndRetry(const BoardReply& reply, const QString& what)
{
    // The course stays in waiting_, so the retry starts with the same course.
    job_.reset();
    // The board's own word on when to come back, else a pause that grows while it stays away.
    double pause = 0;
    if (reply.retryAfter >= 0) {
        // The board's Retry-After is held between 1 and 3600. Without it, each failure doubles the
        // pause from FirstRetry up to LongestRetry.
        pause = std::clamp(double(reply.retryAfter), 1.0, 3600.0);
    } else {
        retryPause_ = retryPause_ <= 0 ? FirstRetry : std::min(retryPause_ * 2, LongestRetry);
        pause = retryPause_;
    }
    retryAt_ = clock_.now() + pause;
    const QString waiting = QStringLiteral("送信待ち %1件").arg(waitingCount());
    const QString later = QStringLiteral("記録は送信待ちにしました。次に起動したときか、ランキングにつながったときに送ります。");
    const QString about = what.isEmpty() ? QString() : QStringLiteral("「%1」: ").arg(what);
    const QString board = address() ? address()->toString() : QString();
    if (!reply.answered())
        tellStatus(unreachableShort(reply) + QLatin1Char('\n') + waiting,
                   QStringLiteral("%1%2（%3）。%4%5").arg(about, unreachable(reply), board, reply.error, later));
    else if (reply.status == 429)
        tellStatus(QStringLiteral("送信が多すぎます\n") + waiting,
                   QStringLiteral("%1%2 %3").arg(about, reasonOf(reply), later));
    else if (reply.status == 503)
        tellStatus(QStringLiteral("今は使えません\n") + waiting,
                   QStringLiteral("%1%2 %3").arg(about, reasonOf(reply), later));
    else
        tellStatus(QStringLiteral("思わぬ答え (HTTP %1)\n").arg(reply.status) + waiting,
                   QStringLiteral("%1%2 は思わぬ答え（HTTP %3）を返しました。アドレスを確かめてください。%4")
                       .arg(about, board)
                       .arg(reply.status)
                       .arg(later));
}

void BoardClient::boardAnswered()
{
    // The board is there again: what waits goes now.
    if (retryAt_ && !paused_) {
        retryAt_.reset();
        pump();
    }
}

// ---- the table ------------------------------------------------------------------------------

void BoardClient::showTable(const QString& stage, const QByteArray& courseSum)
{
    table_ = BoardTable{};
    table_.stage = stage;
    table_.course = QString::fromLatin1(courseSum.toHex());
    askTable();
}

void BoardClient::closeTable()
{
    table_ = BoardTable{};
    // Bumping the serial makes answers still on their way to the closed table be ignored.
    ++tableSerial_;
}

void BoardClient::askTable()
{
    // Each ask takes a new serial and keeps only the stage and course, so no entries from an
    // earlier ask remain.
    const int serial = ++tableSerial_;
    const QString stage = table_.stage, course = table_.course;
    table_ = BoardTable{};
    table_.stage = stage;
    table_.course = course;
    if (!address() || !network_) {
        table_.state = BoardTable::State::Off;
        table_.note = QStringLiteral("ランキングのアドレスが設定されていません（記録 → ランキング → ランキングの設定）。");
        return;
    }
    // A course that is not 64 hex digits cannot be asked for and shows as failed with no note.
    if (!isHex64(course)) {
        table_.state = BoardTable::State::Failed;
        return;
    }
    table_.state = BoardTable::State::Loading;
    const QString name = settings_.text(Setting::BoardName).trimmed();
    // There are two answers to wait for (course and top runs), plus the player's own run when a
    // name is set.
    tableWaiting_ = name.isEmpty() ? 2 : 3;

    // Each answer fills its part; the last one decides what is shown.
    auto answered = [this, serial](const BoardReply& reply, const std::function<void()>& fill) {
        if (serial != tableSerial_)
            return;
        if (reply.status == 200) {
            fill();
            boardAnswered();
        } else if (reply.status == 404 && codeOf(reply) == QLatin1String("unknown-course")) {
            table_.state = BoardTable::State::NotOnBoard;
            table_.note = QStringLiteral("このコースはまだランキングにありません。");
        } else if (table_.state != BoardTable::State::NotOnBoard) {
            table_.state = BoardTable::State::Failed;
            table_.note = reply.answered() ? QStringLiteral("ランキングから思わぬ答え（HTTP %1）: %2").arg(reply.status).arg(reasonOf(reply))
                                           : QStringLiteral("%1（%2）。").arg(unreachable(reply), reply.error);
        }
        if (--tableWaiting_ == 0 && table_.state == BoardTable::State::Loading)
            table_.state = BoardTable::State::Shown;
    };
    const QString runs = QStringLiteral("/api/courses/%1/runs").arg(course);
    auto get = [this](const QUrl& url, std::function<void(const BoardReply&)> then) {
        BoardRequest r;
        r.url = url;
        r.largestAnswer = LargestJson;
        request(r, std::move(then));
    };
    get(endpoint(QStringLiteral("/api/courses/") + course), [this, answered](const BoardReply& reply) {
        answered(reply, [&] { table_.players = objectOf(reply.body).value(QLatin1String("players")).toInt(0); });
    });
    get(endpoint(runs, QStringLiteral("limit=%1").arg(TopCount)), [this, answered](const BoardReply& reply) {
        // Lines entryOf rejects are skipped, and at most TopCount lines are kept even if the board
        // sends more.
        answered(reply, [&] {
            for (const QJsonValue& v : arrayOf(reply.body))
                if (const std::optional<BoardEntry> e = entryOf(v); e && int(table_.top.size()) < TopCount)
                    table_.top.push_back(*e);
        });
    });
    if (!name.isEmpty())
        get(endpoint(runs, QStringLiteral("player=") + QString::fromLatin1(QUrl::toPercentEncoding(name))),
            [this, answered](const BoardReply& reply) {
                answered(reply, [&] {
                    const QJsonArray own = arrayOf(reply.body);
                    // Only the first of the player's lines counts, and it is none when empty or
                    // rejected.
                    table_.own = own.isEmpty() ? std::nullopt : entryOf(own.first());
                });
            });
}

// ---- runs on the board ----------------------------------------------------------------------

void BoardClient::fetchRun(const QString& run, Fetched done)
{
    // done is called at once, before any request, when the name or settings rule out a fetch.
    const QString name = run.toLower();
    if (!isHex64(name) || !network_ || !address()) {
        done(std::nullopt, QStringLiteral("ランキングの記録を取りに行けません。"));
        return;
    }
    BoardRequest r;
    r.url = endpoint(QStringLiteral("/api/runs/") + name);
    // The answer is a best-run file, so it may weigh as much as such a file, not just the JSON
    // limit.
    r.largestAnswer = bestrunfile::MaxFileBytes;
    request(r, [this, done = std::move(done)](const BoardReply& reply) {
        if (reply.status == 200) {
            boardAnswered();
            done(reply.body, QString());
        } else if (reply.answered()) {
            done(std::nullopt, reasonOf(reply));
        } else {
            done(std::nullopt, QStringLiteral("%1（%2）。").arg(unreachable(reply), reply.error));
        }
    });
}
