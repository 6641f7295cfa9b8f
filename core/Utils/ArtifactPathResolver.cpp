/*
 * Turns a template path with placeholders into the paths it stands for below a given root.
 * resolve() passes a list through fixed stages: wildcard placeholders become "*", "~" becomes each
 * user's folder, the profile placeholder becomes the profile folders found, "<USER>" becomes each
 * user's name, and the stars are matched against the disk. A stage may lengthen the list or empty
 * it. Absolute paths stay strings that begin with "/" until a folder is read or a result is built,
 * and only then are placed below the root. The list is printed to standard output after each
 * stage, and symbolic links are removed last.
 */
#include "core/Utils/ArtifactPathResolver.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/uchar.h>

#include <array>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Searched for as literal text, not used as a regular expression. isProfileFolderName() decides
// which folder names fit, so the two must be changed together.
constexpr std::string_view kProfilePlaceholder = "(Default|Profile \\d+|Guest Profile)";
constexpr std::string_view kUserPlaceholder = "<USER>";
// Each placeholder includes its closing bracket, so "<profile>" is not found inside
// "<profile_name>" and the order of replacement does not matter.
constexpr std::array<std::string_view, 6> kWildcardPlaceholders = {"{UUID}", "<CONTAINER_ID>", "<profile>",
                                                                   "<profile_name>", "<xx>", "<yyyyyyy>"};

struct Entry {
    fs::path path;
    std::string name;
    // Describes the entry itself, not what a link points to: a link to a folder has isDirectory
    // false and isSymbolicLink true.
    bool isDirectory;
    bool isSymbolicLink;
};

// The folder's entries that are not hidden, in listing order; an entry whose
// kind cannot be read is left out. Nothing when the folder cannot be listed.
std::optional<std::vector<Entry>> listVisible(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error)
        return std::nullopt;
    std::vector<Entry> entries;
    for (const fs::directory_entry& entry : iterator) {
        std::string name = entry.path().filename().string();
        if (name.starts_with('.'))
            continue;
        // Does not follow links, so that a link to a folder is not taken for a folder by the
        // callers.
        const fs::file_status status = entry.symlink_status(error);
        if (error)
            continue;
        entries.push_back({entry.path(), std::move(name), fs::is_directory(status), fs::is_symlink(status)});
    }
    return entries;
}

// A template path as a path on the machine: absolute ones below the root.
fs::path onMachine(const std::string& path, const fs::path& root)
{
    // The leading slash has to go, because appending an absolute path with "/" would discard the
    // root. With root "/mnt", "/Users/a" becomes "/mnt/Users/a".
    if (path.starts_with('/'))
        return root / path.substr(1);
    return path;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string trimSlashes(std::string_view text)
{
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string_view::npos)
        return {};
    // For "/a/b/" the first and last other characters are at 1 and 3, so 3 - 1 + 1 = 3 characters,
    // "a/b", are kept.
    return std::string(text.substr(first, text.find_last_not_of('/') - first + 1));
}

// Joins the results for each path in order. An expansion that does not apply returns the path
// alone; one that returns nothing drops the path.
template <typename Expansion>
std::vector<std::string> expandEach(const std::vector<std::string>& paths, Expansion expand)
{
    std::vector<std::string> expanded;
    for (const std::string& path : paths)
        for (std::string& one : expand(path))
            expanded.push_back(std::move(one));
    return expanded;
}

// User folders of "/Users", as template paths, with their names.
std::vector<std::pair<std::string, std::string>> userFolders(const fs::path& root)
{
    std::vector<std::pair<std::string, std::string>> users;
    // Links are left out too, since they do not count as directories here. Without a readable
    // "Users" folder there are no users, and paths with "~" or "<USER>" then expand to nothing.
    for (const Entry& entry : listVisible(root / "Users").value_or(std::vector<Entry>{}))
        if (entry.isDirectory && entry.name != "Shared" && entry.name != "Deleted Users")
            users.emplace_back("/Users/" + entry.name, entry.name);
    return users;
}

