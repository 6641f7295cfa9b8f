#include "platform/plist/PropertyListShape.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace quarn::plist {
namespace {

// The binary form: "bplist" and a version, the objects, a table of their
// offsets, and a 32-byte trailer that says where the table is and how wide
// its numbers are.
constexpr std::size_t kBinaryHeaderSize = 8;
constexpr std::size_t kBinaryTrailerSize = 32;

std::uint64_t bigEndianNumber(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < size; ++index)
        value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
    return value;
}

struct ObjectTable {
    std::string_view bytes;
    std::size_t offsetSize = 0;
    std::size_t referenceSize = 0;
    std::uint64_t objectCount = 0;
    std::uint64_t topObject = 0;
    std::size_t tableStart = 0;
    std::size_t objectsEnd = 0; // where the trailer starts
};

// The references an object holds: those of an array, a set or a dictionary
// (its keys, then its values); none for any other object.
struct ObjectReferences {
    bool container = false;
    std::size_t first = 0; // offset of the first reference
    std::uint64_t count = 0;
    bool integerOutOfRange = false;
    // A string's or a key's fault that has the list refused, or readable.
    PropertyListShape stringFault = PropertyListShape::readable;
    std::uint64_t bytes = 0; // a string's or a data object's
};

// The length an object's marker gives in its low four bits or, when they are
// all set, in the integer object that follows it (libplist takes the last
// eight bytes of a wider one), and where the object's content starts.
struct ObjectLength {
    std::uint64_t count = 0;
    std::size_t contentStart = 0;
};

std::optional<ObjectTable> objectTableOf(std::string_view bytes)
{
    if (bytes.size() < kBinaryHeaderSize + kBinaryTrailerSize)
        return std::nullopt;
    const std::size_t trailer = bytes.size() - kBinaryTrailerSize;
    ObjectTable table;
    table.bytes = bytes;
    table.offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    table.referenceSize = static_cast<unsigned char>(bytes[trailer + 7]);
    table.objectCount = bigEndianNumber(bytes, trailer + 8, 8);
    table.topObject = bigEndianNumber(bytes, trailer + 16, 8);
    const std::uint64_t tableStart = bigEndianNumber(bytes, trailer + 24, 8);
    table.objectsEnd = trailer;
    if (table.offsetSize < 1 || table.offsetSize > 8 || table.referenceSize < 1 || table.referenceSize > 8
        || table.objectCount == 0 || table.topObject >= table.objectCount || tableStart < kBinaryHeaderSize
        || tableStart > trailer || table.objectCount > (trailer - tableStart) / table.offsetSize)
        return std::nullopt;
    table.tableStart = static_cast<std::size_t>(tableStart);
    return table;
}

std::optional<ObjectLength> lengthOf(const ObjectTable& table, std::size_t offset)
{
    ObjectLength length{static_cast<unsigned char>(table.bytes[offset]) & 0xFu, offset + 1};
    if (length.count != 0xF)
        return length;
    const std::size_t at = length.contentStart;
    if (at >= table.objectsEnd)
        return std::nullopt;
    const auto countMarker = static_cast<unsigned char>(table.bytes[at]);
    if (countMarker >> 4 != 0x1)
        return std::nullopt;
    const std::size_t size = std::size_t{1} << (countMarker & 0xF);
    if (size >= table.objectsEnd - at)
        return std::nullopt;
    const std::size_t lowBytes = std::min<std::size_t>(size, 8);
    length.count = bigEndianNumber(table.bytes, at + 1 + size - lowBytes, lowBytes);
    length.contentStart = at + 1 + size;
    return length;
}

// What has a string's content refused: U+0000 (a zero byte in an ASCII
// string, a zero unit in a UTF-16 one), a byte above 0x7F in an ASCII
// string, which is no ASCII, or half a UTF-16 pair without the other, which
// libplist would write as another character or drop.
PropertyListShape stringFault(std::string_view content, std::size_t unitSize)
{
    if (unitSize == 1) {
        if (content.find('\0') != std::string_view::npos)
            return PropertyListShape::holdsNul;
        const bool ascii = std::all_of(content.begin(), content.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? PropertyListShape::readable : PropertyListShape::notAscii;
    }
    const auto unitAt = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(content[at])) << 8
            | static_cast<unsigned char>(content[at + 1]);
    };
    bool halfPair = false;
    for (std::size_t at = 0; at + 1 < content.size(); at += 2) {
        const unsigned unit = unitAt(at);
        if (unit == 0)
            return PropertyListShape::holdsNul;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            halfPair = true;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const bool lowFollows = at + 3 < content.size() && unitAt(at + 2) >= 0xDC00 && unitAt(at + 2) <= 0xDFFF;
            if (lowFollows)
                at += 2;
            else
                halfPair = true;
        }
    }
    return halfPair ? PropertyListShape::halfPair : PropertyListShape::readable;
}

