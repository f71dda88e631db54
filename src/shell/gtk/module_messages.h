// What the client's module in WebKit's web processes (web_process/top_level_guard.cpp) and the web view
// tell each other, declared once with its encoding, which both sides use.
//
// WebKitGTK asks the web view about every navigation, a frame's as well as the window's, without saying
// whose (attribution.h). The module runs in each web process and reports what it sees there from a
// script world of its own, where page script can neither reach nor imitate it: the navigations documents
// announce (trusted navigate events, which fire in the navigating document just before the engine asks)
// and the links the user clicks in the window's document. These messages and the engine's questions
// travel in order on the one connection between a web process and the view. As the last line, the module
// sees each request just before it leaves the process, and a request of the window's top-level document
// that the navigation rule does not show is rewritten to `stopped_prefix` + its address: nothing is sent,
// and the window's load fails with that address, which the view decides then.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvid::shell::gtk::module {

// The module is in place in this web process. Until a web process of the view says so, the view takes
// every navigation for the window's.
struct Ready {
    static constexpr const char* name = "korvid.module.ready";
};
// A document announces a navigation it starts: the window's document or a frame's, and the address.
struct Announced {
    static constexpr const char* name = "korvid.module.announced";
    std::uint64_t sequence = 0;
    bool by_window = false;
    std::string address;
};
// The page took the announced navigation back before the engine asked about it.
struct Withdrawn {
    static constexpr const char* name = "korvid.module.withdrawn";
    std::uint64_t sequence = 0;
};
// The announced navigation was replaced by a later one before the engine asked about it.
struct Abandoned {
    static constexpr const char* name = "korvid.module.abandoned";
    std::uint64_t sequence = 0;
};
// The user clicked (or keyed) in the window's document: the address of the link it was on, as the engine
// resolved it, or empty when it was on none.
struct ClickedInWindow {
    static constexpr const char* name = "korvid.module.clicked-in-window";
    std::string address;
};

using Message = std::variant<Ready, Announced, Withdrawn, Abandoned, ClickedInWindow>;

// A message's name and parameters (a floating GVariant, or null), for a WebKitUserMessage.
struct Encoded {
    const char* name;
    GVariant* parameters;
};

[[nodiscard]] inline Encoded encode(const Message& message) {
    struct Visitor {
        Encoded operator()(const Ready&) const { return {Ready::name, nullptr}; }
        Encoded operator()(const Announced& m) const {
            return {Announced::name,
                    g_variant_new("(tbs)", static_cast<guint64>(m.sequence), m.by_window, m.address.c_str())};
        }
        Encoded operator()(const Withdrawn& m) const {
            return {Withdrawn::name, g_variant_new("(t)", static_cast<guint64>(m.sequence))};
        }
        Encoded operator()(const Abandoned& m) const {
            return {Abandoned::name, g_variant_new("(t)", static_cast<guint64>(m.sequence))};
        }
        Encoded operator()(const ClickedInWindow& m) const {
            return {ClickedInWindow::name, g_variant_new("(s)", m.address.c_str())};
        }
    };
    return std::visit(Visitor{}, message);
}

// The message a name and its parameters carry; nothing for an unknown name or parameters of the wrong
// type.
[[nodiscard]] inline std::optional<Message> decode(std::string_view name, GVariant* parameters) {
    const auto typed = [&](const char* type) {
        return parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type));
    };
    if (name == Ready::name) {
        return Ready{};
    }
    if (name == Announced::name && typed("(tbs)")) {
        guint64 sequence = 0;
        gboolean by_window = FALSE;
        const char* address = nullptr;
        g_variant_get(parameters, "(tb&s)", &sequence, &by_window, &address);
        return Announced{sequence, by_window != FALSE, address};
    }
    if ((name == Withdrawn::name || name == Abandoned::name) && typed("(t)")) {
        guint64 sequence = 0;
        g_variant_get(parameters, "(t)", &sequence);
        if (name == Withdrawn::name) {
            return Withdrawn{sequence};
        }
        return Abandoned{sequence};
    }
    if (name == ClickedInWindow::name && typed("(s)")) {
        const char* address = nullptr;
        g_variant_get(parameters, "(&s)", &address);
        return ClickedInWindow{address};
    }
    return std::nullopt;
}

// Not a scheme WebKit can load: a request rewritten to it fails before anything is sent.
inline constexpr std::string_view stopped_prefix = "korvid-stopped:";

// The module's folder, relative to the folder holding the client: installed, then in the build tree.
inline constexpr std::string_view module_folders[] = {"../lib/korvid/web-process", "web-process"};

} // namespace korvid::shell::gtk::module
