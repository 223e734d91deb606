#pragma once
// Tessura's state and rules without any widget: the 480 x 360 course area, the
// picked colour, the three legend colours, the time limit, opening a picture and
// saving the course. The window only shows this and forwards the user's
// actions to it.
#include "colour.h"
#include "course.h"
#include "surface.h"

#include <QImage>
#include <QString>
#include <array>
#include <optional>

class TessuraModel {
public:
    static constexpr Colour AreaBackground = Grey; // (192, 192, 192)
    static constexpr int MinLimitStep = 1;
    static constexpr int MaxLimitStep = 27;

    struct Result {
        enum Kind { Done, Nothing, Failed };
        Kind kind = Done;
        QString message; // for Failed: what went wrong, for the user
        bool ok() const { return kind != Failed; }
    };

    TessuraModel();

    // The course area as shown: the picture, grey where it does not reach, and the
    // header pixels painted by the last save.
    const Surface& area() const { return area_; }
    const QImage& image() const { return area_.image(); }
    Colour colourAt(int x, int y) const { return area_.colourAt(x, y); } // NoColour outside the area

    const QString& coursePath() const { return coursePath_; }
    Colour picked() const { return picked_; }
    Colour legend(int i) const { return legend_.at(i); }
    // Whether legend colour i has been assigned since start-up.
    bool assigned(int i) const { return assigned_.at(i); }
    int limitStep() const { return limitStep_; }

    // Load the picture at path into the course area. On failure nothing changes.
    // The header is not taken: colours and limit keep their values, so one
    // legend can be given to several pictures in turn.
    Result open(const QString& path);
    // The legend the open picture's header carries, when it is a real one
    // (three different colours, each used in the picture, a limit of 5 to 135
    // seconds): as opened, or as last saved.
    const std::optional<CourseLegend>& pictureLegend() const { return pictureLegend_; }
    // The three colours and the limit become those of pictureLegend(); false,
    // and nothing changes, when the picture has no real legend.
    bool takePictureLegend();
    // The legend a save writes, as the game will read it back: equal colours
    // make the digits read differently, and then the limit differs from the
    // one chosen.
    CourseLegend savedLegend() const;
    // Whether a save would replace a legend the picture was opened with and
    // that the maker has neither taken into the panel nor saved over since:
    // the picture has a real legend and the panel would write another.
    bool saveReplacesForeignLegend() const;
    // The picked colour becomes the colour of the area at (x, y); returns it.
    Colour pick(int x, int y);
    // Legend colour i (0 start, 1 goal, 2 path) becomes the picked colour.
    void assign(int i);
    void setLimitStep(int step);
    // "30秒" for limitStep 6.
    QString limitText() const;
    static QString limitText(int step);

    // Paint the header and write the whole area as a 24-bit BMP over
    // coursePath. Nothing when no file is open. The file is replaced atomically,
    // and on failure the file, the area and coursePath stay as they were.
    Result save();

private:
    void sweepStrayCopies() const;
    Surface area_{CourseWidth, CourseHeight, AreaBackground};
    QString coursePath_;
    Colour picked_ = Black;
    std::array<Colour, 3> legend_{Black, Black, Black};
    std::array<bool, 3> assigned_{false, false, false};
    int limitStep_ = 6;
    std::optional<CourseLegend> pictureLegend_;
    bool legendTaken_ = false; // pictureLegend_ taken into the panel, or written by a save
};
