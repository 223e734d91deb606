#pragma once
// Playing a built-in stage's hazards without a player, as the course check
// does: each tick runs the stage's hazard routine without the parts that follow
// the pointer or move at random (stage 5's roaming squares, the tracker disc,
// the cannon's shells), so the drawing depends on the tick alone.
class Form1;

namespace hazardPlay {

// Whether the stage of this resource number has hazards.
bool hasHazards(int resource);
// One Timer2 tick of those hazards on `form`; nothing on a stage without any.
void fixedTick(Form1& form, int resource);

} // namespace hazardPlay
