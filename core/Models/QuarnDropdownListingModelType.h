#pragma once

#include "core/Models/UUID.h"

// The standard concepts come with <functional>; <concepts> itself is left out
// because moc cannot read it and kit headers with Q_OBJECT include this one.
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// Anything that a dropdown or list selection shows as one selectable row:
// comparable and hashable, identified by `id()` (a selection is a set of ids),
// shown as `title()`, and optionally with the name of an image beside it
// (`icon()`). An adopter without an image declares no `icon()`; read it through
// listingIcon().
template <typename Item>
concept QuarnDropdownListingModelType = std::equality_comparable<Item> && requires(const Item& item) {
    { std::hash<Item>{}(item) } -> std::convertible_to<std::size_t>;
    { item.id() } -> std::convertible_to<UUID>;
    { item.title() } -> std::convertible_to<std::string>;
};

// The item's icon name, or none for an adopter that declares no `icon()`.
template <QuarnDropdownListingModelType Item>
std::optional<std::string> listingIcon(const Item& item)
{
    if constexpr (requires { { item.icon() } -> std::convertible_to<std::optional<std::string>>; })
        return item.icon();
    else
        return std::nullopt;
}

} // namespace quarn
