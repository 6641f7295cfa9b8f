#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace quarn::updater {

// A JSON document that does not have the shape a record expects. The kinds
// follow the usual decoder vocabulary; the message names what was wrong.
class DecodingError : public std::exception {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, std::vector<std::string> codingPath, std::string debugDescription)
        : kind_(kind), codingPath_(std::move(codingPath)), debugDescription_(std::move(debugDescription))
    {
    }

    Kind kind() const { return kind_; }
    const std::vector<std::string>& codingPath() const { return codingPath_; }
    const std::string& debugDescription() const { return debugDescription_; }
    const char* what() const noexcept override { return debugDescription_.c_str(); }

private:
    Kind kind_;
    std::vector<std::string> codingPath_;
    std::string debugDescription_;
};

} // namespace quarn::updater
