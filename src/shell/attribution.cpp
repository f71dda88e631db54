/*
 * Matches navigation questions with the reports and client loads that came before them, then
 * carries the answer forward to later stages. A report sits in m_adjacent until a later event
 * replaces or clears it; asked() runs the const rule chain in attribute() and then uses up what
 * matched. decided() must follow with the same question and result: it files a shown navigation as
 * the candidate window load, as an unconfirmed one, or as both. window_load_started() promotes the
 * candidate to m_window_load, which redirects inherit, while request_stopped() and answered() take
 * remembered entries out by address.
 */
#include "shell/attribution.h"

#include <algorithm>
#include <utility>

namespace korvid::shell {
namespace {

// How many announcements, client loads and unconfirmed navigations are remembered: a page that keeps
// starting navigations the engine never asks about cannot grow them without end.
constexpr std::size_t remembered = 64;

// Drops from the front, so with 64 entries held the 65th push evicts the oldest. A forgotten entry
// no longer matches, and later lookups treat it as never recorded.
template <typename T>
void push_bounded(std::deque<T>& list, T value) {
    list.push_back(std::move(value));
    while (list.size() > remembered) {
        list.pop_front();
    }
}

// Addresses only another program opens (mail, telephone, messages): their navigations fire no navigate
// event, so a click report is what explains them.
bool only_another_program_opens(std::string_view address) {
    auto url = url::Url::parse(address);
    const policy::Handler handler = url ? policy::handler_for(url->scheme()) : policy::Handler::none;
    return handler != policy::Handler::none && handler != policy::Handler::browser;
}

bool is_frame_destination(std::string_view destination) {
    return destination == "iframe" || destination == "frame" || destination == "object" ||
           destination == "embed";
}

} // namespace

std::string_view rule_name(AttributionRule rule) noexcept {
    switch (rule) {
    case AttributionRule::no_module:
        return "no_module";
    case AttributionRule::redirect_of_window:
        return "redirect_of_window";
    case AttributionRule::redirect_of_frame:
        return "redirect_of_frame";
    case AttributionRule::client_own:
        return "client_own";
    case AttributionRule::announced_by_window:
        return "announced_by_window";
    case AttributionRule::announced_by_frame:
        return "announced_by_frame";
    case AttributionRule::clicked_in_window:
        return "clicked_in_window";
    case AttributionRule::history_of_window:
        return "history_of_window";
    case AttributionRule::history_of_frame:
        return "history_of_frame";
    case AttributionRule::sent_from_elsewhere:
        return "sent_from_elsewhere";
    case AttributionRule::unattributed:
        return "unattributed";
    }
    return "unattributed";
}

void Attribution::module_ready() noexcept {
    m_module_ready = true;
    other_report();
}

void Attribution::announced(std::uint64_t sequence, bool by_window, std::string address) {
    // The copy into m_adjacent must come before the move into the list. The two then live apart:
    // m_adjacent can explain only the next question, while the listed one waits to be asked about,
    // withdrawn or abandoned.
    Report report{Report::Type::announcement, sequence, by_window, std::move(address)};
    m_adjacent = report;
    push_bounded(m_announcements, std::move(report));
}

void Attribution::withdrawn(std::uint64_t sequence) noexcept {
    std::erase_if(m_announcements, [&](const Report& r) { return r.sequence == sequence; });
    // Clicks are stored with sequence 0, so the type test keeps a withdrawal of announcement 0
    // from dropping a click.
    if (m_adjacent && m_adjacent->type == Report::Type::announcement && m_adjacent->sequence == sequence) {
        m_adjacent.reset();
    }
}

// Yields an address at most once per announcement, since the listed entry is removed here, by
// withdrawn() and by a matching asked(). A frame's announcement is removed too, but gives nothing
// back.
std::optional<std::string> Attribution::abandoned(std::uint64_t sequence) {
    auto it = std::find_if(m_announcements.begin(), m_announcements.end(),
                           [&](const Report& r) { return r.sequence == sequence; });
    if (it == m_announcements.end()) {
        return std::nullopt;
    }
    Report report = std::move(*it);
    m_announcements.erase(it);
    if (m_adjacent && m_adjacent->type == Report::Type::announcement && m_adjacent->sequence == sequence) {
        m_adjacent.reset();
    }
    if (!report.by_window) {
        return std::nullopt;
    }
    return std::move(report.address);
}

void Attribution::clicked_in_window(std::string address) {
    m_adjacent = Report{Report::Type::click, 0, true, std::move(address)};
}

void Attribution::other_report() noexcept {
    m_adjacent.reset();
}

void Attribution::client_load(std::string address) {
    // Duplicates are kept: two loads of one address answer two questions, as asked() removes one
    // entry at a time.
    push_bounded(m_client_loads, std::move(address));
}

Attributed Attribution::attribute(const EngineQuestion& question) const {
    if (!m_module_ready) {
        return {policy::Whose::window, AttributionRule::no_module};
    }
    // Each path in this block returns, so a redirect is never matched against client loads or
    // reports, even when its address equals one of theirs.
    if (question.redirect) {
        if (!question.fetch_destination || *question.fetch_destination == "document") {
            // The window's load in flight went on to this address: as much the window's as that load.
            return {m_window_load.whose == policy::Whose::window ? policy::Whose::window
                                                                 : policy::Whose::unknown,
                    AttributionRule::redirect_of_window, policy::Stage::request};
        }
        if (is_frame_destination(*question.fetch_destination)) {
            return {policy::Whose::frame, AttributionRule::redirect_of_frame};
        }
        return {policy::Whose::unknown, AttributionRule::unattributed};
    }
    // Tried before the reports, so an address the client loaded counts as its own even if a frame
    // has just announced the same one.
    if (std::find(m_client_loads.begin(), m_client_loads.end(), question.address) != m_client_loads.end()) {
        return {policy::Whose::window, AttributionRule::client_own};
    }
    if (m_adjacent && m_adjacent->type == Report::Type::announcement &&
        m_adjacent->address == question.address) {
        return m_adjacent->by_window ? Attributed{policy::Whose::window, AttributionRule::announced_by_window}
                                     : Attributed{policy::Whose::frame, AttributionRule::announced_by_frame};
    }
    // A click elsewhere than the window's document leaves no report, and a link it was on to another
    // address explains nothing of this one.
    if (m_adjacent && m_adjacent->type == Report::Type::click && question.user_action &&
        only_another_program_opens(question.address) &&
        (m_adjacent->address.empty() || m_adjacent->address == question.address)) {
        // A click on no link fits whichever such address is asked about, while a click on mailto:a
        // does not explain mailto:b, which goes on to the rules below.
        return {policy::Whose::window, AttributionRule::clicked_in_window};
    }
    if (question.kind == policy::Kind::history) {
        auto url = url::Url::parse(question.address);
        if (url && m_rule.window_shows(*url)) {
            return {policy::Whose::window, AttributionRule::history_of_window};
        }
        return {policy::Whose::frame, AttributionRule::history_of_frame};
    }
    // A missing or unparsable referrer counts as not the service's. A user action skips this rule
    // and ends as unattributed.
    if (!question.user_action && question.service_site && !asked_by_service(question.referrer)) {
        return {policy::Whose::unknown, AttributionRule::sent_from_elsewhere, policy::Stage::request};
    }
    return {policy::Whose::unknown, AttributionRule::unattributed};
}

bool Attribution::asked_by_service(const std::optional<std::string>& referrer) const {
    if (!referrer) {
        return false;
    }
    auto url = url::Url::parse(*referrer);
    return url && m_rule.window_shows(*url);
}

Attributed Attribution::asked(const EngineQuestion& question) {
    const Attributed attributed = attribute(question);
    if (attributed.rule == AttributionRule::client_own) {
        // attribute() has just found this address, so find() cannot return end(), which erase()
        // does not accept.
        m_client_loads.erase(std::find(m_client_loads.begin(), m_client_loads.end(), question.address));
    }
    if (attributed.rule == AttributionRule::announced_by_window ||
        attributed.rule == AttributionRule::announced_by_frame) {
        // Both rules are returned only with m_adjacent set, so the dereference holds. Removing the
        // listed twin keeps a later abandoned() from returning a navigation the engine has already
        // asked about.
        const std::uint64_t sequence = m_adjacent->sequence;
        std::erase_if(m_announcements, [&](const Report& r) { return r.sequence == sequence; });
    }
    // Cleared whichever rule won, so a second question for the same address needs a report of its
    // own.
    m_adjacent.reset();
    return attributed;
}

void Attribution::decided(const EngineQuestion& question, const Attributed& attributed,
                          policy::Verdict verdict) {
    // A navigation the user did not start takes back what an earlier action of the user's left for
    // the same address.
    std::erase(m_user_started, question.address);
    if (verdict != policy::Verdict::show) {
        return;
    }
    if (question.user_action) {
        m_user_started.push_back(question.address);
        if (m_user_started.size() > remembered) {
            m_user_started.erase(m_user_started.begin());
        }
    }
    if (attributed.rule == AttributionRule::redirect_of_window) {
        return; // the window's load goes on as it was attributed
    }
    const WindowLoad load{attributed.whose, question.user_action};
    // An unknown navigation passes both tests and is filed twice, since it may be the window's or
    // not; the window's own goes only to m_candidate, a frame's only to m_unconfirmed.
    if (attributed.whose != policy::Whose::frame) {
        m_candidate = load;
    }
    if (attributed.whose != policy::Whose::window) {
        // The older entry must go because request_stopped() takes the first match and would
        // otherwise return the earlier attribution.
        std::erase_if(m_unconfirmed, [&](const Pending& p) { return p.address == question.address; });
        push_bounded(m_unconfirmed, Pending{question.address, load});
    }
}

// With no candidate the load becomes unknown and not user-started. Clearing the candidate keeps
// the next start from inheriting this one's attribution.
void Attribution::window_load_started() noexcept {
    m_window_load = m_candidate.value_or(WindowLoad{});
    m_candidate.reset();
}

WindowLoad Attribution::request_stopped(std::string_view address) {
    auto it = std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(),
                           [&](const Pending& p) { return p.address == address; });
    if (it == m_unconfirmed.end()) {
        // Nothing let this go as anything but the window's own, shown load: whatever it is, nothing of
        // it is believed.
        return WindowLoad{};
    }
    const WindowLoad load = it->load;
    m_unconfirmed.erase(it);
    return load;
}

// Uses the entry up, so a second call for the same address returns false unless decided() has
// recorded a new user action.
bool Attribution::answered(std::string_view address) {
    auto it = std::find(m_user_started.begin(), m_user_started.end(), address);
    if (it == m_user_started.end()) {
        return false;
    }
    m_user_started.erase(it);
    return true;
}

} // namespace korvid::shell