std::vector<std::string> expandHome(const std::string& path, const std::vector<std::pair<std::string, std::string>>& users)
{
    if (!path.starts_with('~'))
        return {path};
    const std::string rest = trimSlashes(std::string_view(path).substr(1));
    std::vector<std::string> paths;
    // With users a and b, "~/Library/" gives "/Users/a/Library" and "/Users/b/Library"; "~" alone
    // gives the two folders.
    for (const auto& [folder, name] : users)
        paths.push_back(rest.empty() ? folder : folder + "/" + rest);
    return paths;
}

bool isAllNumeric(std::string_view text)
{
    const icu::UnicodeString unicode = icu_support::fromUtf8(text);
    if (unicode.isEmpty())
        return false;
    // Steps by whole code points, so a digit stored as a surrogate pair is judged once and not as
    // two halves.
    for (int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
        const int8_t type = u_charType(unicode.char32At(index));
        // Accepts more than 0 to 9: digits of other scripts, Roman numeral characters and
        // fractions such as "½" count as numeric as well.
        if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER)
            return false;
    }
    return true;
}

bool isProfileFolderName(std::string_view name)
{
    constexpr std::string_view numbered = "Profile ";
    // "Profile 12" fits, "Profile 1a" does not, and "Profile " does not either, because empty text
    // is not numeric.
    return name == "Default" || name == "Guest Profile"
        || (name.starts_with(numbered) && isAllNumeric(name.substr(numbered.size())));
}

std::vector<std::string> expandProfiles(const std::string& path, const fs::path& root)
{
    const std::size_t at = path.find(kProfilePlaceholder);
    if (at == std::string::npos)
        return {path};
    std::string prefix = path.substr(0, at);
    // The slash is added back before each folder name below, so keeping it would double it.
    if (prefix.ends_with('/'))
        prefix.pop_back();
    const std::string suffix = path.substr(at + kProfilePlaceholder.size());

    std::vector<std::string> paths;
    for (const Entry& entry : listVisible(onMachine(prefix, root)).value_or(std::vector<Entry>{})) {
        if (!entry.isDirectory || entry.isSymbolicLink || !isProfileFolderName(entry.name))
            continue;
        std::string profile = prefix + "/" + entry.name;
        // Text that follows the placeholder directly, without a slash, still becomes a path
        // element below the profile folder.
        if (!suffix.empty() && !suffix.starts_with('/'))
            profile += '/';
        paths.push_back(profile + suffix);
    }
    // Without a fitting folder the path is kept with its placeholder, whereas the user stages drop
    // a path when there are no users.
    if (paths.empty())
        return {path};
    return paths;
}

std::vector<std::string> expandUserNames(const std::string& path,
                                         const std::vector<std::pair<std::string, std::string>>& users)
{
    if (path.find(kUserPlaceholder) == std::string::npos)
        return {path};
    std::vector<std::string> paths;
    for (const auto& [folder, name] : users) {
        std::string named = path;
        // Replaces each occurrence with the same name, so one result does not mix two users.
        replaceAll(named, kUserPlaceholder, name);
        paths.push_back(std::move(named));
    }
    return paths;
}

std::vector<fs::path> glob(const std::string& path, const fs::path& root)
{
    // Returned without looking at the disk, so the path may not exist.
    if (path.find('*') == std::string::npos)
        return {onMachine(path, root)};

    std::vector<fs::path> candidates = {path.starts_with('/') ? root : fs::path(".")};
    std::size_t start = 0;
    while (start < path.size()) {
        // The last element has no slash after it; the minimum turns npos into the end of the text,
        // and the next start then ends the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string element = path.substr(start, end - start);
        start = end + 1;
        // Skips the empty text before a leading slash and between doubled slashes.
        if (element.empty())
            continue;
        if (element.find('*') == std::string::npos) {
            for (fs::path& candidate : candidates)
                candidate /= element;
            continue;
        }
        std::vector<fs::path> matched;
        for (const fs::path& candidate : candidates) {
            std::error_code error;
            const fs::file_status status = fs::symlink_status(candidate, error);
            // The status does not follow links, so a candidate that is itself a link to a folder
            // is not searched.
            if (error || !fs::is_directory(status))
                continue;
            for (const Entry& entry : listVisible(candidate).value_or(std::vector<Entry>{}))
                if (ArtifactPathResolver::matches(entry.name, element))
                    matched.push_back(entry.path);
        }
        if (matched.empty())
            return {};
        candidates = std::move(matched);
    }
    return candidates;
}

