/*
 * Runs a queue of prompts and actions. add appends a step and then runs actions from the head
 * until a prompt is at the head. answer removes that prompt, runs its handler and resumes the
 * queue. While an action or handler runs, insertAt_ puts new steps in front of the steps already
 * queued, and it advances so they keep their order.
 */
#include "steps.h"

#include <utility>

void Steps::show(Prompt prompt, Handler onAnswer)
{
    if (holding_) {
        held_.push_back({std::move(prompt), std::move(onAnswer)});
        return;
    }
    // Serials are given only when a prompt is queued, so a held prompt gets a fresh serial when
    // shown again, and a stale answer cannot match it.
    prompt.serial = ++serial_;
    add({std::move(prompt), std::move(onAnswer), {}});
}

void Steps::then(Action action)
{
    add({std::nullopt, {}, std::move(action)});
}

const Prompt* Steps::current() const
{
    return !queue_.empty() && queue_.front().prompt ? &*queue_.front().prompt : nullptr;
}

void Steps::add(Step step)
{
    if (insertAt_) {
        queue_.insert(queue_.begin() + qsizetype(*insertAt_), std::move(step));
        ++*insertAt_;
        return;
    }
    queue_.push_back(std::move(step));
    runActions();
}

template <class F> void Steps::running(F&& f)
{
    insertAt_ = 0;
    f();
    insertAt_.reset();
}

void Steps::runActions()
{
    // The loop stops while a step runs, so steps added inside it wait for the outer loop.
    while (!insertAt_ && !queue_.empty() && !queue_.front().prompt) {
        Action action = std::move(queue_.front().action);
        queue_.pop_front();
        if (action)
            running(action);
    }
}

void Steps::answer(int serial, const Answer& answer)
{
    const Prompt* shown = current();
    if (!shown || shown->serial != serial)
        return;
    Handler onAnswer = std::move(queue_.front().onAnswer);
    queue_.pop_front();
    if (onAnswer)
        running([&] { onAnswer(answer); });
    runActions();
}

std::vector<Steps::Held> Steps::takeHeld()
{
    holding_ = false;
    return std::exchange(held_, {});
}

void Steps::show(std::vector<Held> held)
{
    for (Held& h : held)
        show(std::move(h.prompt), std::move(h.onAnswer));
}
