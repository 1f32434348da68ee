/*
 * Covers the palette's defaults, the installing of another palette, and the rules for which links
 * may be opened and in what form. The palette tests compare whole colours, dark and light
 * together, and one of them changes process-wide state that it must put back. The link tests run
 * tables of samples: isOpenableLink() answers yes or no, while openableLink() returns the link to
 * open, with mail links rewritten, or nothing.
 */
#include "markdown/model/MarkdownPalette.h"

#include <gtest/gtest.h>

#include "markdown/model/OpenableLink.h"

namespace orvan {
namespace {

TEST(MarkdownPalette, FocusRingDefaultsToTheAccentAtFortyFivePercent) {
    // One colour fills all five required places, so an accent-coloured ring can only come from the
    // default.
    const MarkdownColor c = MarkdownColor::fixed({0.2, 0.3, 0.4, 1});
    const MarkdownPalette without(c, c, c, c, c);
    EXPECT_EQ(without.focusRing, MarkdownPalette::accentColor().withAlpha(0.45));
    const MarkdownColor ring = MarkdownColor::fixed({1, 0, 0, 1});
    EXPECT_EQ(MarkdownPalette(c, c, c, c, c, ring).focusRing, ring);
}

TEST(MarkdownPalette, SystemPaletteAndTheCurrentOne) {
    const MarkdownPalette& system = MarkdownPalette::system();
    EXPECT_EQ(system.text, MarkdownPalette::labelColor());
    EXPECT_EQ(system.rule, MarkdownPalette::labelColor().withAlpha(0.1));
    EXPECT_EQ(system.fill, MarkdownPalette::labelColor().withAlpha(0.06));
    EXPECT_EQ(system.focusRing.dark.alpha, 0.45);
    // Holds only while no earlier test in the process has left another palette installed.
    EXPECT_EQ(MarkdownPalette::current(), system);  // before the app installs its own

    const MarkdownPalette app = MarkdownPalette::designSystem();
    EXPECT_EQ(app.text, MarkdownColor::of(OrvanColor::textPrimary));
    EXPECT_EQ(app.link, MarkdownColor::of(OrvanColor::link));
    MarkdownPalette::setCurrent(app);
    EXPECT_EQ(MarkdownPalette::current(), app);
    // Puts the shared palette back for later tests. The checks above are EXPECT, not ASSERT, so a
    // mismatch does not skip this line.
    MarkdownPalette::setCurrent(system);
}

TEST(MarkdownPalette, CodeCardBackgroundFollowsTheAppearance) {
    EXPECT_EQ(codeCardBackground().resolve(Appearance::dark), (Rgba{0, 0, 0, 0.35}));
    EXPECT_EQ(codeCardBackground().resolve(Appearance::light), (Rgba{0, 0, 0, 0.04}));
}

TEST(OpenableLink, OnlyWebLinksWithAHostAndMailAddresses) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"HTTPS://Example.com/a?b#c", true},
        {"http://user@host:8080/x", true},
        {"http://[::1]/", true},
        {"mailto:someone@example.com", true},
        {"MAILTO:a@b?subject=x", true},
        {"http://", false},
        {"http:///path", false},
        {"http:example.com", false},
        {"https://:80/", false},
        {"mailto:", false},
        {"mailto:?subject=x", false},
        {"mailto:a@b%3Fattach=/etc/passwd", false},
        {"mailto:a@b%3f?subject=x", false},
        {"mailto:a%3F@b", false},
        {"mailto:a%40b?subject=%3F", true},
        {"relative/path", false},
        {"/absolute/path", false},
        {"#fragment", false},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"orvan://settings", false},
        {"data:text/html,hi", false},
        {"ftp://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n", false},
        {"1http://x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isOpenableLink(c.url), c.openable) << c.url;
}

