#pragma once

#include <optional>

namespace quarn {

// True when the optional holds nothing or an empty collection.
template <typename Collection>
bool isNilOrEmpty(const std::optional<Collection>& collection)
{
    return !collection || collection->empty();
}

template <typename Collection>
bool isNotEmpty(const Collection& collection)
{
    return !collection.empty();
}

} // namespace quarn
