#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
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

// The string object of the UTF-8 text, as a writer makes it: ASCII when it
// is, UTF-16 otherwise.
inline BinaryObject stringObject(std::string_view text)
{
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t character = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t index = 1; index < length && at + index < text.size(); ++index)
            character = character << 6 | (static_cast<unsigned char>(text[at + index]) & 0x3F);
        at += length;
        if (character >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(character);
        }
    }
    if (units.size() == text.size())
        return {BinaryObject::Kind::string, {}, std::string(text)};
    std::string bigEndianUnits;
    for (const char16_t unit : units) {
        bigEndianUnits += static_cast<char>(unit >> 8);
        bigEndianUnits += static_cast<char>(unit & 0xff);
    }
    return {BinaryObject::Kind::utf16String, {}, bigEndianUnits};
}

// A binary dictionary of `keys` entries, each key of `keyOf`, the values 256
// shared integers; written by hand, as libplist's binary writer puts every
// string in a table of 4096 chains.
inline std::string binaryDictionary(std::uint32_t keys, const std::function<std::string(std::uint32_t)>& keyOf)
{
    std::vector<BinaryObject> objects{{BinaryObject::Kind::dictionary, {}, {}}};
    for (std::uint32_t index = 0; index < keys; ++index) {
        objects[0].references.push_back(1 + index);
        objects.push_back(stringObject(keyOf(index)));
    }
    for (std::uint32_t index = 0; index < keys; ++index)
        objects[0].references.push_back(1 + keys + index % 256);
    for (std::uint64_t value = 0; value < 256; ++value)
        objects.push_back(integerObject(value, 1));
    return binaryPropertyList(objects);
}

// An XML dictionary of `keys` entries, each key of `keyOf`, an integer each.
inline std::string xmlDictionary(std::uint32_t keys, const std::function<std::string(std::uint32_t)>& keyOf)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    for (std::uint32_t index = 0; index < keys; ++index)
        xml += "<key>" + keyOf(index) + "</key><integer>" + std::to_string(index % 256) + "</integer>";
    return xml + "</dict></plist>";
}

// Markup alone, which holds no property list: a declaration, a comment, a
// DOCTYPE, and a declaration and a DOCTYPE cut in the blank before <plist>.
struct ListWithoutTopValue {
    const char* name;
    std::string bytes;
};

inline std::vector<ListWithoutTopValue> listsWithoutTopValue()
{
    const std::string doctype = R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" )"
                                R"("http://www.apple.com/DTDs/PropertyList-1.0.dtd">)";
    return {
        {"a declaration", R"(<?xml version="1.0"?>)"},
        {"a comment", "<!-- preferences -->"},
        {"a DOCTYPE", doctype},
        {"a declaration and a DOCTYPE cut in a blank", R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n" + doctype + "\n"},
    };
}

// The text in UTF-16 of the byte order after its byte-order mark, as the
// platform writes an XML list in UTF-16 when asked.
inline std::string utf16WithMark(std::u16string_view text, std::endian order)
{
    std::string bytes;
    for (const char16_t unit : std::u16string(u"\uFEFF") + std::u16string(text)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xff);
        bytes += order == std::endian::big ? high : low;
        bytes += order == std::endian::big ? low : high;
    }
    return bytes;
}

// One XML list of a dictionary in several scripts, a character beyond
// U+FFFF among them: in UTF-8 without a mark, and the same list with UTF-8's
// mark and in UTF-16 of each byte order.
struct MarkedXmlList {
    const char* name;
    std::string bytes;
};

inline std::string xmlListInUtf8()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Region</key><string>Z\u00FCrich \U0001F5FA</string>"
           "<key>Greeting</key><string>\u65E5\u672C \u0928\u092E\u0938\u094D\u0924\u0947 A &amp; B</string>"
           "<key>Count</key><integer>-7</integer><key>Seen</key><date>2024-05-01T14:03:22Z</date>"
           "<key>Flags</key><array><true/><real>1.5</real></array></dict></plist>\n";
}

inline std::vector<MarkedXmlList> markedXmlLists()
{
    const std::u16string utf16 =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><dict>"
        u"<key>Region</key><string>Z\u00FCrich \U0001F5FA</string>"
        u"<key>Greeting</key><string>\u65E5\u672C \u0928\u092E\u0938\u094D\u0924\u0947 A &amp; B</string>"
        u"<key>Count</key><integer>-7</integer><key>Seen</key><date>2024-05-01T14:03:22Z</date>"
        u"<key>Flags</key><array><true/><real>1.5</real></array></dict></plist>\n";
    return {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + xmlListInUtf8()},
        {"UTF-16 (little-endian)", utf16WithMark(utf16, std::endian::little)},
        {"UTF-16 (big-endian)", utf16WithMark(utf16, std::endian::big)},
    };
}

// The bytes that keys of the property lists below are made of: printable
// ASCII but for the characters XML and the text form give a meaning.
constexpr std::string_view kKeyCharacters = "!#$%()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`"
                                            "abcdefghijklmnopqrstuvwxyz{|}~";

