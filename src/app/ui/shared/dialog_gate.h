#pragma once

#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace corvane {

// The process-wide gate around system dialogs (a biometric prompt, a file
// dialog, the share sheet, a pairing confirmation): while one runs inside
// it, the application losing the focus does not count as the user leaving.
class BiometricPromptGate {
public:
    // How many dialogs run inside the gate now.
    static int depth();
    // Called when the depth falls from 1 to 0; the application root
    // installs its re-check at start and removes it (empty) at disposal.
    static void setReleaseCallback(std::function<void()> callback);

    // Runs `action` inside the gate and hands back its result or rethrows
    // its failure, after the depth was lowered again either way.
    template <typename T>
    static QCoro::Task<T> run(std::function<QCoro::Task<T>()> action)
    {
        enter();
        std::exception_ptr failure;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await action();
            } catch (...) {
                failure = std::current_exception();
            }
            leave();
            if (failure)
                std::rethrow_exception(failure);
        } else {
            std::optional<T> result;
            try {
                result.emplace(co_await action());
            } catch (...) {
                failure = std::current_exception();
            }
            leave();
            if (failure)
                std::rethrow_exception(failure);
            co_return std::move(*result);
        }
    }

private:
    static void enter();
    static void leave();
};

} // namespace corvane
