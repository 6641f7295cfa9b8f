#include "platform/plist/PropertyListTree.h"

#include "platform/KeyedHash.h"
#include "platform/plist/PropertyListBuilder.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace quarn::plist {
namespace {

bool isContainer(plist_t node)
{
    const plist_type type = plist_get_node_type(node);
    return type == PLIST_ARRAY || type == PLIST_DICT;
}

// Frees a child of the container, found by its own node.
void removeChild(plist_t container, plist_t child)
{
    if (plist_get_node_type(container) == PLIST_ARRAY) {
        plist_array_item_remove(child);
        return;
    }
    char* key = nullptr;
    plist_get_key_val(plist_dict_item_get_key(child), &key);
    const std::unique_ptr<char, decltype(&std::free)> owner(key, &std::free);
    plist_dict_remove_item(container, key);
}

} // namespace

Children::Children(plist_t container) : container_(container), type_(plist_get_node_type(container))
{
    void* iterator = nullptr;
    if (type_ == PLIST_ARRAY)
        plist_array_new_iter(container_, &iterator);
    else if (type_ == PLIST_DICT)
        plist_dict_new_iter(container_, &iterator);
    iterator_.reset(iterator);
}

plist_t Children::next(std::string* key)
{
    plist_t child = nullptr;
    if (type_ == PLIST_ARRAY) {
        plist_array_next_item(container_, iterator_.get(), &child);
    } else if (type_ == PLIST_DICT) {
        char* name = nullptr;
        plist_dict_next_item(container_, iterator_.get(), key ? &name : nullptr, &child);
        const std::unique_ptr<char, decltype(&std::free)> owner(name, &std::free);
        if (key && name)
            *key = name;
    }
    return child;
}

std::size_t nestingOf(plist_t root)
{
    if (!isContainer(root))
        return 0;
    std::vector<Children> path;
    path.emplace_back(root);
    std::size_t deepest = 1;
    while (!path.empty()) {
        if (const plist_t child = path.back().next()) {
            if (isContainer(child)) {
                path.emplace_back(child);
                deepest = std::max(deepest, path.size());
            }
        } else {
            path.pop_back();
        }
    }
    return deepest;
}

bool mayRepeatAKey(plist_t root)
{
    // Hashes rather than keys: a clash only costs a copy that changes nothing,
    // and no list can aim at one, the hash being keyed.
    std::vector<std::size_t> hashes;
    const auto repeatsAKey = [&](plist_t dictionary) {
        hashes.clear();
        Children entries(dictionary);
        std::string key;
        while (entries.next(&key))
            hashes.push_back(KeyedHash{}(key));
        std::sort(hashes.begin(), hashes.end());
        return std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end();
    };
    if (!isContainer(root))
        return false;
    if (plist_get_node_type(root) == PLIST_DICT && repeatsAKey(root))
        return true;
    std::vector<Children> path;
    path.emplace_back(root);
    while (!path.empty()) {
        if (const plist_t child = path.back().next()) {
            if (plist_get_node_type(child) == PLIST_DICT && repeatsAKey(child))
                return true;
            if (isContainer(child))
                path.emplace_back(child);
        } else {
            path.pop_back();
        }
    }
    return false;
}

namespace {

// Which entries of the dictionary a later entry of the same key replaces, in order.
std::vector<bool> replacedEntries(plist_t dictionary)
{
    std::vector<bool> replaced;
    replaced.reserve(plist_dict_get_size(dictionary));
    KeyedMap<std::size_t> lastEntryOf;
    Children entries(dictionary);
    std::string key;
    while (entries.next(&key)) {
        const auto [entry, first] = lastEntryOf.try_emplace(key, replaced.size());
        if (!first) {
            replaced[entry->second] = true;
            entry->second = replaced.size();
        }
        replaced.push_back(false);
    }
    return replaced;
}

} // namespace

plist_t copyTree(plist_t root, const DateAdjustment& adjustDate)
{
    PropertyListBuilder copy;
    appendCopy(copy, root, adjustDate);
    return copy.build();
}

void appendCopy(PropertyListBuilder& copy, plist_t root, const DateAdjustment& adjustDate)
{
    const auto copyLeaf = [&](plist_t leaf) {
        if (adjustDate && plist_get_node_type(leaf) == PLIST_DATE)
            copy.date(adjustDate(dateSecondsOf(leaf)));
        else
            copy.leaf(leaf);
    };
    if (!isContainer(root)) {
        copyLeaf(root);
        return;
    }
    struct Level {
        Children children;
        bool dictionary;
        std::vector<bool> replaced; // a dictionary's entries that a later one replaces
        std::size_t next = 0;
    };
    std::vector<Level> path;
    const auto begin = [&](plist_t container) {
        const bool dictionary = plist_get_node_type(container) == PLIST_DICT;
        if (dictionary)
            copy.beginDictionary(plist_dict_get_size(container));
        else
            copy.beginArray(plist_array_get_size(container));
        path.push_back({Children(container), dictionary, dictionary ? replacedEntries(container) : std::vector<bool>{}});
    };
    begin(root);
    std::string key;
    while (!path.empty()) {
        Level& level = path.back();
        const plist_t child = level.children.next(&key);
        if (!child) {
            path.pop_back();
            copy.end();
            continue;
        }
        const std::size_t entry = level.next++;
        if (level.dictionary) {
            copy.key(key);
            if (level.replaced[entry]) {
                copy.replacedValue();
                continue;
            }
        }
        if (isContainer(child))
            begin(child);
        else
            copyLeaf(child);
    }
}

// Depth first with a path of our own. A container is finished once its
// children are: those whose remaining height reached the limit are freed
// whole (their own recursion stays within it), so every container left is
// at most that high when its parent finishes, and the root last.
void freeTree(plist_t root, std::size_t deepestFreedWhole)
{
    struct Level {
        explicit Level(plist_t container) : node(container), children(container) {}

        plist_t node;
        Children children;
        std::size_t highestKept = 0; // the height of its tallest child that stays
        std::vector<plist_t> tall;   // children as high as the limit, freed when it finishes
    };
    if (!isContainer(root)) {
        plist_free(root);
        return;
    }
    std::vector<Level> path;
    path.emplace_back(root);
    while (true) {
        if (const plist_t child = path.back().children.next()) {
            if (isContainer(child))
                path.emplace_back(child);
            continue;
        }
        const plist_t node = path.back().node;
        for (const plist_t tall : path.back().tall)
            removeChild(node, tall);
        const std::size_t height = path.back().highestKept + 1;
        path.pop_back();
        if (path.empty()) {
            plist_free(node);
            return;
        }
        Level& parent = path.back();
        if (height >= deepestFreedWhole)
            parent.tall.push_back(node);
        else
            parent.highestKept = std::max(parent.highestKept, height);
    }
}

} // namespace quarn::plist
