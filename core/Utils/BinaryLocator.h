#pragma once

#include "core/Utils/Bundle.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// An error case written the way it is shown to the user when it has no text of
// its own: `runFailed(name: "du", detail: "exit=1")`. Values are double-quoted
// with '"', '\\', line feed, carriage return and tab escaped; a label is left
// out when it is empty.
std::string errorCaseText(std::string_view caseName,
                          const std::vector<std::pair<std::string_view, std::string_view>>& labelledValues);

// Finds the companion tools at the top of the core's resource bundle, by their
// plain names. No PATH search, no processor suffix, no other folder.
class BinaryLocator {
public:
    class LocatorError : public std::runtime_error {
    public:
        // The one case: resourceNotFound(name:); what() is its textual form.
        static LocatorError resourceNotFound(std::string name);
        const std::string& name() const { return name_; }

    private:
        LocatorError(std::string description, std::string name);
        std::string name_;
    };

    static std::filesystem::path rsyncURL(const Bundle& bundle = Bundle::module());
    static std::filesystem::path dc3ddURL(const Bundle& bundle = Bundle::module());
    static std::filesystem::path duURL(const Bundle& bundle = Bundle::module());
    static std::filesystem::path ewfverifyURL(const Bundle& bundle = Bundle::module());
    static std::filesystem::path ewfacquireURL(const Bundle& bundle = Bundle::module());
    static std::filesystem::path opensslURL(const Bundle& bundle = Bundle::module());

private:
    static std::filesystem::path locate(const Bundle& bundle, const std::string& name);
};

} // namespace quarn
