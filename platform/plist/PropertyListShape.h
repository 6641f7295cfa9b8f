#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::plist {

// Whether libplist may be given the bytes of a binary property list, or how
// an XML one is refused (PropertyListXmlShape.h). libplist's readers and
// writers recurse once per level of nesting, and its binary reader builds a
// shared object once for every reference to it, so a small hostile file can
// exhaust the stack or the memory. It keeps keys as C strings, cuts a binary
// ASCII string at a NUL and aborts on reading a string or key that holds
// one; it writes half a UTF-16 pair as another character, or drops it.
enum class PropertyListShape {
    readable,
    unreadable,        // bytes that are no list of the form, or more than 4 GiB
    tooDeep,           // arrays, dictionaries or sets nested deeper than the limit
    tooLarge,          // once its shared objects are copied, more values than mostValuesIn allows
    tooManyBytes,      // once its shared objects are copied, more bytes of text and data than mostBytesIn allows
    internalSubset,    // an XML DOCTYPE with an internal subset, or a '[' anywhere in it
    integerOutOfRange, // an integer below -2^63 or above 2^64 - 1, which libplist would wrap or clamp
    malformedInteger,  // an XML <integer> other than a sign, then decimal digits or 0x and hexadecimal ones
    malformedReal,     // an XML <real> other than a decimal number, nan or an infinity
    malformedDate,     // an XML <date> other than a date of the form YYYY-MM-DDTHH:MM:SSZ
    holdsNul,          // a string or a key holding U+0000
    halfPair,          // a string or a key holding half a UTF-16 pair without the other half
    notUtf8,           // an XML string or key whose bytes are not UTF-8
    notAscii,          // a binary ASCII string or key holding a byte above 0x7F
};

// Why a list holding U+0000 in a string or a key is refused, in every form.
inline constexpr std::string_view kHoldsNulRefusal =
    "one of its strings or keys holds the character U+0000, which this reader's strings cannot hold";

// Found without building the list and without recursion: an explicit path
// through its objects, each measured once, references back into the path
// only lengthening it. A root container is level 1.
PropertyListShape binaryPropertyListShape(std::string_view bytes, std::size_t deepestNesting);

// The most values a binary list of `byteCount` bytes may expand to once its
// shared objects are copied: one per byte (each value but the top one takes a
// reference of at least a byte), and never more than 2 Mi. libplist takes
// about 100 bytes for a value (95 measured, 126 under AddressSanitizer), so the
// largest list costs some 200 MiB. A list without shared objects spends at
// least 7 bytes on a value once it holds more than 64 Ki of them (an object,
// a 3-byte offset and a 3-byte reference): one of up to 14 MiB always fits.
std::uint64_t mostValuesIn(std::size_t byteCount);

// The most bytes of strings, keys and data a binary list of `byteCount` bytes
// may expand to, each shared one counted each time it is reached: 64 MiB, or
// the list's own size when larger, which a list without shared objects never
// passes. A list a device writes shares short texts (class names, keys) and
// stays far below; one that refers to a large block thousands of times does not.
std::uint64_t mostBytesIn(std::size_t byteCount);

} // namespace quarn::plist
