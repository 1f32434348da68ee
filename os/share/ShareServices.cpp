#include "os/share/ShareServices.h"

#include <gio/gio.h>

#include <algorithm>

namespace orvan {

ShareServices::~ShareServices() = default;

std::string mailDraftAddress(std::string_view body) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string address = "mailto:?body=";
    for (const char c : body) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            address += c;
        } else {
            address += '%';
            address += hex[byte >> 4];
            address += hex[byte & 0x0F];
        }
    }
    return address;
}

namespace {

class SystemShareServices final : public ShareServices {
public:
    SystemShareServices(std::function<bool()> mailHandlerExists, std::function<bool(const std::string&)> openMail)
        : mailHandlerExists_(std::move(mailHandlerExists)), openMail_(std::move(openMail)) {}

    bool available(ShareDestination destination) const override {
        return destination == ShareDestination::mail && mailHandlerExists_ && mailHandlerExists_();
    }
    bool perform(ShareDestination destination, std::string text) override {
        if (!available(destination) || !openMail_) return false;
        return openMail_(mailDraftAddress(text));
    }
    bool sheetAvailable() const override { return false; }
    bool presentSheet(std::string) override { return false; }

private:
    std::function<bool()> mailHandlerExists_;
    std::function<bool(const std::string&)> openMail_;
};

}  // namespace

std::unique_ptr<ShareServices> makeSystemShareServices(std::function<bool()> mailHandlerExists,
                                                       std::function<bool(const std::string& address)> openMail) {
    return std::make_unique<SystemShareServices>(std::move(mailHandlerExists), std::move(openMail));
}

bool desktopHandlesMail() {
    GAppInfo* info = g_app_info_get_default_for_uri_scheme("mailto");
    if (!info) return false;
    g_object_unref(info);
    return true;
}

bool SimulatedShareServices::available(ShareDestination destination) const {
    return std::find(services.begin(), services.end(), destination) != services.end();
}

bool SimulatedShareServices::perform(ShareDestination destination, std::string text) {
    if (!available(destination)) return false;
    performed.emplace_back(destination, std::move(text));
    return true;
}

bool SimulatedShareServices::presentSheet(std::string text) {
    if (!sheet) return false;
    sheets.push_back(std::move(text));
    return true;
}

}  // namespace orvan
