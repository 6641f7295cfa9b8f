/*
 * Supplies ten sample options and hashes an option over the same two fields its equality compares,
 * so equal options hash alike.
 */
#include "designkit/Controls/DropdownOption.h"

#include "core/Extensions/CollectionExtensions.h"

namespace quarn::kit {

std::vector<DropdownOption> DropdownOption::mockOptions()
{
    constexpr int count = 10;
    std::vector<DropdownOption> options;
    options.reserve(count);
    for (int number = 1; number <= count; ++number)
        options.emplace_back(UUID(), "Option " + std::to_string(number));
    return options;
}

} // namespace quarn::kit

// A new field joins the defaulted equality by itself; left out here, it only costs more
// collisions.
std::size_t std::hash<quarn::kit::DropdownOption>::operator()(const quarn::kit::DropdownOption& option) const noexcept
{
    // The identifier, then the title.
    std::size_t seed = std::hash<quarn::UUID>{}(option.id());
    quarn::hashCombine(seed, std::hash<std::string>{}(option.title()));
    return seed;
}
