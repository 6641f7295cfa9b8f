#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::testing {

// One object of a binary property list written by hand: an array or a
// dictionary (its key references, then its value references) referring to
// other objects by their index, or an ASCII string.
struct BinaryObject {
    enum class Kind { array, dictionary, string } kind = Kind::array;
    std::vector<std::uint32_t> references;
    std::string text;
};

// The binary property list of the objects, object 0 at the top, with any
// references the caller gives: shared, circular or nested without bound,
// none of which a property-list writer would produce.
inline std::string binaryPropertyList(const std::vector<BinaryObject>& objects)
{
    const auto bigEndian = [](std::string& bytes, std::uint64_t value, int size) {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    };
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
        if (object.kind == BinaryObject::Kind::string) {
            header(bytes, 0x5, object.text.size());
            bytes += object.text;
            continue;
        }
        const bool dictionary = object.kind == BinaryObject::Kind::dictionary;
        header(bytes, dictionary ? 0xd : 0xa, dictionary ? object.references.size() / 2 : object.references.size());
        for (const std::uint32_t reference : object.references)
            bigEndian(bytes, reference, 4);
    }
    const std::uint64_t tableStart = bytes.size();
    for (const std::uint64_t offset : offsets)
        bigEndian(bytes, offset, 4);
    bytes.append(6, '\0');
    bytes += '\x04'; // offset size
    bytes += '\x04'; // reference size
    bigEndian(bytes, objects.size(), 8);
    bigEndian(bytes, 0, 8);
    bigEndian(bytes, tableStart, 8);
    return bytes;
}

} // namespace quarn::testing
