/*
 * Mounts a disk image through the disk tools and looks in the mounted file system for the raw
 * image to write. attachImage runs the attach and hands the tool's reply to mountPoint, whose
 * result is what findRawImage takes next. Detaching is left to the caller.
 */
#include "updater/core/Services/ImageAttach.h"

#include "updater/core/Errors/ImageRestoreError.h"

#include <algorithm>
#include <array>

namespace quarn::updater {
namespace {

// File names are compared in lower case; disk image names are ASCII.
std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

ImageAttach::ImageAttach(DiskTools diskTools, FileManagerService fileManagerSvc)
    : diskTools_(std::move(diskTools)),
      fileManagerSvc_(std::move(fileManagerSvc))
{
}

std::string ImageAttach::attachImage(const std::string& dmgPath) const
{
    return mountPoint(diskTools_.hdiutilPropertyList({"attach", dmgPath, "-plist", "-nobrowse"}));
}

std::string ImageAttach::mountPoint(const PropertyList& attachOutput)
{
    for (const auto& entity : attachOutput.dictionaries("system-entities").value_or(std::vector<PropertyList>()))
        if (auto mountPoint = entity.string("mount-point"))
            return *mountPoint;
    throw ImageRestoreError::dmgAttachFailed();
}

std::string ImageAttach::findRawImage(const std::string& mountPoint) const
{
    static constexpr std::array rawImageExtensions{".dd", ".img", ".raw"};
    const auto entries = fileManagerSvc_.contentsOfDirectory(mountPoint);
    for (const auto& entry : entries) {
        const std::string extension = lowercased(entry.extension().string());
        if (std::find(rawImageExtensions.begin(), rawImageExtensions.end(), extension) != rawImageExtensions.end())
            return entry.string();
    }
    // Reached only when no entry matched by extension, so "disk.IMG" listed last still wins over
    // "DiskImage.txt" listed first.
    for (const auto& entry : entries)
        if (lowercased(entry.filename().string()).find("diskimage") != std::string::npos)
            return entry.string();
    throw ImageRestoreError::diskImageNotFound();
}

} // namespace quarn::updater
