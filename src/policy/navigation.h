// The navigation rule: the one place that says, for every navigation of the window and of the frames in
// it, whether it is shown, refused and handed to the desktop's default handler, refused, or asked about.
// Pure: a function of what is known about the navigation (its facts) and the service host. Every stage
// of every backend asks it: the navigation hook when a navigation starts, and the engine's own processes
// before a top-level request leaves, when its answer arrives and when it fails.
#pragma once

#include "url/url.h"

#include <string>
#include <string_view>

namespace korvid::policy {

// Whose navigation it is, as far as facts a page cannot forge tell.
enum class Whose {
    window,  // the window's own: started by the window's document, by the client, or the engine says so
    frame,   // a frame's
    unknown, // could be the window's or a frame's; nothing trustworthy says which
};

// What started it.
enum class Kind { link, form, script, reload, history, redirect, client, other };

// When it is decided. Every stage after `start` is asked only about the window's own top-level loads
// (the engine says so); `whose` then says how the navigation was attributed when it started.
enum class Stage {
    start,    // before anything of it happens
    request,  // its request is about to leave
    response, // its answer has arrived
    failure,  // the engine refused or failed it before it was asked
};

enum class Verdict {
    show,     // let it go on
    hand_off, // refuse it and give the address to the desktop's default handler
    refuse,   // refuse it; nothing else happens
    ask,      // refuse it and ask the user whether the desktop should open it
};

struct Facts {
    const url::Url& url;
    Whose whose = Whose::unknown;
    Kind kind = Kind::other;
    bool user_action = false; // the engine reports a click or key of the user behind it
    Stage stage = Stage::start;
};

// Which program of the desktop opens an address the window hands off.
enum class Handler { none, browser, mail, phone, messages };

// The desktop's handler for `url`'s scheme: "http" and "https" go to the browser, "mailto" to mail, "tel"
// to the phone, "sms" to messages (compared whole; the URL parser has lower-cased the scheme).
[[nodiscard]] Handler handler_for(std::string_view scheme) noexcept;
// Whether the desktop opens `url` (its scheme has a handler above).
[[nodiscard]] bool is_external_scheme(std::string_view scheme) noexcept;

class Rule {
public:
    explicit Rule(std::string service_host) : m_service_host(std::move(service_host)) {}

    // HTTPS on the service host, compared byte for byte (port, credentials, path, query and fragment
    // play no part): the only addresses the window shows.
    [[nodiscard]] bool window_shows(const url::Url& url) const noexcept;

    [[nodiscard]] Verdict decide(const Facts& facts) const noexcept;

    [[nodiscard]] const std::string& service_host() const noexcept { return m_service_host; }

private:
    std::string m_service_host;
};

} // namespace korvid::policy
