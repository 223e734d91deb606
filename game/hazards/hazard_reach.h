#pragma once
// What the hazard routines can leave on the course and what their state can
// hold. A best run keeps the hazards as the run found them (their state and the
// course as shown at the press); these are the bounds such a record is held to:
// the reader refuses a state no tick can reach, and the verifier refuses a
// shown course the stage's routines could not have painted.
#include "colour.h"
#include "hazards.h"

#include <QRect>
#include <cstdint>
#include <span>

namespace hazardreach {

// The colours a routine paints with: the course's path colour, or one of the
// fixed colours it draws its obstacles in.
enum Paint : std::uint8_t {
    PaintPath = 1,
    PaintBlack = 2,
    PaintBlue = 4,
    PaintRed = 8,
    PaintYellow = 16,
    PaintWhite = 32,
};

struct PaintArea {
    QRect box;           // both corners included
    std::uint8_t paints; // Paint bits
};

// Where over the course area the routine can paint, and in which colours.
// Putting the picture back (a restore or an erase) paints nothing: it shows
// the course itself.
std::span<const PaintArea> paintAreas(HazardRoutine routine);

// The Paint bits the routine can paint at (x, y): 0 where it never paints.
std::uint8_t paintsAt(HazardRoutine routine, int x, int y);

// Whether colour c is one of the paints (with the course's path colour).
bool isPaint(std::uint8_t paints, Colour c, Colour path);

// The first field of the state that no tick of any routine can leave it
// holding (a counter past its cycle, a position off its course, a heading that
// is no whole degree, a shell that could never have flown there...), or
// nullptr for a state the game can be in. Every routine's arithmetic stays
// within its types on any state this accepts.
const char* unreachableField(const HazardState& state);

} // namespace hazardreach
