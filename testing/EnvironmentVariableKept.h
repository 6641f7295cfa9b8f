#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace quarn::testing {

// An environment variable of the process as the object found it (set to its
// value, or unset), again once the object goes, whatever the test set it to.
class EnvironmentVariableKept {
public:
    explicit EnvironmentVariableKept(std::string name) : name_(std::move(name))
    {
        if (const char* value = std::getenv(name_.c_str()))
            previous_ = value;
    }
    ~EnvironmentVariableKept()
    {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    EnvironmentVariableKept(const EnvironmentVariableKept&) = delete;
    EnvironmentVariableKept& operator=(const EnvironmentVariableKept&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace quarn::testing
