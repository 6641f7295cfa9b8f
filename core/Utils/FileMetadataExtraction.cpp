// Utils::extractMetadataWithSTAT and Utils::extractMetadataWithMDLS.
#include "core/Utils/Utils.h"

#include "core/Models/FileMetadataModel.h"
#include "platform/MacPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <variant>

namespace quarn {
namespace {

std::string extensionOf(const std::filesystem::path& url)
{
    const std::string extension = url.extension().string();
    // The empty case is kept apart because substr(1) on an empty string throws std::out_of_range.
    // "a.tar.gz" gives "gz", while "README" and ".profile" give an empty string.
    return extension.empty() ? extension : extension.substr(1);
}

Date wholeSeconds(const struct statx_timestamp& time)
{
    // Dropping tv_nsec rounds down, before 1970 too: half a second before the epoch is tv_sec -1
    // with tv_nsec 500000000, and gives -1.
    return Date(std::chrono::seconds(time.tv_sec));
}

Date withNanoseconds(const struct statx_timestamp& time)
{
    return Date(std::chrono::seconds(time.tv_sec)) +
           std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(time.tv_nsec));
}

// The attribute's value, when the item holds it.
const platform::SpotlightValue* attributeOf(const std::optional<platform::SpotlightItem>& item, const char* name)
{
    // No item at all reads the same as an item without the attribute, so the readers below need
    // one null check for both.
    if (!item)
        return nullptr;
    const auto found = item->find(name);
    // The pointer leads into the item's own storage, so it must not outlive the item.
    return found == item->end() ? nullptr : &found->second;
}

Date spotlightDate(const std::optional<platform::SpotlightItem>& item, const char* name)
{
    const auto* value = attributeOf(item, name);
    const auto* date = value ? std::get_if<std::chrono::system_clock::time_point>(value) : nullptr;
    // A missing attribute and one that holds another type both give distantPast.
    return date ? *date : distantPast;
}

std::int64_t spotlightSignedInteger(const std::optional<platform::SpotlightItem>& item, const char* name)
{
    const auto* value = attributeOf(item, name);
    const auto* integer = value ? std::get_if<std::int64_t>(value) : nullptr;
    return integer ? *integer : 0;
}

std::uint64_t spotlightUnsignedInteger(const std::optional<platform::SpotlightItem>& item, const char* name)
{
    const auto* value = attributeOf(item, name);
    if (!value)
        return 0;
    // The number may be held as either integer type, so both are tried. A negative signed one
    // gives 0, since a cast would turn -1 into 18446744073709551615.
    if (const auto* unsignedInteger = std::get_if<std::uint64_t>(value))
        return *unsignedInteger;
    const auto* integer = std::get_if<std::int64_t>(value);
    return integer && *integer >= 0 ? static_cast<std::uint64_t>(*integer) : 0;
}

} // namespace

FileMetadataModel Utils::extractMetadataWithSTAT(const std::filesystem::path& url)
{
    struct statx status {};
    // AT_SYMLINK_NOFOLLOW makes a link report its own dates, size and node, not its target's.
    const bool known = ::statx(AT_FDCWD, url.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0;
    if (!known)
        status = {}; // every date the Unix epoch, size and node 0

    const bool hasBirthTime = known && (status.stx_mask & STATX_BTIME) != 0;
    // A file system may leave the birth time out though the call succeeds, which only stx_mask
    // tells. That gives distantPast, while a failed call keeps the epoch of the zeroed status.
    const Date birth = hasBirthTime || !known ? wholeSeconds(status.stx_btime) : distantPast;
    // Capped because a size above 9223372036854775807 would turn negative in the signed type.
    const auto size = status.stx_size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                          ? std::numeric_limits<std::int64_t>::max()
                          : static_cast<std::int64_t>(status.stx_size);
    // The birth time fills both creation dates. The status change time goes in twice, the second
    // time with its nanoseconds, in the place where extractMetadataWithMDLS puts kMDItemDateAdded.
    return FileMetadataModel(url, url.filename().string(), extensionOf(url), birth, wholeSeconds(status.stx_mtime),
                             birth, wholeSeconds(status.stx_ctime), withNanoseconds(status.stx_ctime),
                             wholeSeconds(status.stx_atime), size, status.stx_ino);
}

std::optional<FileMetadataModel> Utils::extractMetadataWithMDLS(const std::filesystem::path& url)
{
    return extractMetadataWithMDLS(url, platform::MacPlatform::current());
}

std::optional<FileMetadataModel> Utils::extractMetadataWithMDLS(const std::filesystem::path& url,
                                                                 const platform::MacPlatform& platform)
{
    const auto attributes = platform.spotlightItem(url);
    // Without a Spotlight item this still returns a model, not nullopt: names come from the path,
    // dates are distantPast, size and node are 0.
    return FileMetadataModel(url, url.filename().string(), extensionOf(url),
                             spotlightDate(attributes, "kMDItemContentCreationDate"),
                             spotlightDate(attributes, "kMDItemContentModificationDate"),
                             spotlightDate(attributes, "kMDItemFSCreationDate"),
                             spotlightDate(attributes, "kMDItemFSContentChangeDate"),
                             spotlightDate(attributes, "kMDItemDateAdded"),
                             spotlightDate(attributes, "kMDItemLastUsedDate"),
                             spotlightSignedInteger(attributes, "kMDItemFSSize"),
                             spotlightUnsignedInteger(attributes, "kMDItemFSNodeID"));
}

} // namespace quarn
