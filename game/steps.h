#pragma once
// The game's prompts in order, with what each is followed by: a sequence such
// as a clear's (its message, the clear dialog, the new best time, the story,
// the keyword, and between them the best time and the progress stored) is a
// queue of steps. The front end shows the prompt at the head; its answer runs
// what follows, up to the next prompt. No step ever waits inside a call.
//
// Steps added while a step runs (its action, or the handler of an answer) come
// before the steps already queued after it, in the order added, as the calls of
// a function would; steps added otherwise go to the end.
#include "prompt.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class Steps {
public:
    using Action = std::function<void()>;
    using Handler = std::function<void(const Answer&)>;

    // A prompt for the player; onAnswer runs when it has been answered.
    void show(Prompt prompt, Handler onAnswer = {});
    // Something to do once the prompts before it have been answered (at once
    // when none waits).
    void then(Action action);

    // While held, prompts shown are set aside instead (with what answers them),
    // until taken back with takeHeld(), to be shown later in their place.
    void hold() { holding_ = true; }
    struct Held {
        Prompt prompt;
        Handler onAnswer;
    };
    std::vector<Held> takeHeld();
    // Shows what was set aside, in order.
    void show(std::vector<Held> held);

    // The prompt waiting for its answer; null when none does.
    const Prompt* current() const;
    // The answer to the current prompt: its handler runs, then every step up to
    // the next prompt. An answer to a prompt no longer shown is ignored.
    void answer(int serial, const Answer& answer);
    bool empty() const { return queue_.empty(); }

private:
    struct Step {
        std::optional<Prompt> prompt;
        Handler onAnswer;
        Action action;
    };
    void add(Step step);
    void runActions();
    template <class F> void running(F&& f);

    std::deque<Step> queue_;
    bool holding_ = false;
    std::vector<Held> held_;
    // While a step runs: where the steps it adds go.
    std::optional<std::size_t> insertAt_;
    int serial_ = 0;
};
