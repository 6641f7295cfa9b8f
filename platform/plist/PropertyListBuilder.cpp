/*
 * Writes values into one string as a binary property list, then has libplist read the finished
 * list into a tree. Writing a value records its offset, whose index becomes the value's number;
 * add() then puts that number in the innermost open container or makes it the top value. Open
 * containers wait on a stack and are written when they end, after their contents. build() adds the
 * offset table and the trailer, so it comes last. Separately, ReplacedEntries numbers dictionary
 * entries across a first reading and marks those whose key comes again.
 */
#include "platform/plist/PropertyListBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quarn::plist {
namespace {

// Markers of the binary form: a kind in the high four bits, a length or a
// width in the low four.
constexpr unsigned char kFalse = 0x08, kTrue = 0x09, kInteger = 0x10, kReal = 0x20, kDate = 0x33, kData = 0x40,
                        kAsciiString = 0x50, kUid = 0x80, kArray = 0xA0, kDictionary = 0xD0;
// In the low four bits, says that the length follows as an integer object; 14 is thus the longest
// length held in the marker itself.
constexpr unsigned char kLengthFollows = 0x0F;
constexpr unsigned char kEightBytes = 3, kSixteenBytes = 4; // an integer's width, as a power of two
// References and offsets have fixed widths because containers are written before the final number
// of objects is known.
constexpr std::size_t kReferenceSize = sizeof(std::uint32_t);
constexpr std::size_t kOffsetSize = sizeof(std::uint64_t);

// `size` is at most 8. 0x1234 in four bytes becomes 00 00 12 34; higher bytes that do not fit are
// dropped.
void appendBigEndian(std::string& bytes, std::uint64_t number, std::size_t size)
{
    std::array<char, sizeof(number)> digits{};
    for (std::size_t index = 0; index < size; ++index)
        digits[size - 1 - index] = static_cast<char>((number >> (index * 8)) & 0xff);
    bytes.append(digits.data(), size);
}

// The caller makes sure that eight bytes are there. The cast keeps a byte above 0x7f from being
// sign-extended over the rest.
std::uint64_t bigEndianNumber(std::string_view bytes, std::size_t at)
{
    std::uint64_t number = 0;
    for (std::size_t index = at; index < at + 8; ++index)
        number = number << 8 | static_cast<unsigned char>(bytes[index]);
    return number;
}

} // namespace

std::string loneObjectList(plist_t node)
{
    // The copy has no parent, so it can be the root of a list of its own.
    const std::unique_ptr<void, decltype(&plist_free)> alone(plist_copy(node), &plist_free);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(alone.get(), &bytes, &length);
    const std::unique_ptr<char, decltype(&plist_to_bin_free)> owner(bytes, &plist_to_bin_free);
    if (!bytes || length <= kLoneObjectOffset)
        throw std::runtime_error("libplist did not write a lone value");
    return std::string(bytes, length);
}

double dateSecondsOf(plist_t node)
{
    const std::string bytes = loneObjectList(node);
    // A date takes nine bytes: its marker and a big-endian 64-bit float.
    if (bytes.size() < kLoneObjectOffset + 9 || static_cast<unsigned char>(bytes[kLoneObjectOffset]) != kDate)
        throw std::runtime_error("libplist did not write a date");
    return std::bit_cast<double>(bigEndianNumber(bytes, kLoneObjectOffset + 1));
}

// The 64 bits alone cannot tell: -1 and 2^64-1 both read as all ones. The node is therefore
// compared with a signed integer of the same bits, and only the negative number equals it.
bool isWideUnsigned(plist_t node)
{
    std::uint64_t number = 0;
    plist_get_uint_val(node, &number);
    if (number >> 63 == 0)
        return false;
    // One node per thread is kept and reused, which saves an allocation per call and needs no
    // lock.
    thread_local const std::unique_ptr<void, decltype(&plist_free)> signedOne(plist_new_uint(0), &plist_free);
    plist_set_uint_val(signedOne.get(), number);
    return plist_compare_node_value(node, signedOne.get()) == 0;
}

PropertyListBuilder::PropertyListBuilder() : bytes_("bplist00") {}

void PropertyListBuilder::beginArray(std::size_t expectedElements) { open_.emplace_back().values.reserve(expectedElements); }

void PropertyListBuilder::beginDictionary(std::size_t expectedKeys)
{
    Open& dictionary = open_.emplace_back();
    dictionary.dictionary = true;
    dictionary.keys.reserve(expectedKeys);
    dictionary.values.reserve(expectedKeys);
    // With no keys expected this makes no table; add() makes one for the first key.
    makeRoomForEntries(dictionary, expectedKeys);
}

// A container must be open. The key is kept in that container's own record, so a nested dictionary
// given as its value does not overwrite it.
void PropertyListBuilder::key(std::string_view key) { open_.back().nextKey.assign(key); }

