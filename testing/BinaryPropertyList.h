#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn::testing {

// One object of a binary property list written by hand: an array or a
// dictionary (its key references, then its value references) referring to
// other objects by their index, an ASCII or a UTF-16 string, data, an
// integer, a keyed archive's UID or the Boolean true.
struct BinaryObject {
    enum class Kind { array, dictionary, string, utf16String, data, integer, uid, trueValue } kind = Kind::array;
    std::vector<std::uint32_t> references;
    // A string's text (a UTF-16 one's big-endian units); data's bytes; an integer's
    // big-endian bytes, 1, 2, 4, 8 or 16 of them; a UID's, 1 to 16 of them.
    std::string text;
};

// An integer of `width` bytes holding the lowest bytes of `low` after the
// lowest of `high`: a 16-byte one holds both.
inline BinaryObject integerObject(std::uint64_t low, unsigned width = 8, std::uint64_t high = 0)
{
    std::string bytes;
    for (unsigned index = width; index-- > 0;) {
        const std::uint64_t half = index >= 8 ? high : low;
        bytes += static_cast<char>((half >> (index % 8 * 8)) & 0xff);
    }
    return {BinaryObject::Kind::integer, {}, bytes};
}

// A UID of one byte, as an archiver writes a small one.
inline BinaryObject uidObject(std::uint8_t number)
{
    return {BinaryObject::Kind::uid, {}, std::string(1, static_cast<char>(number))};
}

// The binary property list of the objects, object 0 at the top, with any
// references the caller gives: shared, circular or nested without bound,
// none of which a property-list writer would produce. Offsets and references
// take the fewest bytes that hold them, as a writer makes them.
inline std::string binaryPropertyList(const std::vector<BinaryObject>& objects)
{
    const auto bigEndian = [](std::string& bytes, std::uint64_t value, unsigned size) {
        bytes.resize(bytes.size() + size);
        for (auto byte = bytes.rbegin(); byte != bytes.rbegin() + size; ++byte, value >>= 8)
            *byte = static_cast<char>(value & 0xff);
    };
    const auto widthOf = [](std::uint64_t largest) {
        unsigned width = 1;
        while (width < 8 && largest >> (width * 8) != 0)
            ++width;
        return width;
    };
    const unsigned referenceSize = widthOf(objects.size() - 1);
    const auto header = [&](std::string& bytes, unsigned kind, std::size_t count) {
        if (count < 15) {
            bytes += static_cast<char>(kind << 4 | count);
        } else {
            bytes += static_cast<char>(kind << 4 | 0xf);
            bytes += '\x12';
            bigEndian(bytes, count, 4);
        }
    };
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const BinaryObject& object : objects) {
        offsets.push_back(bytes.size());
        switch (object.kind) {
        case BinaryObject::Kind::string:
            header(bytes, 0x5, object.text.size());
            bytes += object.text;
            continue;
        case BinaryObject::Kind::utf16String:
            header(bytes, 0x6, object.text.size() / 2);
            bytes += object.text;
            continue;
        case BinaryObject::Kind::data:
            header(bytes, 0x4, object.text.size());
            bytes += object.text;
            continue;
        case BinaryObject::Kind::integer:
            bytes += static_cast<char>(0x10 | std::countr_zero(static_cast<unsigned>(object.text.size())));
            bytes += object.text;
            continue;
        case BinaryObject::Kind::uid:
            bytes += static_cast<char>(0x80 | (object.text.size() - 1));
            bytes += object.text;
            continue;
        case BinaryObject::Kind::trueValue:
            bytes += '\x09';
            continue;
        case BinaryObject::Kind::array:
        case BinaryObject::Kind::dictionary:
            break;
        }
        const bool dictionary = object.kind == BinaryObject::Kind::dictionary;
        header(bytes, dictionary ? 0xd : 0xa, dictionary ? object.references.size() / 2 : object.references.size());
        std::size_t at = bytes.size();
        bytes.resize(at + object.references.size() * referenceSize);
        for (const std::uint32_t reference : object.references)
            for (unsigned index = referenceSize; index-- > 0;)
                bytes[at++] = static_cast<char>((reference >> (index * 8)) & 0xff);
    }
    const std::uint64_t tableStart = bytes.size();
    const unsigned offsetSize = widthOf(offsets.back());
    for (const std::uint64_t offset : offsets)
        bigEndian(bytes, offset, offsetSize);
    bytes.append(6, '\0');
    bytes += static_cast<char>(offsetSize);
    bytes += static_cast<char>(referenceSize);
    bigEndian(bytes, objects.size(), 8);
    bigEndian(bytes, 0, 8);
    bigEndian(bytes, tableStart, 8);
    return bytes;
}

// A dictionary that repeats a key at its top and in the dictionary it holds,
// in both forms: {a: 1, b: 2, a: 3, Nested: {a: 1, a: 2, a: 3}}. Both read as
// {a: 3, b: 2, Nested: {a: 3}}.
struct RepeatedKeys {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                      "<key>a</key><integer>1</integer><key>b</key><integer>2</integer><key>a</key><integer>3</integer>"
                      "<key>Nested</key><dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer>"
                      "<key>a</key><integer>3</integer></dict></dict></plist>";
    // Keys a (1), b (2), Nested (3); values 1 (4), 2 (5), 3 (6) and the nested dictionary (7).
    std::string binary = binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2, 1, 3, 4, 5, 6, 7}, {}},
                                             {BinaryObject::Kind::string, {}, "a"},
                                             {BinaryObject::Kind::string, {}, "b"},
                                             {BinaryObject::Kind::string, {}, "Nested"},
                                             integerObject(1, 1),
                                             integerObject(2, 1),
                                             integerObject(3, 1),
                                             {BinaryObject::Kind::dictionary, {1, 1, 1, 4, 5, 6}, {}}});
};

} // namespace quarn::testing
