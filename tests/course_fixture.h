#pragma once
// Course pictures made in code for the model tests: a wall field with a start
// box on the left, a straight path and a goal box on the right.
#include "course.h"
#include "fakes.h"

#include <QImage>

struct TestCourse {
    Colour start = rgb(0, 0, 255);
    Colour goal = rgb(255, 255, 0);
    Colour path = rgb(200, 30, 30);
    Colour wall = rgb(90, 60, 30); // not a palette colour
    int limitStep = 6;             // 30 s
    // Areas (inclusive): start x 10..59, path x 60..399, goal x 400..469, rows 160..200.
    static constexpr int Top = 160, Bottom = 200;
    static constexpr float StartX = 30, PathX = 200, GoalX = 430, WallX = 200, WallY = 100, MidY = 180;

    QImage image(int width = 480, int height = 360) const
    {
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(toQRgb(wall));
        auto box = [&](int x1, int x2, Colour c) {
            for (int y = Top; y <= Bottom && y < height; ++y)
                for (int x = x1; x <= x2 && x < width; ++x)
                    img.setPixel(x, y, toQRgb(c));
        };
        box(10, 59, start);
        box(60, 399, path);
        box(400, 469, goal);
        writeCourseHeader(
            [&](int x, int y, Colour c) {
                if (x < width && y < height)
                    img.setPixel(x, y, toQRgb(c));
            },
            start, goal, path, limitStep);
        return img;
    }
};

// Counts the numbers drawn from a random source (4 per burst circle).
class CountingRandom final : public Random {
public:
    LcgRandom inner;
    long draws = 0;
    double next() override { ++draws; return inner.next(); }
    void seed(std::uint32_t s) override { inner.seed(s); }
};

// A started Form1 with a counting random source.
struct PlayFixture {
    QTemporaryDir dir;
    FakeHost host;
    Profile profile;
    FakeClock clock;
    CountingRandom random;
    FakeSound sound;
    std::unique_ptr<Form1> form;

    explicit PlayFixture(bool start = true)
    {
        form = std::make_unique<Form1>(host, profile, clock, random, sound, dir.path());
        if (start)
            form->load();
        sound.played.clear();
        sound.beeps = 0;
        host.messages.clear();
        host.presents = 0;
    }
    QString ini() const { return dir.filePath(QStringLiteral("Vexil.ini")); }

    void loadCourse(const TestCourse& c, const QString& name = QStringLiteral("テストコース"))
    {
        form->stageName = name;
        form->loadCourse(c.image());
    }
    // Press on the start area and play the countdown through to "Go!".
    void armAndGo(MouseButton button = MouseButton::Left)
    {
        form->mouseMove(TestCourse::StartX, TestCourse::MidY);
        form->mouseDown(button, TestCourse::StartX, TestCourse::MidY);
        clock.advance(3.01);
        form->pollCountdown();
    }
};
