#pragma once
// The window's zoom: the course area and the side panel drawn at 1, 2 or 3
// times their size. The player's choice is kept in the settings file
// (Setting::Zoom); the zoom in effect is the choice, or the largest zoom
// whose window still fits the screen when the choice does not. The run is
// judged on course pixels whatever the zoom.
class Settings;

class ViewZoom {
public:
    static constexpr int Largest = 3;

    explicit ViewZoom(Settings& settings) : settings_(settings) {}

    // The stored choice; 1 when none is stored or the stored one is no zoom.
    void restore();
    // The player chose this zoom (1 to Largest): it is stored and, if it fits, used.
    void choose(int zoom);
    // The largest zoom whose window fits the screen now (1 or more).
    void setLargestFitting(int zoom);

    int chosen() const { return chosen_; }
    int inEffect() const { return chosen_ < largestFitting_ ? chosen_ : largestFitting_; }

private:
    Settings& settings_;
    int chosen_ = 1;
    int largestFitting_ = Largest;
};
