/*
 * Pins down URL parsing, writing, joining and query encoding, and the app's own links, with exact
 * expected texts. Many cases go both ways: what str or an encoder writes is read again and must
 * give equal parts. The tables of refused texts mark the limits of the accepted grammar, and the
 * last test goes beyond them with prefixes and random byte changes.
 */
#include "base/URL.h"

#include <gtest/gtest.h>

#include <random>

namespace orvan {
namespace {

// Mixed case shows what is normalised: scheme and host come back lower-cased, while user info,
// path and fragment keep their spelling. The escapes "%20" and "%26" stay encoded in path() and
// query().
TEST(URL, ParsesParts) {
    const auto url = URL::parse("HTTPS://User:pw@API.Example.COM:8443/v1/Path%20x?a=1&b=%26#Frag");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->userInfo(), "User:pw");
    EXPECT_EQ(url->host(), "api.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/v1/Path%20x");
    EXPECT_EQ(url->query(), "a=1&b=%26");
    EXPECT_EQ(url->fragment(), "Frag");
    EXPECT_EQ(url->str(), "https://User:pw@api.example.com:8443/v1/Path%20x?a=1&b=%26#Frag");

    const auto bare = URL::parse("http://localhost");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->path(), "");
    EXPECT_EQ(bare->port(), std::nullopt);
    EXPECT_EQ(bare->query(), std::nullopt);
    EXPECT_EQ(bare->str(), "http://localhost");

    // host drops the brackets and str has to put them back, or the port could not be told from the
    // address.
    const auto v6 = URL::parse("http://[::1]:8080/x");
    ASSERT_TRUE(v6.has_value());
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 8080);
    EXPECT_EQ(v6->str(), "http://[::1]:8080/x");

    const auto file = URL::parse("file:///tmp/a.txt");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->host(), "");
    EXPECT_EQ(file->path(), "/tmp/a.txt");

    // A "?" with nothing after it is a present but empty query, unlike the bare URL above, where
    // it is nullopt.
    EXPECT_EQ(URL::parse("http://h/?")->query(), "");
}

// The reasons differ: "mailto:" lacks "://", "1http" starts with a digit, and "host:123456" fails
// on length before its value is computed. In "#a#b" the second "#" falls into the fragment, which
// may not contain one.
TEST(URL, RefusesMalformed) {
    const char* bad[] = {
        "",
        "example.com/path",
        "/relative/path",
        "mailto:someone@example.com",
        "://host",
        "1http://host",
        "ht tp://host",
        "http://",
        "http:///path",
        "http://host:0/",
        "http://host:65536/",
        "http://host:/",
        "http://host:12a/",
        "http://host:123456/",
        "http://ho st/",
        "http://host/pa th",
        "http://host/path?q=a b",
        "http://host/%zz",
        "http://host/%4",
        "http://host/\x01",
        "http://host/caf\xc3\xa9",
        "http://host/a\"b",
        "http://host/<x>",
        "http://[::1/",
        "http://[zz]/",
        "http://[]/",
        "http://[::1]x/",
        "http://host#a#b",
        "http://ho^st/",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URL::parse(text).has_value());
    }
}

