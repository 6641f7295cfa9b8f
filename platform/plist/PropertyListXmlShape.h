#pragma once

#include "platform/plist/PropertyListShape.h"

#include <cstddef>
#include <string_view>

namespace quarn::plist {

// The check of bytes that libplist reads as XML: their markup taken step for
// step as libplist 2.2's XML reader takes it, so that the check meets exactly
// the elements and texts libplist builds values of, and stops where it stops.
PropertyListCheck xmlPropertyListCheck(std::string_view text, std::size_t deepestNesting);

} // namespace quarn::plist
