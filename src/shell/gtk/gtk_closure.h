// C++ callables where GLib takes a C callback and its data: the callable, with whatever it captured
// (references held as g_ptr included), is owned by the connection or the idle source and destroyed with
// it, so nothing is handed across a callback by hand.
#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

namespace korvid::shell::gtk {

template <typename Signature>
struct SignalHandler;

template <typename R, typename... Args>
struct SignalHandler<R(Args...)> {
    template <typename F>
    static gulong connect(gpointer instance, const char* signal, F handler) {
        return g_signal_connect_data(
            instance, signal,
            G_CALLBACK(+[](Args... args, gpointer data) -> R { return (*static_cast<F*>(data))(args...); }),
            new F(std::move(handler)), [](gpointer data, GClosure*) { delete static_cast<F*>(data); },
            GConnectFlags{});
    }
};

// Connects `handler` to `signal` of `instance`; `Signature` is the signal's C signature without its
// instance-data pointer, as void(GtkNativeDialog*, int) for a dialog's "response".
template <typename Signature, typename F>
gulong connect(gpointer instance, const char* signal, F handler) {
    return SignalHandler<Signature>::connect(instance, signal, std::move(handler));
}

// Runs `work` once, the next time the main loop is idle.
inline void when_idle(std::function<void()> work) {
    g_idle_add_once(
        [](gpointer data) {
            const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
            (*owned)();
        },
        new std::function<void()>(std::move(work)));
}

} // namespace korvid::shell::gtk
