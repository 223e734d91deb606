#include "form1.h"

#include <QStringView>
#include <iterator>

// Timer2, every 50 ms: the hazard routine of the loaded stage, if it has one.
// Stage names compare as exact texts, in the table's order; a hazard-free stage,
// a custom course (its name is a file path) or no stage at all draws nothing.
void Form1::animateHazards()
{
    struct Entry {
        QStringView name;
        void (Form1::*routine)();
    };
    static constexpr Entry table[] = {
        {u"旧ステージ4", &Form1::PStage4},
        {u"旧ファイナルステージ", &Form1::PFStage},
        {u"ステージ3", &Form1::PNStage3},
        {u"ステージ4", &Form1::PNStage4},
        {u"ステージ5", &Form1::PNStage5},
        {u"ファイナルステージ", &Form1::PNStage6},
    };
    for (const Entry& entry : table) {
        if (QStringView(stageName) == entry.name) {
            (this->*entry.routine)();
            return;
        }
    }
}
