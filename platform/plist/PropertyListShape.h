#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::plist {

// Whether libplist may be given the bytes of a binary or XML property list.
// Its readers and writers recurse once per level of nesting, and its binary
// reader builds a shared object once for every reference to it, so a small
// hostile file can exhaust the stack or the memory. Its XML reader also
// reads a malformed number or date as another, plausible value, where the
// platform's reader refuses the list. It keeps keys as C strings, cuts a
// binary ASCII string at a NUL and aborts on reading a string or key that
// holds one.
enum class PropertyListShape {
    readable,
    unreadable,        // bytes libplist cannot read, or more than 4 GiB
    tooDeep,           // arrays, dictionaries or sets nested deeper than the limit
    tooLarge,          // once its shared objects are copied, more values than mostValuesIn allows
    internalSubset,    // an XML DOCTYPE with an internal subset, or a '[' anywhere in it
    integerOutOfRange, // an integer below -2^63 or above 2^64 - 1, which libplist would wrap or clamp
    malformedInteger,  // an XML <integer> other than a sign, then decimal digits or 0x and hexadecimal ones
    malformedReal,     // an XML <real> other than a decimal number, nan or an infinity
    malformedDate,     // an XML <date> other than a date of the form YYYY-MM-DDTHH:MM:SSZ
    holdsNul,          // a string or a key holding U+0000
};

// Why a list holding U+0000 in a string or a key is refused, in every form.
inline constexpr std::string_view kHoldsNulRefusal =
    "one of its strings or keys holds the character U+0000, which this reader's strings cannot hold";

struct PropertyListCheck {
    PropertyListShape shape = PropertyListShape::readable;
    // An XML list that writes an integer in decimal with leading zeros, which
    // libplist reads as octal ("010" as 8) and the platform as decimal, with
    // those integers written without the zeros: the bytes libplist is to read
    // in its place. Unset when libplist reads the bytes as they are.
    std::optional<std::string> withoutLeadingZeros = std::nullopt;
};

// Found without building the list and without recursion: an explicit path
// through a binary list's objects (each measured once, references back into
// the path only lengthening it); XML read as libplist's XML reader reads it
// (PropertyListXmlShape.h). A root container is level 1.
PropertyListCheck checkPropertyList(std::string_view bytes, std::size_t deepestNesting);

// The most values a binary list of `byteCount` bytes may expand to once its
// shared objects are copied: one per byte (each value but the top one takes a
// reference of at least a byte), and never more than 2 Mi. libplist takes
// about 100 bytes for a value (95 measured, 126 under AddressSanitizer), so the
// largest list costs some 200 MiB. A list without shared objects spends at
// least 7 bytes on a value once it holds more than 64 Ki of them (an object,
// a 3-byte offset and a 3-byte reference): one of up to 14 MiB always fits.
std::uint64_t mostValuesIn(std::size_t byteCount);

} // namespace quarn::plist
