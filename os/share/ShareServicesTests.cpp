#include "os/share/ShareServices.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(ShareServices, MailDraftCarriesTheTextAsTheBodyOnly) {
    // Nothing in the text can end the body and add a recipient or a header.
    EXPECT_EQ(mailDraftAddress("Hi & bye?to=x@y\r\nBcc: z\u00e9"),
              "mailto:?body=Hi%20%26%20bye%3Fto%3Dx%40y%0D%0ABcc%3A%20z%C3%A9");
    EXPECT_EQ(mailDraftAddress(""), "mailto:?body=");
}

TEST(ShareServices, OnlyMailExistsAndOnlyWithAMailProgram) {
    std::vector<std::string> opened;
    bool handler = false;
    auto services = makeSystemShareServices([&] { return handler; },
                                            [&](const std::string& address) {
                                                opened.push_back(address);
                                                return true;
                                            });
    EXPECT_FALSE(services->available(ShareDestination::mail));
    EXPECT_FALSE(services->perform(ShareDestination::mail, "text"));
    handler = true;
    for (auto destination : {ShareDestination::notes, ShareDestination::messages, ShareDestination::reminders}) {
        EXPECT_FALSE(services->available(destination));
        EXPECT_FALSE(services->perform(destination, "text"));
    }
    EXPECT_TRUE(services->available(ShareDestination::mail));
    EXPECT_TRUE(services->perform(ShareDestination::mail, "a b"));
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:?body=a%20b"});
    EXPECT_FALSE(services->sheetAvailable());
    EXPECT_FALSE(services->presentSheet("text"));
}

}  // namespace
}  // namespace orvan
