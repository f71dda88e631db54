// Whose navigation the engine asks about: the window's, a frame's, or not known. WebKitGTK asks about
// every navigation, a frame's as well as the window's, without saying which, or who started it. What is
// known comes from facts a page cannot forge: what the engine reports with its question (the kind, the
// user's action, a redirect's fetch metadata), what the client itself started, and what the client's
// module reports from WebKit's web processes just before the engine asks (trusted events seen in a
// script world of its own). Each navigation is attributed by the first of the named rules below that
// applies; where none does it is `unknown`, and the navigation rule (policy/navigation.h) reads that as
// strictly as it can.
//
// Reports are adjacent to the question they explain: the module's messages and the engine's questions
// travel in order on one connection, and a document announces its navigation just before the engine
// asks about it. A report is believed only by the question that comes right after it, for the same
// address; any other message or question in between makes it stale.
//
// Platform-free: the GTK backend translates engine objects into these events and acts on the answers.
#pragma once

#include "policy/navigation.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::shell {

// The named rules, in the order they are tried.
enum class AttributionRule {
    no_module,           // the module is not in place in the web process: every navigation is the window's
    redirect_of_window,  // a redirect the engine marks as a document request (Sec-Fetch-Dest: document), or
                         // an insecure one (no fetch metadata: a frame is never redirected there); it
                         // belongs to the window's load in flight, and is as much the window's as that load
    redirect_of_frame,   // a redirect the engine marks as a frame's request (iframe, frame, object, embed)
    client_own,          // the client itself sent the window there (its first page, a reload, a retry)
    announced_by_window, // the window's document announced it (a trusted navigate event)
    announced_by_frame,  // a frame's document announced it
    clicked_in_window,   // the user clicked in the window's document just before, and the address fires no
                         // navigate event (mail, telephone, message): its link, or its script, asked
    history_of_window,   // a history step to an address the window shows: the window's history holds no other
    history_of_frame,    // a history step to any other address
    sent_from_elsewhere, // no document announced it, no user started it, it goes to an address of the
                         // service's site, and the document that asked for it is not the service's own
                         // (its Referer): WebKit lets a frame of another origin send the window there. It
                         // is decided as the window's load that nothing names
    unattributed,        // none of the above
};

[[nodiscard]] std::string_view rule_name(AttributionRule rule) noexcept;

// What the engine says about a navigation when it asks.
struct EngineQuestion {
    std::string address;
    policy::Kind kind = policy::Kind::other;
    bool user_action = false;
    bool redirect = false;
    // The request's Sec-Fetch-Dest, when the engine has already given the request fetch metadata (it
    // does on a redirect to a secure address).
    std::optional<std::string> fetch_destination{};
    // The request's Referer: the document that asked for it, as much of its address as its referrer
    // policy gives (none: it hides it, or nothing asked). No page can name another document there.
    std::optional<std::string> referrer{};
    // The address is a web address of the service's own site (its registrable domain), which the
    // backend knows from the public suffix list.
    bool service_site = false;
};

struct Attributed {
    policy::Whose whose = policy::Whose::unknown;
    AttributionRule rule = AttributionRule::unattributed;
    // A redirect of the window's load is decided as that load's next request; everything else as it starts.
    policy::Stage stage = policy::Stage::start;
};

// How the window's own top-level load in flight was attributed, for the stages after its start.
struct WindowLoad {
    policy::Whose whose = policy::Whose::unknown;
    bool user_action = false;
};

class Attribution {
public:
    explicit Attribution(policy::Rule rule) : m_rule(std::move(rule)) {}

    // ---- the module's reports, in the order they arrive ----
    // The module is in place in the web process that shows the window.
    void module_ready() noexcept;
    // A document announced a navigation it starts: the window's document, or a frame's.
    void announced(std::uint64_t sequence, bool by_window, std::string address);
    // The page took an announced navigation back before the engine asked.
    void withdrawn(std::uint64_t sequence) noexcept;
    // An announced navigation was replaced by a later one before the engine asked: the address of a
    // window's navigation, which is then decided as if the engine had asked (other engines ask about it
    // as it starts), or nothing.
    [[nodiscard]] std::optional<std::string> abandoned(std::uint64_t sequence);
    // The user clicked (or keyed) in the window's document: on a link to `address` as the engine resolves
    // it, or on no link (empty).
    void clicked_in_window(std::string address);
    // Any other report: nothing before it explains a question after it.
    void other_report() noexcept;

    // ---- the client's own navigations ----
    void client_load(std::string address);

    // ---- the engine's questions and the client's answers ----
    [[nodiscard]] Attributed asked(const EngineQuestion& question);
    // The answer the navigation got: what the later stages need to know of it.
    void decided(const EngineQuestion& question, const Attributed& attributed, policy::Verdict verdict);

    // ---- the window's own top-level load ----
    void window_load_started() noexcept;
    [[nodiscard]] WindowLoad window_load() const noexcept { return m_window_load; }
    // The module stopped the window's top-level request to `address` before it left: how the navigation
    // that led there was attributed.
    [[nodiscard]] WindowLoad request_stopped(std::string_view address);

    // ---- what the user started ----
    // The navigation to `address` has its answer: whether the user started it. Each user action starts
    // one navigation; once answered it is gone.
    [[nodiscard]] bool answered(std::string_view address);

private:
    struct Report {
        enum class Type { announcement, click } type;
        std::uint64_t sequence;
        bool by_window;
        std::string address;
    };
    struct Pending {
        std::string address;
        WindowLoad load;
    };

    [[nodiscard]] Attributed attribute(const EngineQuestion& question) const;
    [[nodiscard]] bool asked_by_service(const std::optional<std::string>& referrer) const;

    policy::Rule m_rule;
    bool m_module_ready = false;
    std::optional<Report> m_adjacent{};
    // Announcements not yet asked about, for withdrawal and abandonment; the newest few.
    std::deque<Report> m_announcements{};
    std::deque<std::string> m_client_loads{};
    // The attribution of the last navigation the window may be starting, until its load starts.
    std::optional<WindowLoad> m_candidate{};
    WindowLoad m_window_load{};
    // Navigations let go that the engine may yet say are the window's, by address; the newest few.
    std::deque<Pending> m_unconfirmed{};
    // Addresses of navigations the user started, until their answer.
    std::vector<std::string> m_user_started{};
};

} // namespace korvid::shell