std::optional<ObjectReferences> referencesOf(const ObjectTable& table, std::uint64_t object)
{
    const std::uint64_t offset =
        bigEndianNumber(table.bytes, table.tableStart + object * table.offsetSize, table.offsetSize);
    if (offset < kBinaryHeaderSize || offset >= table.objectsEnd)
        return std::nullopt;
    const auto marker = static_cast<unsigned char>(table.bytes[offset]);
    const unsigned kind = marker >> 4;
    constexpr unsigned data = 0x4, asciiString = 0x5, utf16String = 0x6, array = 0xA, set = 0xC, dictionary = 0xD;
    // A 16-byte integer is an unsigned one from 2^63 on, its upper half zero;
    // libplist keeps only the lower half of any other.
    constexpr unsigned char wideInteger = 0x14;
    constexpr std::size_t halfWidth = 8;
    if (marker == wideInteger && 2 * halfWidth < table.objectsEnd - offset)
        return ObjectReferences{.integerOutOfRange = bigEndianNumber(table.bytes, offset + 1, halfWidth) != 0};
    if (kind == data || kind == asciiString || kind == utf16String) {
        // One that does not fit is libplist's to refuse.
        const std::optional<ObjectLength> length = lengthOf(table, static_cast<std::size_t>(offset));
        const std::size_t unitSize = kind == utf16String ? 2 : 1;
        if (!length || length->count > (table.objectsEnd - length->contentStart) / unitSize)
            return ObjectReferences{};
        const std::string_view content = table.bytes.substr(length->contentStart, length->count * unitSize);
        return ObjectReferences{.stringFault = kind == data ? PropertyListShape::readable : stringFault(content, unitSize),
                                .bytes = content.size()};
    }
    if (kind != array && kind != set && kind != dictionary)
        return ObjectReferences{};
    const std::optional<ObjectLength> length = lengthOf(table, static_cast<std::size_t>(offset));
    if (!length)
        return std::nullopt;
    const std::uint64_t perEntry = kind == dictionary ? 2 : 1;
    if (length->count > (table.objectsEnd - length->contentStart) / table.referenceSize / perEntry)
        return std::nullopt;
    return ObjectReferences{true, length->contentStart, length->count * perEntry};
}

// The shape a value that is no container gives to the list holding it.
PropertyListShape leafShape(const ObjectReferences& leaf)
{
    if (leaf.integerOutOfRange)
        return PropertyListShape::integerOutOfRange;
    return leaf.stringFault;
}

// Depth first along the references with a path of our own, remembering the
// height and the value count of every finished object, so that an object
// referred to many times is measured once; a reference back into the path
// only lengthens the path until it passes the limit.
PropertyListShape binaryShape(std::string_view bytes, std::size_t deepestNesting)
{
    const std::optional<ObjectTable> table = objectTableOf(bytes);
    if (!table)
        return PropertyListShape::unreadable;
    const std::uint64_t mostValues = mostValuesIn(bytes.size());
    const std::uint64_t mostBytes = mostBytesIn(bytes.size());
    struct Measure {
        std::uint16_t height = 0; // one more than the object's height; 0 while unknown
        std::uint32_t values = 0;
        std::uint64_t bytes = 0; // of its strings, keys and data
    };
    std::vector<Measure> measured(table->objectCount);
    struct Step {
        std::uint64_t object;
        ObjectReferences references;
        std::uint64_t next = 0;
        std::size_t highestChild = 0;
        std::uint64_t values = 1;
        std::uint64_t bytes = 0;
    };
    std::vector<Step> path;
    const std::optional<ObjectReferences> top = referencesOf(*table, table->topObject);
    if (!top)
        return PropertyListShape::unreadable;
    if (!top->container)
        return leafShape(*top);
    path.push_back({table->topObject, *top});
    while (true) {
        Step& step = path.back();
        if (step.next == step.references.count) {
            const std::size_t height = step.highestChild + 1;
            if (path.size() - 1 + height > deepestNesting)
                return PropertyListShape::tooDeep;
            measured[step.object] = {static_cast<std::uint16_t>(height + 1), static_cast<std::uint32_t>(step.values),
                                     step.bytes};
            path.pop_back();
            if (path.empty())
                return PropertyListShape::readable;
            Step& parent = path.back();
            parent.highestChild = std::max(parent.highestChild, height);
            parent.values += step.values;
            parent.bytes += step.bytes;
            if (parent.values > mostValues)
                return PropertyListShape::tooLarge;
            if (parent.bytes > mostBytes)
                return PropertyListShape::tooManyBytes;
            continue;
        }
        const std::uint64_t child = bigEndianNumber(
            bytes, step.references.first + step.next * table->referenceSize, table->referenceSize);
        ++step.next;
        if (child >= table->objectCount)
            return PropertyListShape::unreadable;
        if (measured[child].height == 0) {
            const std::optional<ObjectReferences> references = referencesOf(*table, child);
            if (!references)
                return PropertyListShape::unreadable;
            if (references->container) {
                if (path.size() == deepestNesting)
                    return PropertyListShape::tooDeep;
                path.push_back({child, *references});
                continue;
            }
            if (const PropertyListShape shape = leafShape(*references); shape != PropertyListShape::readable)
                return shape;
            measured[child] = {1, 1, references->bytes};
        }
        step.highestChild = std::max<std::size_t>(step.highestChild, measured[child].height - 1u);
        step.values += measured[child].values;
        step.bytes += measured[child].bytes;
        if (step.values > mostValues)
            return PropertyListShape::tooLarge;
        if (step.bytes > mostBytes)
            return PropertyListShape::tooManyBytes;
    }
}

} // namespace

std::uint64_t mostValuesIn(std::size_t byteCount)
{
    constexpr std::uint64_t mostValues = std::uint64_t{1} << 21;
    return std::min<std::uint64_t>(byteCount, mostValues);
}

std::uint64_t mostBytesIn(std::size_t byteCount)
{
    constexpr std::uint64_t leastBound = std::uint64_t{64} << 20;
    return std::max<std::uint64_t>(byteCount, leastBound);
}

PropertyListShape binaryPropertyListShape(std::string_view bytes, std::size_t deepestNesting)
{
    // Heights are kept in 16 bits, value counts in 32.
    deepestNesting = std::min<std::size_t>(deepestNesting, std::numeric_limits<std::uint16_t>::max() - 2);
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) // more than libplist takes
        return PropertyListShape::unreadable;
    return binaryShape(bytes, deepestNesting);
}

} // namespace quarn::plist
