#pragma once
// Undo work when a scope is left: always, or only on failure once Keep() was not called.
// A second error raised by the undo while the first one unwinds is dropped, so the
// caller sees the error that stopped the operation.
#include <exception>
#include <utility>

template <class F>
class TRestore
{
public:
    explicit TRestore(F undo) : undo_(std::move(undo)), pending_(std::uncaught_exceptions()) {}
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;
    ~TRestore() noexcept(false)
    {
        if (!armed_)
            return;
        if (std::uncaught_exceptions() > pending_) {
            try {
                undo_();
            } catch (...) {
            }
        } else {
            undo_();
        }
    }
    // The work succeeded: nothing to undo.
    void Keep() { armed_ = false; }

private:
    F undo_;
    int pending_;
    bool armed_ = true;
};
