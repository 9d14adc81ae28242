/*
 * Passes calls from other threads to the pump through a linked list of caller-owned nodes. post
 * appends a call, serve takes the whole list and runs it, and wait or the destructor either
 * withdraws a call still queued or waits out one already taken. queued_ and running_ tell these
 * cases apart, and one mutex guards them together with the links.
 */
#include "ui/UiPumpCalls.h"

namespace ui {

UiPumpCall::~UiPumpCall() {
    if (owner_ == nullptr) return;
    std::unique_lock<std::mutex> lock(owner_->mutex_);
    if (queued_) owner_->unlinkLocked(*this);
    owner_->served_.wait(lock, [this] { return !running_; });
}

void UiPumpCalls::post(UiPumpCall& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    call.owner_ = this;
    call.queued_ = true;
    call.next_ = nullptr;
    if (last_ != nullptr) {
        last_->next_ = &call;
    } else {
        first_ = &call;
    }
    last_ = &call;
}

bool UiPumpCalls::wait(UiPumpCall& call, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (served_.wait_for(lock, limit, [&call] { return call.done(); })) return true;
    // The lock is held again once the wait has ended, so the pump cannot take the call between
    // this test and the unlinking.
    if (call.queued_) {
        unlinkLocked(call);
        return false;
    }
    // Taken by the pump just now: it ends soon.
    served_.wait(lock, [&call] { return call.done(); });
    return true;
}

bool UiPumpCalls::run(std::function<void()> body, std::chrono::milliseconds limit) {
    // A call that asks for another would otherwise wait for itself.
    if (serving_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        body();
        return true;
    }
    UiPumpCall call(std::move(body));
    post(call);
    return wait(call, limit);
}

void UiPumpCalls::serve() {
    UiPumpCall* call = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Detaching the list leaves calls posted from now on for the next serve, and lets the
        // bodies run without the lock.
        call = first_;
        first_ = nullptr;
        last_ = nullptr;
        for (UiPumpCall* c = call; c != nullptr; c = c->next_) {
            c->queued_ = false;
            // Set for the whole batch at once, so the destructor of a call further down the chain
            // waits until its turn is over.
            c->running_ = true;
        }
    }
    serving_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    while (call != nullptr) {
        // Read before the call is marked done: its owner may then destroy it.
        UiPumpCall* next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            next = call->next_;
        }
        call->body_();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            call->running_ = false;
            call->done_.store(true, std::memory_order_release);
        }
        served_.notify_all();
        call = next;
    }
    serving_.store(std::thread::id{}, std::memory_order_relaxed);
}

void UiPumpCalls::unlinkLocked(UiPumpCall& call) {
    UiPumpCall* previous = nullptr;
    for (UiPumpCall* c = first_; c != nullptr; previous = c, c = c->next_) {
        if (c != &call) continue;
        if (previous != nullptr) {
            previous->next_ = c->next_;
        } else {
            first_ = c->next_;
        }
        if (last_ == c) last_ = previous;
        break;
    }
    call.queued_ = false;
    call.next_ = nullptr;
}

}  // namespace ui
