/*
 * Holds the game's own data for each built-in stage and finds it from a stage name or from a
 * course-table row. gameStages builds its table once, on the first call, and hands out references
 * into it. Lookups go from a name through builtinCourseNamed to the course row, then match on
 * series and menu index. A name that matches no built-in course gets null, and clearDialogLine
 * gives it a fixed line instead.
 */
#include "stage_table.h"

const std::vector<GameStage>& gameStages()
{
    // A function-local static is built on the first call and initialised only once, even when
    // threads race; its rows keep their addresses for the rest of the program, which the pointers
    // returned below rely on. A story entry marked true is shown with the information icon.
    static const std::vector<GameStage> table = {
        {Series::Old, 0, HazardRoutine::None, "ふう、こんなところでは失敗してられないな",
         {{"旧ステージ２へ進めるようになりました"}},
         "キーワードは [ VB ] です", "キーワードは [ VC++ ] です"},
        {Series::Old, 1, HazardRoutine::None, "なかなか厳しかったぜ",
         {{"旧ステージ３へ進めるようになりました"}},
         "キーワードは [ ACTIVEX ] です", "キーワードは [ DIRECTX ] です"},
        {Series::Old, 2, HazardRoutine::None, "今までより強いやつ（？）が俺を待ってるぜ",
         {{"旧ステージ４へ進めるようになりました"}, {"旧ステージとはいえここは気が抜けないぞ"}},
         "キーワードは [ WIN32SDK ] です", "キーワードは [ GAMESDK ] です"},
        {Series::Old, 3, HazardRoutine::SlidingBlocks, "前回の大会とはいえ難しい面だな",
         {{"主催者：まさか旧時代とはいえ４つのステージをすべてクリアしてしまうとは・・・"},
          {"作者：暇な人もいるもんですね"},
          {"主催者：こうなったら「当時の」最新技術を駆使して（？）つくった・・・"},
          {"主催者：自動追尾システム塔載・・・"},
          {"作者：旧最終ステージに挑戦していただきましょう"},
          {"旧最終ステージがプレイできるようになりました", true}},
         "キーワードは [ 32API ] です", "キーワードは [ MMAPI ] です"},
        {Series::Old, 4, HazardRoutine::TrackerDisc, "よし、これで第２回も賞金いただき！",
         {{"主催者：ここまでやってくれるとはな"},
          {"作者：よくクリアできましたね"},
          {"主催者：まったくだよ・・・"},
          {"主催者：この調子なら第2回も賞金は君のものとなるだろう"}},
         "キーワードは [ MSDN ] です", "キーワードは [ MSN ] です"},
        {Series::New, 0, HazardRoutine::None, "まだまだ簡単だな",
         {{"ステージ２へ進めるようになりました"}},
         "キーワードは [ DATABASE ] です", "キーワードは [ GRID ] です"},
        {Series::New, 1, HazardRoutine::None, "ここからは気を入れていくかな",
         {{"ステージ３へ進めるようになりました"}, {"主催者：ここからは今までと一味違うぞ"}},
         "キーワードは [ VBX ] です", "キーワードは [ OCX ] です"},
        {Series::New, 2, HazardRoutine::Shutter, "後半戦に突入だぁ",
         {{"ステージ４へ進めるようになりました"}, {"主催者：さすが前回優勝者ですな"},
          {"作者：挑戦者も８割がた脱落しましたよ"}},
         "キーワードは [ PRIVATE ] です", "キーワードは [ PUBLIC ] です"},
        {Series::New, 3, HazardRoutine::PistonWave, "残すは後一つ",
         {{"ステージ５へ進めるようになりました"}, {"主催者：こ、ここまで来るとは"},
          {"作者：もう挑戦者も数えるほどしかいないな"}, {"主催者：しょうがない、あれを出すか、"}},
         "キーワードは [ SUB ] です", "キーワードは [ FUNCTION ] です"},
        {Series::New, 4, HazardRoutine::CombAndRoamers, "やっとすべてクリアできた・・かな？",
         {{"ステージ５までをクリアしました"},
          {"主催者：・・・・・・"},
          {"主催者：ス、ステージ５までクリアしおった"},
          {"作者：もうそろそろあの出番のようだな"},
          {"主催者：そのようだな、よし最後まで残った君のために"},
          {"作者：この最新技術の粋を集めた最強のステージに挑戦してもらおう"},
          {"主催者：最終兵器「プラズマエネルギー粒子放射拡散波動砲」搭載ステージだぁ"},
          {"最終ステージ登場！", true}},
         "キーワードは [ DLL ] です", "キーワードは [ LIB ] です"},
        {Series::New, 5, HazardRoutine::Cannon, "今度こそこれは俺のもんだ",
         {{"すべてのステージをクリアしました"},
          {"主催者：・・・・こ、これは"},
          {"主催者：ファイナルステージまでもクリアしおった"},
          {"作者：もうすごいとしか言えないな"},
          {"主催者：そのようだな、最後まで残った君に"},
          {"作者：賞金を与えましょう"},
          {"「Ｑ」は賞金３００万円を手にし、しばらく遊んだとさ", true},
          {"作者にキーワードと最高記録を教えてね。"}},
         "キーワードは [ VEXIL ] です", "キーワードは [ ZORVAK ] です"},
    };
    return table;
}

const BuiltinCourse& GameStage::course() const
{
    // Assumes the course table has an entry for this row's series and index, since the returned
    // pointer is dereferenced unchecked.
    return *builtinCourse(series, menuIndex);
}

const GameStage* gameStageOf(const BuiltinCourse& course)
{
    // Linear search where the first match wins; null when this table extends no such course.
    for (const GameStage& s : gameStages())
        if (s.series == course.series && s.menuIndex == course.menuIndex)
            return &s;
    return nullptr;
}

const GameStage* gameStage(const QString& stageName)
{
    const BuiltinCourse* course = builtinCourseNamed(stageName);
    // Null for a name that is not a built-in course.
    return course ? gameStageOf(*course) : nullptr;
}

QString clearDialogLine(const QString& stageName)
{
    // clearLine is UTF-8, so it is decoded with fromUtf8; any name without a row, such as a custom
    // course's, gets the fixed line below.
    if (const GameStage* stage = gameStage(stageName))
        return QString::fromUtf8(stage->clearLine);
    return QStringLiteral("よくやりましたね。今度からはベストタイムに挑戦！");
}
