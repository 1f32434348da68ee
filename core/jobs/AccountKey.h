#pragma once

// The key that names one signed-in account across the app's stores and comparisons: its issuer and subject.

#include <string>
#include <string_view>

namespace orvan {

// The account a job belongs to.
struct AccountKey {
    std::string issuer;
    std::string subject;

    bool operator==(const AccountKey&) const = default;
};

// "issuer|subject": the text form under which stores keep an account's data and by which an account change is
// noticed. Two accounts with the same text are the same account.
inline std::string accountKeyText(std::string_view issuer, std::string_view subject) {
    std::string text;
    text.reserve(issuer.size() + 1 + subject.size());
    text.append(issuer).append(1, '|').append(subject);
    return text;
}

// "issuer|subject".
inline std::string toString(const AccountKey& account) { return accountKeyText(account.issuer, account.subject); }

}  // namespace orvan
