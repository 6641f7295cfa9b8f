#pragma once

#include "core/Models/Date.h"
#include "core/Models/DriveModel.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// One case as a whole, as the family's applications store and reopen it: the
// case header, the examined device's facts, what was selected and where the
// output lives. Dates are written as seconds since 1 January 2001 (UTC), as
// every record of the library writes them.
struct CaseSnapshot {
    struct CaseInformation {
        std::string caseNumber;
        std::optional<std::string> caseName;
        std::optional<std::string> examiner;
        std::optional<std::string> examinerPhone;
        std::optional<std::string> examinerEmail;
        std::optional<std::string> agency;
        std::optional<std::string> agencyAddress;
        std::optional<std::string> evidenceNo;
        std::optional<std::string> location;
        std::string outputDir;
        std::optional<std::string> notes;
        std::string deviceTimeZone;
        std::optional<std::string> deviceTimeZoneOffset;
        std::optional<std::string> selectedTimeZone;
        std::optional<std::string> selectedTimeZoneOffset;
        std::optional<Date> startTime;
        std::optional<Date> endTime;
        std::optional<DriveModel> selectedDrive;
        bool isSpotlightEnabled = false;

        nlohmann::json toJSON() const;
        static CaseInformation fromJSON(const nlohmann::json& json);
    };

    // The case's output folders as path texts (relative to the main folder when
    // the product directory layout fills them).
    struct Paths {
        std::string mainFolder;
        std::string csv;
        std::string sqlite;
        std::string tempURL;
        std::string globalTimeline;
        std::optional<std::string> decryptedBackup; // mobile-device cases
        std::optional<std::string> ileappOutput;    // mobile-device cases
        std::optional<std::string> hostSweepOutput; // Mac cases

        nlohmann::json toJSON() const;
        static Paths fromJSON(const nlohmann::json& json);

        friend bool operator==(const Paths&, const Paths&) = default;
    };

    std::map<std::string, std::string> deviceInfo;
    std::vector<std::string> selectedArtifactKeys;
    CaseInformation caseInfo;
    std::optional<Paths> paths;
    std::vector<std::string> selectedPluginGroupTitles;
    bool isForMac = false;

    // One member per field, named as the field; an absent optional is left out,
    // empty maps and lists are written.
    nlohmann::json toJSON() const;
    // Every required member must be present, not null and of its type; an optional
    // one may be missing or null. Throws nlohmann::json::exception naming the
    // member otherwise, also for a failure inside a nested record.
    static CaseSnapshot fromJSON(const nlohmann::json& json);
};

} // namespace quarn

namespace nlohmann {
template <>
struct adl_serializer<quarn::CaseSnapshot> {
    static quarn::CaseSnapshot from_json(const json& json) { return quarn::CaseSnapshot::fromJSON(json); }
    static void to_json(json& json, const quarn::CaseSnapshot& snapshot) { json = snapshot.toJSON(); }
};
template <>
struct adl_serializer<quarn::CaseSnapshot::CaseInformation> {
    static quarn::CaseSnapshot::CaseInformation from_json(const json& json)
    {
        return quarn::CaseSnapshot::CaseInformation::fromJSON(json);
    }
    static void to_json(json& json, const quarn::CaseSnapshot::CaseInformation& information)
    {
        json = information.toJSON();
    }
};
template <>
struct adl_serializer<quarn::CaseSnapshot::Paths> {
    static quarn::CaseSnapshot::Paths from_json(const json& json) { return quarn::CaseSnapshot::Paths::fromJSON(json); }
    static void to_json(json& json, const quarn::CaseSnapshot::Paths& paths) { json = paths.toJSON(); }
};
} // namespace nlohmann
