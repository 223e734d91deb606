#include "course.h"
#include "form1.h"
#include "numbertext.h"
#include "picture.h"

void Form1::mnuSStage_Click(int index)
{
    if (index < 0 || index > 4 || !mnuSStage[index].enabled || !mnuSStage[index].visible)
        return;
    const QImage picture(builtinCoursePath(builtinResource(Series::Old, index)));
    stageName = builtinStageName(Series::Old, index);
    loadCourse(picture);
}

void Form1::mnuNStage_Click(int index)
{
    if (index < 0 || index > 5 || !mnuNStage[index].enabled || !mnuNStage[index].visible)
        return;
    const QImage picture(builtinCoursePath(builtinResource(Series::New, index)));
    stageName = builtinStageName(Series::New, index);
    loadCourse(picture);
}

void Form1::mnuFileOpen_Click()
{
    const QString previousName = stageName;
    host_.showChooser(stageName, mnuFileOpen.tag);
    if (mnuFileOpen.tag == QLatin1String("NC"))
        return;

    // The chooser has put the chosen path into the stage name. A file that is
    // not a readable picture leaves everything as it was, and its path is never
    // used as a best-time key.
    const QString path = stageName;
    QString why;
    const QImage picture = readCoursePicture(path, &why);
    if (picture.isNull()) {
        stageName = previousName;
        host_.messageBox(QStringLiteral("コースの画像を開けませんでした。\n%1\n%2").arg(path, why));
        return;
    }
    loadCourse(picture);
}

void Form1::loadCourse(const QImage& picture)
{
    surface.setPicture(picture);
    host_.centreWindow();

    const CourseLegend legend = readCourseHeader([this](int x, int y) { return surface.colourAt(x, y); });
    pathColor = legend.pathColor;
    goalColor = legend.goalColor;
    startColor = legend.startColor;
    timeLimit = static_cast<float>(legend.timeLimit);

    Label3[1].text = numberText(timeLimit) + QStringLiteral("秒");
    caption = AppTitle + QLatin1Char(' ') + stageName;
    ReadHigh();
    takeOverStoredProgress();
    loadBestRun();
}

void Form1::ReadHigh()
{
    // A stored value of zero or below cannot be a real time: it reads as no
    // best time, so it cannot stand as an unbeatable record.
    const int limitHundredths = static_cast<int>(timeLimit * 100);
    int stored = profile_.readInt(BestTimeSection, stageName, limitHundredths, iniPath);
    if (stored <= 0)
        stored = limitHundredths;
    bestTime = static_cast<float>(stored) / 100.0f;

    surface.setBackground(host_.buttonFace());
    showBestTime();
    Timer1.enabled = false;
    Label1.text.clear();
    Label1.visible = true;
    Label2[1].visible = false;
    Label2[0].visible = false;
    Label3[2].visible = true;
    Image2.visible = false;
    running = False16;
}
