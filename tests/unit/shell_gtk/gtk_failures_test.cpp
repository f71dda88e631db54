// The error pages as documents: what each says, that the failed address cannot break out of its place,
// and that the button loads exactly that address again.
#include "shell/gtk/gtk_error_page.h"
#include "shell/gtk/gtk_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvid::shell::FailureKind;
using korvid::shell::gtk::error_page_html;
using korvid::shell::gtk::ErrorPage;
namespace texts = korvid::shell::gtk::texts;

bool contains(const std::string& html, std::string_view part) {
    return html.find(part) != std::string::npos;
}

TEST(ErrorPage, SaysWhatFailedInPlainWords) {
    struct Row {
        FailureKind kind;
        std::string_view heading;
        std::string_view text;
        std::string_view button;
        bool retried_by_itself;
    };
    const Row rows[] = {
        {FailureKind::connection, texts::connection_heading, "The connection to app.korvid.com failed.",
         texts::retry_button, true},
        {FailureKind::name_not_found, texts::name_not_found_heading,
         "The name app.korvid.com could not be looked up.", texts::retry_button, true},
        {FailureKind::timed_out, texts::timed_out_heading, "app.korvid.com did not answer in time.",
         texts::retry_button, true},
        {FailureKind::untrusted_certificate, texts::untrusted_certificate_heading,
         "There is no way to continue past this", texts::retry_button, false},
        {FailureKind::insecure_connection, texts::insecure_connection_heading,
         "No secure connection to app.korvid.com could be set up", texts::retry_button, false},
        {FailureKind::server_error, texts::server_error_heading,
         "app.korvid.com answered with an error (HTTP 503) and sent no page.", texts::retry_button, true},
        {FailureKind::load_failed, texts::load_failed_heading,
         "The page from app.korvid.com could not be loaded.", texts::retry_button, false},
        {FailureKind::page_crashed, texts::page_crashed_heading,
         "stopped unexpectedly, twice in a short time", texts::reload_button, false},
        {FailureKind::page_out_of_memory, texts::page_crashed_heading, "used too much memory",
         texts::reload_button, false},
    };
    for (const auto& row : rows) {
        ErrorPage page{row.kind, "https://app.korvid.com/home?x=1", "Could not connect", {}, 503};
        const std::string html = error_page_html(page);
        SCOPED_TRACE(static_cast<int>(row.kind));
        // Headings and texts are plain English with apostrophes, escaped for HTML.
        std::string heading(row.heading);
        for (auto at = heading.find('\''); at != std::string::npos; at = heading.find('\'', at)) {
            heading.replace(at, 1, "&#39;");
        }
        EXPECT_TRUE(contains(html, "<h1>" + heading + "</h1>")) << html;
        EXPECT_TRUE(contains(html, row.text)) << html;
        EXPECT_TRUE(contains(html, ">" + std::string(row.button) + "</button>")) << html;
        EXPECT_EQ(contains(html, texts::retried_by_itself), row.retried_by_itself);
        EXPECT_TRUE(contains(html, "Address: https://app.korvid.com/home?x=1")) << html;
        EXPECT_TRUE(contains(html, "Details: Could not connect")) << html;
        EXPECT_TRUE(contains(html, "data-address=\"https://app.korvid.com/home?x=1\"")) << html;
    }
}

TEST(ErrorPage, TheFailedAddressStaysText) {
    // Whatever an address or an engine message holds, it cannot add markup or script to the page.
    ErrorPage page{
        FailureKind::connection, "https://app.korvid.com/\"><script>alert(1)</script>'&", "<b>x</b>", {}, 0};
    const std::string html = error_page_html(page);
    EXPECT_FALSE(contains(html, "<script>alert(1)"));
    EXPECT_FALSE(contains(html, "<b>x</b>"));
    EXPECT_TRUE(contains(
        html,
        "data-address=\"https://app.korvid.com/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;&amp;\""));
    // One script only, the page's own: it loads the address the button carries, and nothing else.
    EXPECT_EQ(html.find("<script>"), html.rfind("<script>"));
    EXPECT_TRUE(contains(html, "location.replace(retry.dataset.address)"));
}

TEST(ErrorPage, CertificateReasonsAreListed) {
    const auto reasons = korvid::shell::gtk::certificate_reasons(
        static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED));
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[0], texts::certificate_unknown_authority);
    EXPECT_EQ(reasons[1], texts::certificate_expired);
    EXPECT_EQ(korvid::shell::gtk::certificate_reasons(G_TLS_CERTIFICATE_BAD_IDENTITY),
              std::vector<std::string_view>{texts::certificate_wrong_name});
    // A failed check without a reason still says the certificate could not be checked.
    EXPECT_EQ(korvid::shell::gtk::certificate_reasons(GTlsCertificateFlags{}),
              std::vector<std::string_view>{texts::certificate_unchecked});

    ErrorPage page{FailureKind::untrusted_certificate, "https://app.korvid.com/", "", reasons, 0};
    const std::string html = error_page_html(page);
    EXPECT_TRUE(contains(html,
                         "<ul><li>It was not issued by a certificate authority this computer trusts.</li>"
                         "<li>It has expired. Check this computer&#39;s date and time.</li></ul>"))
        << html;
    EXPECT_FALSE(contains(html, texts::details_label));
}

} // namespace
