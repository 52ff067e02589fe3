// A blocking hand-off of a call from a worker thread to the owner's thread
// (the UI thread in the window) that the owner can always break.
//
// The worker calls Run(call): the call is queued through the owner's post
// function and the worker waits until it has run. Close() ends every present
// and later wait at once; a queued call that has not begun by then never runs,
// so nothing it refers to is touched afterwards. A call that has begun is
// always waited for: it may be using the worker's data.
//
// The post function queues a call on the owner's thread and returns at once,
// for example
//     [context](std::function<void()> call) {
//         QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
//     }
// It must not run the call itself before returning.
#pragma once

#include <functional>
#include <memory>

namespace jrv {

using PostFunction = std::function<void(std::function<void()>)>;

class CHandOff {
public:
    explicit CHandOff(PostFunction post);
    ~CHandOff();
    CHandOff(const CHandOff&) = delete;
    CHandOff& operator=(const CHandOff&) = delete;

    // Worker thread: true when the call ran to its end, false when Close()
    // came first (the call then never runs). One Run at a time.
    bool Run(std::function<void()> call);

    // Any thread. Lasting: a closed hand-off runs nothing more.
    void Close();

    // True while a call handed off by Run is running on the calling thread:
    // such a caller must not wait for the worker, which is waiting for it.
    bool InCallOnThisThread() const;

private:
    struct State;
    PostFunction post_;
    std::shared_ptr<State> state_;
};

}  // namespace jrv
