#pragma once

#include "platform/plist/PropertyListBuilder.h"

#include <plist/plist.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace quarn::plist {

// The children of an array or a dictionary in order, each its own node (no
// copy), through libplist's iterators: libplist 2.2 finds an array element by
// its index by walking the array from its start. A value of another type has
// no children.
class Children {
public:
    explicit Children(plist_t container);

    // The next child, or nothing after the last; `key`, when given, receives
    // a dictionary entry's key.
    plist_t next(std::string* key = nullptr);

private:
    plist_t container_;
    plist_type type_;
    std::unique_ptr<void, decltype(&std::free)> iterator_{nullptr, &std::free};
};

// Levels of arrays and dictionaries in the tree, found without recursion:
// 1 for a container of other values only, 0 for a lone value.
std::size_t nestingOf(plist_t root);

// Whether a dictionary of the tree may hold a key more than once, as a binary
// list's may: true when one does, and on the rare clash of two keys' hashes.
// Found without recursion.
bool mayRepeatAKey(plist_t root);

// A copy of the tree, made through PropertyListBuilder without recursion and
// in time linear in its values whatever its keys (libplist's own copy inserts
// each key of a large dictionary into a table of a fixed size). A dictionary
// holds each key once: in its first place, with its last value, as
// libplist's XML reader keeps a repeated key; nothing is built of a value
// that a repeat replaces. `adjustDate`, when given, gives each date's seconds
// since 2001 in the copy from its own. libplist builds the copy with its
// recursion, so the tree must nest within its limit.
using DateAdjustment = std::function<double(double secondsSinceReference)>;
plist_t copyTree(plist_t root, const DateAdjustment& adjustDate = {});
// The same copy, added to what the builder builds as its next value.
void appendCopy(PropertyListBuilder& builder, plist_t root, const DateAdjustment& adjustDate = {});

// Frees the tree, which may nest deeper than libplist's own free can recurse:
// parts nested `deepestFreedWhole` levels are taken off leaf-first and freed
// whole, and then the rest.
void freeTree(plist_t root, std::size_t deepestFreedWhole);

} // namespace quarn::plist