void PropertyListBuilder::end()
{
    // Taken off the stack first, so that add() below puts it in its parent and not in itself.
    Open container = std::move(open_.back());
    open_.pop_back();
    if (std::find(container.values.begin(), container.values.end(), kNoValue) != container.values.end())
        throw std::logic_error("a dictionary ended before the last value of a key it repeats");
    const Object object = begunObject();
    appendLength(container.dictionary ? kDictionary : kArray, container.values.size());
    // All keys come before all values, and the length counts pairs: two entries give 0xD2, two key
    // references and two value references, 16 bytes. An array has no keys, so only its values are
    // written.
    for (const std::vector<Object>* references : {&container.keys, &container.values})
        for (const Object reference : *references)
            appendBigEndian(bytes_, reference, kReferenceSize);
    add(object);
}

void PropertyListBuilder::boolean(bool value)
{
    const Object object = begunObject();
    bytes_ += static_cast<char>(value ? kTrue : kFalse);
    add(object);
}

void PropertyListBuilder::integer(std::uint64_t bits, bool wide)
{
    // A number from 2^63 is kept as the 16-byte integer, its upper half zero.
    const Object object = begunObject();
    // The marker is 0x13 for eight bytes and 0x14 for sixteen.
    bytes_ += static_cast<char>(kInteger | (wide ? kSixteenBytes : kEightBytes));
    if (wide)
        appendBigEndian(bytes_, 0, 8);
    appendBigEndian(bytes_, bits, 8);
    add(object);
}

void PropertyListBuilder::real(double number)
{
    const Object object = begunObject();
    bytes_ += static_cast<char>(kReal | kEightBytes);
    appendBigEndian(bytes_, std::bit_cast<std::uint64_t>(number), 8);
    add(object);
}

void PropertyListBuilder::date(double secondsSinceReference)
{
    const Object object = begunObject();
    bytes_ += static_cast<char>(kDate);
    appendBigEndian(bytes_, std::bit_cast<std::uint64_t>(secondsSinceReference), 8);
    add(object);
}

void PropertyListBuilder::string(std::string_view text)
{
    // The ASCII form, whose bytes libplist takes as they are: UTF-8 reads back unchanged.
    const Object object = begunObject();
    appendLength(kAsciiString, text.size());
    bytes_ += text;
    add(object);
}

void PropertyListBuilder::data(std::string_view bytes)
{
    const Object object = begunObject();
    appendLength(kData, bytes.size());
    bytes_ += bytes;
    add(object);
}

void PropertyListBuilder::leaf(plist_t value)
{
    switch (plist_get_node_type(value)) {
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(value, &flag);
        boolean(flag != 0);
        return;
    }
    case PLIST_UINT: {
        std::uint64_t number = 0;
        plist_get_uint_val(value, &number);
        integer(number, isWideUnsigned(value));
        return;
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(value, &number);
        real(number);
        return;
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(value, &length);
        string(std::string_view(text ? text : "", text ? length : 0));
        return;
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(value, &length);
        data(std::string_view(bytes ? bytes : "", bytes ? length : 0));
        return;
    }
    case PLIST_UID: {
        std::uint64_t number = 0;
        plist_get_uid_val(value, &number);
        std::size_t width = 1;
        // The smallest of 1, 2, 4 or 8 bytes that holds the number: 300 needs two, and its marker
        // is 0x81, the width less one. Testing the width first avoids a shift by 64, which is
        // undefined.
        while (width < 8 && number >> (width * 8) != 0)
            width *= 2;
        const Object object = begunObject();
        bytes_ += static_cast<char>(kUid | (width - 1));
        appendBigEndian(bytes_, number, width);
        add(object);
        return;
    }
    default:
        // Whatever is left is taken for a date; dateSecondsOf() throws when libplist writes
        // anything else for it.
        date(dateSecondsOf(value));
        return;
    }
}

void PropertyListBuilder::replacedValue() { add(kNoValue); }

plist_t PropertyListBuilder::build()
{
    if (!top_ || !open_.empty())
        throw std::logic_error("a property list built before its top value ended");
    // Taken before the table is appended, since the trailer must say where the table starts. The
    // table goes into bytes_ itself, so the builder is used up by this call.
    const std::uint64_t tableStart = bytes_.size();
    for (const std::uint64_t offset : offsets_)
        appendBigEndian(bytes_, offset, kOffsetSize);
    // The trailer is 32 bytes: six zeros, the two widths, then the object count, the top object's
    // number and the table's start in eight bytes each.
    bytes_.append(6, '\0');
    bytes_ += static_cast<char>(kOffsetSize);
    bytes_ += static_cast<char>(kReferenceSize);
    appendBigEndian(bytes_, offsets_.size(), 8);
    appendBigEndian(bytes_, *top_, 8);
    appendBigEndian(bytes_, tableStart, 8);
    // libplist takes the length as 32 bits, so a larger one would be cut short by the cast.
    if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a property list too large for libplist");
    plist_t root = nullptr;
    plist_from_bin(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()), &root);
    if (!root)
        throw std::runtime_error("libplist did not read a list it was given");
    return root;
}

