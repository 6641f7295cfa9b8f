#pragma once

#include "platform/KeyedHash.h"

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::plist {

// The binary list holding only a copy of the node, whose object starts at
// kLoneObjectOffset: how a value that libplist's calls do not give whole (a
// date's 64-bit float, an integer's width) is read out of it.
constexpr std::size_t kLoneObjectOffset = 8;
std::string loneObjectList(plist_t node);

// The date's seconds since 2001 as libplist keeps them, a 64-bit float.
double dateSecondsOf(plist_t date);

// Whether the integer is one from 2^63 on rather than a negative one. libplist
// compares two integers by their width as well as their 64 bits, and an
// integer set through its calls has the width of a signed one.
bool isWideUnsigned(plist_t node);

// Builds a tree of libplist's nodes in time linear in its values, in which a
// dictionary holds each key once: in its first place, with its last value.
// libplist 2.2 searches a dictionary for every key set in it (and so does its
// copy of one), in a table of a fixed size, so that a dictionary of a million
// keys set one by one took minutes. The values are written as a binary list,
// each container after what it holds, which libplist's binary reader builds
// without a search.
class PropertyListBuilder {
public:
    PropertyListBuilder();

    // A container holds what is added until it ends; it is then added
    // itself. Room is made for as many values as expected.
    void beginArray(std::size_t expectedElements = 0);
    void beginDictionary(std::size_t expectedKeys = 0);
    void end();
    // The key of the value added next to the dictionary begun last.
    void key(std::string_view key);

    // Added to the container begun last, or the top value when none is open.
    void boolean(bool value);
    // The integer's 64 bits; `wide`: a number from 2^63 on, kept unsigned.
    void integer(std::uint64_t bits, bool wide = false);
    void real(double number);
    void date(double secondsSinceReference);
    void string(std::string_view text);
    void data(std::string_view bytes);
    // A copy of a value that holds no other.
    void leaf(plist_t value);
    // In place of the value of the key given last, which a later repeat of
    // the key replaces: the key takes its place in the dictionary, and its
    // value is the one given with its last repeat. Nothing is written for
    // the value replaced.
    void replacedValue();

    // The tree of the top value, which the caller owns.
    plist_t build();

private:
    using Object = std::uint32_t;
    // The value of an entry whose key a later entry repeats, until then.
    static constexpr Object kNoValue = std::numeric_limits<Object>::max();

    struct Open {
        bool dictionary = false;
        std::vector<Object> keys; // a dictionary's, beside their values
        std::vector<Object> values;
        // A dictionary's entries by the keyed hashes of their keys (which no
        // list can aim at one slot), whose texts are those of the key objects
        // written: an entry's index and 1, or 0 for none; at most half full.
        std::vector<std::uint32_t> entries;
        std::string nextKey;
    };

    Object begunObject();
    void appendLength(unsigned char kind, std::uint64_t length);
    void add(Object value);
    // The text of a string object written.
    std::string_view textOf(Object string) const;
    // The slot of `key` in the dictionary's entries: the one holding it, or
    // the empty one where it goes.
    std::uint32_t& slotOf(Open& dictionary, std::string_view key) const;
    void makeRoomForEntries(Open& dictionary, std::size_t count) const;

    std::string bytes_;
    std::vector<std::uint64_t> offsets_;
    std::vector<Open> open_;
    std::optional<Object> top_;
};

// The entries of a list's dictionaries that a later entry of the same key
// replaces: found in a first reading of the list, told in a second one that
// builds it, so that the builder is given replacedValue() in their place.
class ReplacedEntries {
public:
    // The first reading: a dictionary begun, each of its entries by its key, its end.
    void beginDictionary() { open_.emplace_back(); }
    void entry(std::string_view key);
    void endDictionary() { open_.pop_back(); }

    // The second reading: whether the next entry, in the order of the first, is replaced.
    bool nextIsReplaced() { return replaced_.at(next_++); }

private:
    std::vector<bool> replaced_;
    std::vector<KeyedMap<std::size_t>> open_; // each key's last entry
    std::size_t next_ = 0;
};

} // namespace quarn::plist
