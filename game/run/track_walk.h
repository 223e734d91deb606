#pragma once
// The pointer's track between two positions, walked pixel by pixel.
//
// Positions are in pixels of the client area; pixel (i, j) is the square of the
// positions that round to it, [i - 0.5, i + 0.5) x [j - 0.5, j + 0.5), which is
// the pixel a single colour reading at that position reads. The walk visits, in
// order from the first end to the second, every pixel whose square the straight
// segment between them meets. Where the segment passes exactly through a corner
// shared by four pixels it touches the two pixels beside the corner as well as
// the one across it: both are visited, the one across the vertical grid line
// first, and the first of the pair reports beside() so a caller can weigh the
// two together.
//
// The walk is exact: positions are taken to 1/256 of a pixel and every
// decision is made in integers, so a corner is a corner and nothing is skipped.
#include <cstdint>
#include <cstdlib>

class TrackWalk {
public:
    TrackWalk(double x0, double y0, double x1, double y1)
    {
        const std::int64_t u0 = fixed(x0), v0 = fixed(y0), u1 = fixed(x1), v1 = fixed(y1);
        x_ = cell(u0);
        y_ = cell(v0);
        endX_ = cell(u1);
        endY_ = cell(v1);
        stepX_ = u1 > u0 ? 1 : -1;
        stepY_ = v1 > v0 ? 1 : -1;
        du_ = u1 > u0 ? u1 - u0 : u0 - u1;
        dv_ = v1 > v0 ? v1 - v0 : v0 - v1;
        // How far (in fixed units) the segment still has to go to meet the next
        // vertical and the next horizontal grid line.
        toX_ = stepX_ > 0 ? (x_ + 1) * Unit - u0 : u0 - x_ * Unit;
        toY_ = stepY_ > 0 ? (y_ + 1) * Unit - v0 : v0 - y_ * Unit;
        left_ = std::llabs(endX_ - x_) + std::llabs(endY_ - y_);
    }

    // The pixel the walk stands on; the first is the pixel of the first end.
    int x() const { return int(x_); }
    int y() const { return int(y_); }
    // True on the pixel of the second end, where the walk stops.
    bool atEnd() const { return left_ == 0; }
    // This pixel lies beside a corner the segment passes exactly through, and
    // the next pixel is the other one beside it: both are touched at once.
    bool beside() const { return pairPending_; }

    // Steps to the next pixel; false (standing still) once at the end.
    bool next()
    {
        if (left_ == 0)
            return false;
        if (pairPending_) {
            // From the first pixel beside the corner to the second: back across
            // the vertical line, over the horizontal one.
            x_ -= stepX_;
            y_ += stepY_;
            pairPending_ = false;
            afterPair_ = true;
            return true;
        }
        if (afterPair_) {
            // From the second pixel beside the corner to the one across it.
            x_ += stepX_;
            afterPair_ = false;
            --left_;
            return true;
        }
        // Which grid line comes first: compare toX / du with toY / dv.
        const std::int64_t tx = du_ == 0 ? -1 : toX_ * dv_;
        const std::int64_t ty = dv_ == 0 ? -1 : toY_ * du_;
        if (dv_ == 0 || (du_ != 0 && tx < ty)) {
            x_ += stepX_;
            toX_ += Unit;
        } else if (du_ == 0 || ty < tx) {
            y_ += stepY_;
            toY_ += Unit;
        } else {
            // Exactly through a corner: first the pixel across the vertical line.
            x_ += stepX_;
            toX_ += Unit;
            toY_ += Unit;
            --left_;
            pairPending_ = true;
            return true;
        }
        --left_;
        return true;
    }

private:
    static constexpr std::int64_t Unit = 256;
    // Positions beyond any screen are held at a bound far outside the picture,
    // so the arithmetic cannot overflow.
    static constexpr double Bound = 1 << 20;

    static std::int64_t fixed(double v)
    {
        if (!(v > -Bound))
            v = -Bound;
        else if (v > Bound)
            v = Bound;
        // Shifted by half a pixel, a pixel's square starts on a grid line.
        const double scaled = (v + 0.5) * double(Unit);
        const auto whole = static_cast<std::int64_t>(scaled);
        return whole - (double(whole) > scaled ? 1 : 0);
    }
    static std::int64_t cell(std::int64_t u) { return u >= 0 ? u / Unit : -((-u + Unit - 1) / Unit); }

    std::int64_t x_, y_, endX_, endY_;
    std::int64_t stepX_, stepY_, du_, dv_, toX_, toY_;
    std::int64_t left_;
    bool pairPending_ = false;
    bool afterPair_ = false;
};
