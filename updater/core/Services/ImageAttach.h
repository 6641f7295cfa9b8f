#pragma once

#include "core/Services/FileManagerService.h"
#include "updater/core/Services/DiskTools.h"

#include <string>

namespace quarn::updater {

// Attaches an update's disk image and finds the raw disk image inside it.
// Neither call logs; the restore flow logs what they found.
class ImageAttach {
public:
    explicit ImageAttach(DiskTools diskTools = DiskTools(), FileManagerService fileManagerSvc = FileManagerService());

    // "hdiutil attach <dmg> -plist -nobrowse"; the mount point of the image's
    // file system. The image stays attached, also when this throws after the
    // tool succeeded. Throws the runner's error, PropertyListError, or
    // ImageRestoreError::dmgAttachFailed when the output names no mount point.
    std::string attachImage(const std::string& dmgPath) const;

    // The path of the entry directly in the mount point whose extension is
    // dd, img or raw (any case), else of one whose name contains "diskimage"
    // (any case); each pass in listing order. Throws the file service's error,
    // or ImageRestoreError::diskImageNotFound.
    std::string findRawImage(const std::string& mountPoint) const;

    // The first string "mount-point" among the "system-entities" of attach's
    // output. Throws ImageRestoreError::dmgAttachFailed when there is none or the
    // output has another shape.
    static std::string mountPoint(const PropertyList& attachOutput);

private:
    DiskTools diskTools_;
    FileManagerService fileManagerSvc_;
};

} // namespace quarn::updater
