#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::plist {

// Whether libplist may be given the bytes of a binary or XML property list.
// Its readers and writers recurse once per level of nesting, and its binary
// reader builds a shared object once for every reference to it, so a small
// hostile file can exhaust the stack or the memory.
enum class PropertyListShape {
    readable,
    unreadable, // binary bytes whose object table cannot be followed, or more than 4 GiB
    tooDeep,    // arrays, dictionaries or sets nested deeper than the limit
    tooLarge,   // once its shared objects are copied, more values than the file has bytes
};

// Found without building the list and without recursion: an explicit path
// through a binary list's objects (each measured once, references back into
// the path only lengthening it), a count of open <array> and <dict> elements
// in XML. A root container is level 1. XML that is not well formed is left to
// the XML reader to refuse.
PropertyListShape propertyListShape(std::string_view bytes, std::size_t deepestNesting);

} // namespace quarn::plist
