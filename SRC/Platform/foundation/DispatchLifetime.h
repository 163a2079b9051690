#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// The lifetime of an object that leaves work behind it: blocks submitted to a queue, timers, callbacks handed
// to another layer. The object holds one as a member (declared last, so it ends first); a block made with
// guard() runs only while the object lives, and a Watch tells a block that checks at several points whether it
// still does. Ending is not synchronised with a running block: check and end on the owner's thread (the main
// queue for windows and the application's managers), or keep the object alive across the block instead.
// Not copyable: a copy of the owner gets a lifetime of its own.
class DispatchLifetime {
public:
    // What a deferred block holds instead of the owner's `this` check; copyable and cheap.
    class Watch {
    public:
        Watch() = default;
        // True once the lifetime ended (also for a default Watch, which watches nothing).
        bool expired() const { return token_.expired(); }

    private:
        friend class DispatchLifetime;
        explicit Watch(std::weak_ptr<const int> token) : token_(std::move(token)) {}
        std::weak_ptr<const int> token_;
    };

    DispatchLifetime();
    ~DispatchLifetime();
    DispatchLifetime(const DispatchLifetime&) = delete;
    DispatchLifetime& operator=(const DispatchLifetime&) = delete;

    Watch watch() const { return Watch(token_); }

    // Wraps `block`: the wrapper passes its arguments on while the lifetime lasts and does nothing after it
    // ended (a block that returns a value then returns a value-initialised one).
    template <class F>
    auto guard(F block) const
    {
        return [watch = watch(), block = std::move(block)](auto&&... args) mutable {
            using Result = std::invoke_result_t<F&, decltype(args)...>;
            if (watch.expired()) {
                if constexpr (std::is_void_v<Result>) return;
                else return Result{};
            }
            return block(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const int> token_;
};
