#pragma once

#include "core/Models/QuarnDropdownListingModelType.h"
#include "core/Models/UUID.h"

#include <string>
#include <vector>

namespace quarn::kit {

// The kit's plain dropdown option: an identifier and a title, no icon.
class DropdownOption {
public:
    DropdownOption(UUID id, std::string title) : id_(id), title_(std::move(title)) {}

    const UUID& id() const { return id_; }
    const std::string& title() const { return title_; }

    // Equal when both the identifier and the title are.
    friend bool operator==(const DropdownOption&, const DropdownOption&) = default;

    // "Option 1" to "Option 10", each with a fresh identifier on every call.
    static std::vector<DropdownOption> mockOptions();

private:
    UUID id_;
    std::string title_;
};

} // namespace quarn::kit

template <>
struct std::hash<quarn::kit::DropdownOption> {
    std::size_t operator()(const quarn::kit::DropdownOption& option) const noexcept;
};

static_assert(quarn::QuarnDropdownListingModelType<quarn::kit::DropdownOption>);
