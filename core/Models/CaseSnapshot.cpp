/*
 * Converts a case snapshot and its two nested records to JSON objects and back. Each record has a
 * pair of methods that must agree on the member names and on which members are required. Writing
 * adds members by name to a plain json object, which sorts them itself, so the order of the put
 * calls does not matter. Reading fills the structs by position, so there the order must follow the
 * field declarations in the header.
 */
#include "core/Models/CaseSnapshot.h"

#include "core/Models/JSONCoding.h"

namespace quarn {

using namespace json_coding;

// A member renamed here alone makes fromJSON throw if it is required, but silently loses its value
// if it is optional. Renaming it on both sides has the same effect on cases stored earlier.
json CaseSnapshot::CaseInformation::toJSON() const
{
    json object = json::object();
    put(object, "caseNumber", caseNumber);
    putOptional(object, "caseName", caseName);
    putOptional(object, "examiner", examiner);
    putOptional(object, "examinerPhone", examinerPhone);
    putOptional(object, "examinerEmail", examinerEmail);
    putOptional(object, "agency", agency);
    putOptional(object, "agencyAddress", agencyAddress);
    putOptional(object, "evidenceNo", evidenceNo);
    putOptional(object, "location", location);
    put(object, "outputDir", outputDir);
    putOptional(object, "notes", notes);
    put(object, "deviceTimeZone", deviceTimeZone);
    putOptional(object, "deviceTimeZoneOffset", deviceTimeZoneOffset);
    putOptional(object, "selectedTimeZone", selectedTimeZone);
    putOptional(object, "selectedTimeZoneOffset", selectedTimeZoneOffset);
    putOptional(object, "startTime", startTime);
    putOptional(object, "endTime", endTime);
    putOptional(object, "selectedDrive", selectedDrive);
    put(object, "isSpotlightEnabled", isSpotlightEnabled);
    return object;
}

CaseSnapshot::CaseInformation CaseSnapshot::CaseInformation::fromJSON(const json& object)
{
    // Long runs of these fields share one type, so exchanging, say, the lines for "examiner" and
    // "examinerPhone" still compiles and puts each value in the wrong field.
    return {required<std::string>(object, "caseNumber"),
            optional<std::string>(object, "caseName"),
            optional<std::string>(object, "examiner"),
            optional<std::string>(object, "examinerPhone"),
            optional<std::string>(object, "examinerEmail"),
            optional<std::string>(object, "agency"),
            optional<std::string>(object, "agencyAddress"),
            optional<std::string>(object, "evidenceNo"),
            optional<std::string>(object, "location"),
            required<std::string>(object, "outputDir"),
            optional<std::string>(object, "notes"),
            required<std::string>(object, "deviceTimeZone"),
            optional<std::string>(object, "deviceTimeZoneOffset"),
            optional<std::string>(object, "selectedTimeZone"),
            optional<std::string>(object, "selectedTimeZoneOffset"),
            optional<Date>(object, "startTime"),
            optional<Date>(object, "endTime"),
            optional<DriveModel>(object, "selectedDrive"),
            required<bool>(object, "isSpotlightEnabled")};
}

json CaseSnapshot::Paths::toJSON() const
{
    json object = json::object();
    put(object, "mainFolder", mainFolder);
    put(object, "csv", csv);
    put(object, "sqlite", sqlite);
    put(object, "tempURL", tempURL);
    put(object, "globalTimeline", globalTimeline);
    // The last three depend on the kind of case: a Mac case that sets only hostSweepOutput writes
    // six members, the five required ones and that one.
    putOptional(object, "decryptedBackup", decryptedBackup);
    putOptional(object, "ileappOutput", ileappOutput);
    putOptional(object, "hostSweepOutput", hostSweepOutput);
    return object;
}

CaseSnapshot::Paths CaseSnapshot::Paths::fromJSON(const json& object)
{
    return {required<std::string>(object, "mainFolder"),
            required<std::string>(object, "csv"),
            required<std::string>(object, "sqlite"),
            required<std::string>(object, "tempURL"),
            required<std::string>(object, "globalTimeline"),
            optional<std::string>(object, "decryptedBackup"),
            optional<std::string>(object, "ileappOutput"),
            optional<std::string>(object, "hostSweepOutput")};
}

json CaseSnapshot::toJSON() const
{
    json object = json::object();
    // The map becomes an object and the lists below become arrays. They are written even when
    // empty because fromJSON requires them and would refuse the snapshot otherwise.
    put(object, "deviceInfo", json(deviceInfo));
    put(object, "selectedArtifactKeys", json(selectedArtifactKeys));
    put(object, "caseInfo", caseInfo.toJSON());
    putOptional(object, "paths", paths);
    put(object, "selectedPluginGroupTitles", json(selectedPluginGroupTitles));
    put(object, "isForMac", isForMac);
    return object;
}

CaseSnapshot CaseSnapshot::fromJSON(const json& object)
{
    // Braced values are evaluated from left to right, so with several bad members the error
    // concerns the first in this order. A missing "paths" is accepted, but one that is present
    // must hold its five required members.
    return {required<std::map<std::string, std::string>>(object, "deviceInfo"),
            required<std::vector<std::string>>(object, "selectedArtifactKeys"),
            required<CaseInformation>(object, "caseInfo"),
            optional<Paths>(object, "paths"),
            required<std::vector<std::string>>(object, "selectedPluginGroupTitles"),
            required<bool>(object, "isForMac")};
}

} // namespace quarn