// Whether the 8 bytes are whole characters of UTF-8 that a key may hold:
// kKeyCharacters, and letters of two and three bytes (U+00C0 to U+07FF,
// U+1000 to U+CFFF and U+E000 to U+EFFF), nothing a reader could refuse.
inline bool isBlockOfKeyCharacters(std::string_view block)
{
    const auto continuation = [&](std::size_t at) {
        return at < block.size() && (static_cast<unsigned char>(block[at]) & 0xC0) == 0x80;
    };
    for (std::size_t at = 0; at < block.size();) {
        const auto lead = static_cast<unsigned char>(block[at]);
        if (lead < 0x80 && kKeyCharacters.find(static_cast<char>(lead)) != std::string_view::npos)
            at += 1;
        else if (lead >= 0xC3 && lead <= 0xDF && continuation(at + 1))
            at += 2;
        else if (((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE) && continuation(at + 1) && continuation(at + 2))
            at += 3;
        else
            return false;
    }
    return true;
}

// 8 bytes of characters a key may hold (isBlockOfKeyCharacters) drawn at random.
inline std::string randomBlockOfKeyCharacters(std::mt19937& random)
{
    std::string block;
    while (block.size() < 8) {
        const std::size_t left = 8 - block.size();
        const std::uint32_t kind = left == 1 ? 0 : random() % (left == 2 ? 2 : 3);
        if (kind == 0) {
            block += kKeyCharacters[random() % kKeyCharacters.size()];
        } else if (kind == 1) {
            block += static_cast<char>(0xC3 + random() % 29);
            block += static_cast<char>(0x80 + random() % 64);
        } else {
            const std::uint32_t lead = 0xE1 + random() % 13;
            block += static_cast<char>(lead == 0xED ? 0xEE : lead);
            block += static_cast<char>(0x80 + random() % 64);
            block += static_cast<char>(0x80 + random() % 64);
        }
    }
    return block;
}

// `count` keys of one length, of characters a key may hold, to which
// libstdc++'s hash of a text (std::hash, a 64-bit MurmurHash of a fixed
// seed) gives one value: a table of that hash, whatever its size, puts them
// in one slot. The hash takes a text in blocks of 8 bytes, each mixed on its
// own and added to its state, which is then multiplied by an odd number. A
// block and its partner whose mixed values differ in their top bit alone
// leave states that differ in their top bit alone, which the multiplication
// keeps and a second such difference takes back: keys whose blocks are each
// the one or its partner, its partner an even number of times, leave one
// state. The pair is found among random blocks of letters in a few thousand
// tries.
inline std::vector<std::string> keysOfOneStdHash(std::size_t count)
{
    constexpr std::uint64_t multiplier = 0xc6a4a7935bd1e995ULL;
    constexpr std::uint64_t topBit = 1ULL << 63;
    std::uint64_t inverse = multiplier; // of the multiplier, modulo 2^64 (Newton's method)
    for (int step = 0; step < 6; ++step)
        inverse *= 2 - multiplier * inverse;
    const auto shiftMix = [](std::uint64_t value) { return value ^ (value >> 47); };
    const auto mixed = [&](std::uint64_t block) { return shiftMix(block * multiplier) * multiplier; };
    const auto blockOfMixed = [&](std::uint64_t value) { return shiftMix(value * inverse) * inverse; };
    // As the hash reads a block: little-endian.
    const auto numberOf = [](std::string_view bytes) {
        std::uint64_t number = 0;
        for (std::size_t index = 8; index-- > 0;)
            number = number << 8 | static_cast<unsigned char>(bytes[index]);
        return number;
    };
    const auto bytesOf = [](std::uint64_t number) {
        std::string bytes(8, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(number & 0xff);
            number >>= 8;
        }
        return bytes;
    };
    std::mt19937 random(77);
    std::string block;
    std::string partner;
    do {
        block = randomBlockOfKeyCharacters(random);
        partner = bytesOf(blockOfMixed(mixed(numberOf(block)) ^ topBit));
    } while (!isBlockOfKeyCharacters(partner));
    std::size_t choices = 0; // blocks chosen freely; one more makes the partners' count even
    while ((std::size_t{1} << choices) < count)
        ++choices;
    std::vector<std::string> keys;
    for (std::size_t index = 0; index < count; ++index) {
        std::string key;
        bool odd = false;
        for (std::size_t choice = 0; choice < choices; ++choice) {
            const bool partnered = (index >> choice & 1) != 0;
            odd = odd != partnered;
            key += partnered ? partner : block;
        }
        keys.push_back(key + (odd ? partner : block));
    }
    return keys;
}

// Keys of random blocks of characters a key may hold
// (randomBlockOfKeyCharacters), of the lengths of `like`'s keys.
inline std::vector<std::string> randomKeysLike(const std::vector<std::string>& like, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> keys;
    for (const std::string& key : like) {
        std::string randomKey;
        while (randomKey.size() < key.size())
            randomKey += randomBlockOfKeyCharacters(random);
        keys.push_back(randomKey.substr(0, key.size()));
    }
    return keys;
}

} // namespace quarn::testing