TEST(OpenableLinkTest, AMailLinkKeepsItsAddressSubjectAndBodyOnly) {
    struct Case {
        std::string url;
        std::optional<std::string> opened;
    };
    const std::string longBody(200'000, 'x');
    // "mailto:a@b?body=" is 16 characters, so this link is exactly kMailLinkLimit long. The limit
    // applies to the link as given: its opened form is two characters longer, because "@" becomes
    // "%40", and is still returned.
    const std::string atTheLimit = "mailto:a@b?body=" + std::string(kMailLinkLimit - 16, 'x');
    // Of the fields only subject and body stay, in their original order and spelling. Names are
    // compared without regard to case and after unescaping, so "%73ubject" counts as subject yet
    // is returned as written. Values are unescaped and escaped again: "%3f" comes back as "%3F", a
    // lone "%" as "%25" and "+" as "%2B". A fragment is dropped from a mail link, whereas a web
    // link passes unchanged.
    const std::vector<Case> cases = {
        {"mailto:a@b.example", "mailto:a%40b.example"},
        {"mailto:a@b.example?subject=Hi%20there&body=Yo", "mailto:a%40b.example?subject=Hi%20there&body=Yo"},
        {"mailto:a@b.example?cc=c@d.example&bcc=e@f.example&to=g@h.example&attach=/etc/passwd", "mailto:a%40b.example"},
        {"MailTo:a@b.example?ATTACH=%2Fetc%2Fpasswd&SUBJECT=x&Attachment=y&BoDy=z#frag",
         "MailTo:a%40b.example?SUBJECT=x&BoDy=z"},
        {"mailto:a@b.example?%61ttach=/etc/passwd&%73ubject=x&in-reply-to=%3Cid%3E",
         "mailto:a%40b.example?%73ubject=x"},
        {"mailto:a@b.example?&&body&subject=", "mailto:a%40b.example?body&subject="},
        // The address is escaped as a value is: no field, no other recipient starts in it.
        {"mailto:a@b&attach=/etc/passwd", "mailto:a%40b%26attach%3D%2Fetc%2Fpasswd"},
        {"mailto:a@b;attach=/etc/passwd", "mailto:a%40b%3Battach%3D%2Fetc%2Fpasswd"},
        {"mailto:a@b.example,c@d.example?subject=Hi", "mailto:a%40b.example%2Cc%40d.example?subject=Hi"},
        {"mailto:a%40b%2Cc", "mailto:a%40b%2Cc"},
        // A line break in the address or the subject would start a header there: such a link is not opened. A
        // body's line breaks are its text.
        {"mailto:a@b%0D%0ABcc:x@y", std::nullopt},
        {"mailto:a@b%0aBcc:x@y?subject=x", std::nullopt},
        {"mailto:a@b?subject=Hi%0D%0ABcc:%20x@y", std::nullopt},
        {"mailto:a@b?SUBJECT=Hi%0d&body=y", std::nullopt},
        {"mailto:a@b?body=One%0D%0ATwo", "mailto:a%40b?body=One%0D%0ATwo"},
        // A "?", ";" or "&" inside a kept value, written out or escaped, is escaped: it starts no other field.
        {"mailto:a@b?subject=x?attach=/etc/passwd", "mailto:a%40b?subject=x%3Fattach%3D%2Fetc%2Fpasswd"},
        {"mailto:a@b?subject=x;attach=/etc/passwd&body=y", "mailto:a%40b?subject=x%3Battach%3D%2Fetc%2Fpasswd&body=y"},
        {"mailto:a@b?body=x%26attach%3D%2Fetc%2Fpasswd%3Fcc%3De",
         "mailto:a%40b?body=x%26attach%3D%2Fetc%2Fpasswd%3Fcc%3De"},
        {"mailto:a@b?subject=%3f%3b%26%25", "mailto:a%40b?subject=%3F%3B%26%25"},
        {"mailto:a@b?subject=100%&body=caf%C3%A9+tea", "mailto:a%40b?subject=100%25&body=caf%C3%A9%2Btea"},
        // The link is handed to a mail program whole: one longer than the limit is not opened.
        {"mailto:a@b?body=" + longBody, std::nullopt},
        {atTheLimit, "mailto:a%40b?body=" + std::string(kMailLinkLimit - 16, 'x')},
        {atTheLimit + "x", std::nullopt},
        {"https://example.com/?attach=x&cc=y#z", "https://example.com/?attach=x&cc=y#z"},
    };
    // The message is cut to 80 characters because one sample is over 200,000 long.
    for (const Case& c : cases) EXPECT_EQ(openableLink(c.url), c.opened) << c.url.substr(0, 80);
    // A scheme that isOpenableLink() refuses gives no link here either.
    EXPECT_EQ(openableLink("javascript:alert(1)"), std::nullopt);
}

}  // namespace
}  // namespace orvan
