#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace platform {

// Where the host puts every link of the program's own schemes that the
// program was opened with: from its command line, from a second launch
// that forwarded its arguments, or from the desktop. Links that arrive
// before anyone listens wait, and the first subscriber gets them in
// arrival order, so a link given at start-up is not lost while the
// application side is still starting. Afterwards every subscriber gets
// each link as it is pushed. Used on the event loop's thread only.
class LinkReceiver {
public:
    using Listener = std::function<void(const QString &link)>;

    // Ends its subscription when dropped or cancelled.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&) noexcept = default;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }

        void cancel();
        bool isActive() const { return bool(m_listener); }

    private:
        friend class LinkReceiver;
        std::shared_ptr<Listener> m_listener;
    };

    static LinkReceiver &instance();
    // Drops the process's receiver with its waiting links; for tests.
    static void resetInstance();

    LinkReceiver(const LinkReceiver &) = delete;
    LinkReceiver &operator=(const LinkReceiver &) = delete;
    ~LinkReceiver();

    // The host's side.
    void push(const QString &link);

    [[nodiscard]] Subscription subscribe(Listener listener);

private:
    LinkReceiver();
    void drain();

    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