// Must be called just before the object's first byte is appended, as the current end of bytes_
// becomes its offset. The limit keeps the highest number free for kNoValue.
PropertyListBuilder::Object PropertyListBuilder::begunObject()
{
    if (offsets_.size() == std::numeric_limits<Object>::max())
        throw std::length_error("a property list of too many values");
    offsets_.push_back(bytes_.size());
    return static_cast<Object>(offsets_.size() - 1);
}

void PropertyListBuilder::appendLength(unsigned char kind, std::uint64_t length)
{
    // A string of 5 bytes starts with 0x55; one of 20 starts with 0x5F 0x13 and eight bytes ending
    // in 0x14. textOf() relies on this layout.
    if (length < kLengthFollows) {
        bytes_ += static_cast<char>(kind | length);
        return;
    }
    bytes_ += static_cast<char>(kind | kLengthFollows);
    bytes_ += static_cast<char>(kInteger | kEightBytes);
    appendBigEndian(bytes_, length, 8);
}

void PropertyListBuilder::add(Object value)
{
    if (value == kNoValue && (open_.empty() || !open_.back().dictionary))
        throw std::logic_error("a property-list value replaced outside a dictionary");
    if (open_.empty()) {
        top_ = value;
        return;
    }
    Open& container = open_.back();
    if (!container.dictionary) {
        container.values.push_back(value);
        return;
    }
    // Room comes first: slotOf() needs an empty slot to stop at, and growing the table later would
    // leave `slot` dangling.
    makeRoomForEntries(container, container.values.size() + 1);
    std::uint32_t& slot = slotOf(container, container.nextKey);
    // A repeated key keeps its first place and takes the newer value: a=1, b=2, a=3 gives a=3,
    // b=2. A replaced value's object stays in the bytes, but nothing refers to it.
    if (slot != 0) {
        if (value != kNoValue)
            container.values[slot - 1] = value;
        return;
    }
    // The key is written once, when first seen. This changes bytes_ and offsets_ but not the
    // table, so `slot` stays valid.
    const Object key = begunObject();
    appendLength(kAsciiString, container.nextKey.size());
    bytes_ += container.nextKey;
    container.keys.push_back(key);
    container.values.push_back(value);
    slot = static_cast<std::uint32_t>(container.values.size());
}

// The view points into bytes_, so it lasts only until the next append.
std::string_view PropertyListBuilder::textOf(Object string) const
{
    const std::size_t offset = offsets_[string];
    const auto marker = static_cast<unsigned char>(bytes_[offset]);
    if ((marker & kLengthFollows) != kLengthFollows)
        return std::string_view(bytes_).substr(offset + 1, marker & kLengthFollows);
    // The marker and the integer's marker take two bytes and the length eight, so the text begins
    // ten bytes in.
    std::uint64_t length = 0;
    for (std::size_t index = offset + 2; index < offset + 10; ++index)
        length = length << 8 | static_cast<unsigned char>(bytes_[index]);
    return std::string_view(bytes_).substr(offset + 10, length);
}

std::uint32_t& PropertyListBuilder::slotOf(Open& dictionary, std::string_view key) const
{
    // The table's size is a power of two, so the mask wraps the search: in a table of 8, slot 7 is
    // followed by slot 0. The search ends because at least half of the slots are empty.
    const std::size_t mask = dictionary.entries.size() - 1;
    for (std::size_t slot = KeyedHash{}(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = dictionary.entries[slot];
        if (entry == 0 || textOf(dictionary.keys[entry - 1]) == key)
            return dictionary.entries[slot];
    }
}

void PropertyListBuilder::makeRoomForEntries(Open& dictionary, std::size_t count) const
{
    if (2 * count <= dictionary.entries.size())
        return;
    // Five entries need 10 slots, rounded up to 16; the smallest table has 8. The empty table is
    // put in place before the old entries are placed again, because slotOf() searches the
    // dictionary's current one.
    const std::vector<std::uint32_t> placed = std::exchange(dictionary.entries, std::vector<std::uint32_t>(
                                                                std::bit_ceil(std::max<std::size_t>(2 * count, 8))));
    for (const std::uint32_t entry : placed)
        if (entry != 0)
            slotOf(dictionary, textOf(dictionary.keys[entry - 1])) = entry;
}

void ReplacedEntries::entry(std::string_view key)
{
    const std::size_t entry = replaced_.size();
    replaced_.push_back(false);
    // `first` is true when the key is new to this dictionary. Otherwise its previous entry is
    // marked and this one becomes the last: keys a, b, a numbered 0, 1, 2 mark only 0.
    const auto [last, first] = open_.back().try_emplace(std::string(key), entry);
    if (!first) {
        replaced_[last->second] = true;
        last->second = entry;
    }
}

} // namespace quarn::plist
