#pragma once

#include "platform/plist/PropertyListShape.h"

#include <plist/plist.h>

#include <cstddef>
#include <string_view>

namespace quarn::plist {

// An XML property list read, or why not.
struct XmlPropertyList {
    PropertyListShape shape = PropertyListShape::unreadable;
    plist_t root = nullptr; // when readable; the caller owns it
};

// Bytes that libplist would read as XML, read in time linear in their size
// whatever the keys (libplist's own XML reader inserts each key of a
// dictionary with a search, in a table of a fixed size) and built through
// PropertyListBuilder. The markup is taken step for step as libplist 2.2's
// XML reader takes it, so that the same elements and texts give values and
// reading stops where it stops; the values are read as the platform reads
// them (PropertyListValue::parse tells where that differs). A dictionary
// holds a repeated key once, in its first place with its last value, and
// nothing is built of a value that the repeat replaces. Without recursion; a
// root container is level 1.
XmlPropertyList readXmlPropertyList(std::string_view text, std::size_t deepestNesting);

} // namespace quarn::plist