template <typename Item>
void trace(std::string_view label, const std::vector<Item>& values)
{
    std::cout << label << ' ';
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0)
            std::cout << "\n\t-";
        // Streaming an fs::path directly would put it in quotes, so its string is printed.
        if constexpr (std::is_same_v<Item, fs::path>)
            std::cout << values[index].string();
        else
            std::cout << values[index];
    }
    std::cout << "\n\n";
}

} // namespace

// Matches by cutting the element at its stars: "a*b*c" gives the parts "a", "b" and "c". The first
// must begin the name, the last must end it, and the others must occur between them in order.
// Expects at least one star, which glob() ensures. Case matters.
bool ArtifactPathResolver::matches(const std::string& name, const std::string& element)
{
    if (element == "*")
        return true;
    std::vector<std::string_view> parts;
    const std::string_view text = element;
    for (std::size_t start = 0;;) {
        const std::size_t star = text.find('*', start);
        parts.push_back(text.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
        if (star == std::string_view::npos)
            break;
        start = star + 1;
    }
    std::size_t position = 0;
    if (!parts.front().empty()) {
        if (!name.starts_with(parts.front()))
            return false;
        position = parts.front().size();
    }
    for (std::size_t index = 1; index + 1 < parts.size(); ++index) {
        if (parts[index].empty())
            continue;
        // Taking the earliest occurrence leaves as much of the name as possible for the parts that
        // follow, so no other choice needs to be tried.
        const std::size_t found = name.find(parts[index], position);
        if (found == std::string::npos)
            return false;
        position = found + parts[index].size();
    }
    // Only the rest of the name is compared, so parts cannot overlap: "ab*ba" does not match
    // "aba", because only "a" is left after "ab".
    return parts.back().empty() || std::string_view(name).substr(position).ends_with(parts.back());
}

std::vector<fs::path> ArtifactPathResolver::resolve(const std::string& path, const fs::path& root)
{
    trace("PATH :\n\t-", std::vector<std::string>{path});

    std::string normalized = path;
    for (std::string_view placeholder : kWildcardPlaceholders)
        replaceAll(normalized, placeholder, "*");
    trace("normalized :\n\t-", std::vector<std::string>{normalized});

    // Listed once, so that the home and user name stages work with the same users.
    const auto users = userFolders(root);
    const std::vector<std::string> afterTilde = expandHome(normalized, users);
    trace("afterTilde :\n\t-", afterTilde);

    // Comes after the home stage, because it lists real folders and "~" is not one.
    const std::vector<std::string> afterProfiles
        = expandEach(afterTilde, [&](const std::string& one) { return expandProfiles(one, root); });
    trace("afterChromeProfiles :\n\t-", afterProfiles);

    const std::vector<std::string> afterToken
        = expandEach(afterProfiles, [&](const std::string& one) { return expandUserNames(one, users); });
    trace("afterToken :\n\t-", afterToken);

    std::vector<fs::path> globbed;
    // Results are joined in order and duplicates are kept.
    for (const std::string& one : afterToken)
        for (fs::path& found : glob(one, root))
            globbed.push_back(std::move(found));
    trace("globbed    :\n\t-", globbed);
    std::cout << std::string(75, '*') << "\n\n";

    // Removes only results that are links themselves. A path that does not exist is not a link and
    // stays in the list, so callers cannot take a result as proof that the file exists.
    std::erase_if(globbed, [](const fs::path& url) {
        std::error_code error;
        return fs::is_symlink(fs::symlink_status(url, error));
    });
    return globbed;
}

} // namespace quarn