// Slashes on both sides of the joint are trimmed first, so "/base//" and "/api" meet with one. In
// "a b/%41/%zz" the space is encoded, the valid escape is kept and the stray "%" becomes "%25".
TEST(URL, AppendingPathJoinsWithOneSlash) {
    struct Case {
        const char* base;
        const char* relative;
        const char* expected;
    } cases[] = {
        {"https://h", "api/v1/session", "https://h/api/v1/session"},
        {"https://h/", "api/v1/session", "https://h/api/v1/session"},
        {"https://h/base", "api/v1/session", "https://h/base/api/v1/session"},
        {"https://h/base/", "api/v1/session", "https://h/base/api/v1/session"},
        {"https://h/base//", "/api", "https://h/base/api"},
        {"https://h:9/base?x=1#f", "a", "https://h:9/base/a"},
        {"https://h/base", "a b/%41/%zz", "https://h/base/a%20b/%41/%25zz"},
        {"https://h/base", "", "https://h/base/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const URL joined = URL::parse(c.base)->appendingPath(c.relative);
        EXPECT_EQ(joined.str(), c.expected);
        EXPECT_EQ(URL::parse(joined.str()), joined);  // the result is itself a valid URL
    }
}

TEST(URL, QueryItemsRoundTrip) {
    const std::vector<QueryItem> items{
        {"plain", "value"}, {"a&b=c", "x+y #z?/"}, {"flag", std::nullopt}, {"empty", ""}, {"utf8", "é"},
    };
    const URL url = URL::parse("https://h/p?old=1#frag")->withQueryItems(items);
    EXPECT_EQ(url.query(), "plain=value&a%26b%3Dc=x%2By%20%23z?/&flag&empty=&utf8=%C3%A9");
    EXPECT_EQ(url.fragment(), "frag");
    // Equality also separates nullopt from "", so "flag" and "empty=" must come back as different
    // items.
    EXPECT_EQ(url.queryItems(), items);
    const auto reparsed = URL::parse(url.str());
    ASSERT_TRUE(reparsed.has_value());
    EXPECT_EQ(reparsed->queryItems(), items);

    // "&&" yields no empty item, "%2B" and a plain "+" both read as "+", and only the first "="
    // splits.
    EXPECT_EQ(URL::parse("http://h/?a=1&&b=x%2By+z&c=d=e")->queryItems(),
              (std::vector<QueryItem>{{"a", "1"}, {"b", "x+y+z"}, {"c", "d=e"}}));
    EXPECT_EQ(url.withQueryItems({}).query(), std::nullopt);
}

TEST(PercentEncoding, EncodesAndDecodesStrictly) {
    // Here the "%" is encoded whatever follows it, unlike in appendingPath, which keeps valid
    // escapes.
    EXPECT_EQ(percentEncodePathSegment("a/b c~d.e_f-g%é"), "a%2Fb%20c~d.e_f-g%25%C3%A9");
    EXPECT_EQ(percentDecode("a%2Fb%20c%c3%A9+"), "a/b c\xc3\xa9+");
    // The length constructor is needed because a literal holding just a zero byte would compare as
    // an empty string.
    EXPECT_EQ(percentDecode("%00"), std::string(1, '\0'));
    for (const char* bad : {"%", "%2", "%g0", "a%2", "%%"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(percentDecode(bad).has_value());
    }
    // All 256 byte values, zero and those above 127 included, so neither encoder may lose or
    // change a byte.
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
        return s;
    }();
    EXPECT_EQ(percentDecode(percentEncodePathSegment(all)), all);
    EXPECT_EQ(percentDecode(percentEncodeQueryComponent(all)), all);
}

TEST(AppLink, ParsesCallbackLinks) {
    const auto link = parseAppLink("orvan://auth/callback?code=abc%2F1&state=xyz&x", "orvan");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->host, "auth");
    EXPECT_EQ(link->path, "/callback");
    EXPECT_EQ(link->queryItems, (std::vector<QueryItem>{{"code", "abc/1"}, {"state", "xyz"}, {"x", std::nullopt}}));
    EXPECT_EQ(link->fragment, std::nullopt);

    const auto upper = parseAppLink("ORVAN://Auth", "orvan");
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->host, "auth");
    EXPECT_EQ(upper->path, "");

    const auto withFragment = parseAppLink("orvan://open/chat#top", "orvan", true);
    ASSERT_TRUE(withFragment.has_value());
    EXPECT_EQ(withFragment->fragment, "top");

    // "orvanx" begins with the right scheme but fails the "://" test right after it. The user
    // info, port, IPv6 and "au_th" lines are valid for URL::parse and are refused by
    // parseAppLink's own checks.
    const char* bad[] = {
        "orvan://open/chat#top",  // fragment not allowed by default
        "other://auth/callback",
        "orvanx://auth/callback",
        "orvan:auth/callback",
        "orvan:/auth/callback",
        "orvan:///callback",
        "orvan://user@auth/callback",
        "orvan://auth:80/callback",
        "orvan://[::1]/callback",
        "orvan://au_th/callback",
        "orvan://auth../callback",
        "orvan://.auth/callback",
        "orvan://auth/call back",
        "orvan://auth/callback?code=%zz",
        "",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseAppLink(text, "orvan").has_value());
    }
    EXPECT_FALSE(parseAppLink("orvan://auth", "").has_value());
}

TEST(URL, SurvivesMutatedInput) {
    std::mt19937 random(11);
    // The first seed has every part of a URL, so a changed byte can reach each of the parse steps.
    const std::string seeds[] = {"https://u:p@[::1]:8080/a%20b?c=d&e#f", "orvan://auth/callback?code=a%2F&s=1"};
    for (const auto& seed : seeds) {
        for (std::size_t n = 0; n <= seed.size(); ++n) {
            (void)URL::parse(seed.substr(0, n));
            (void)parseAppLink(seed.substr(0, n), "orvan");
        }
        for (int i = 0; i < 5000; ++i) {
            std::string text = seed;
            text[random() % text.size()] = static_cast<char>(random() % 256);
            if (const auto url = URL::parse(text)) {
                // Parsed URLs are compared, not texts: str may differ from text in letter case or
                // in a port's leading zeros.
                EXPECT_EQ(URL::parse(url->str()), url) << text;  // str() gives back an equal URL
                (void)url->queryItems();
            }
            (void)parseAppLink(text, "orvan", true);
        }
    }
}

}  // namespace
}  // namespace orvan
