#pragma once
// What a clear of a built-in stage does to the progress, after the clear's own
// messages: the story of a first clear (every clear of a final stage), the
// keyword, and the next stage of the series opened and its progress code
// stored. A custom course has none of it.
class QString;
class Records;
class Steps;

class Progression {
public:
    Progression(Records& records, Steps& steps);

    // The clear of `stage`, armed with the right button or not (the keyword
    // differs): its messages become steps, the level is stored after them.
    void advance(const QString& stage, bool rightButtonRun);

private:
    Records& records_;
    Steps& steps_;
};
