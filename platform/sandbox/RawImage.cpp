#include "platform/sandbox/RawImage.h"

#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarn::platform {
namespace {

constexpr std::array<char, 16> rawImageMagic{'Q', 'U', 'A', 'R', 'N', 'S', 'I', 'M', '-', 'R', 'A', 'W', '-', '0', '1', '\n'};
constexpr std::uint64_t headerFixedSize = 32;
constexpr std::uint64_t minimumReserve = 64 * 1024;

void putU64(char* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t getU64(const char* at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

void writeHeader(std::ostream& out, const std::string& text, std::uint64_t reserve)
{
    if (text.size() > reserve)
        throw std::runtime_error("disk layout does not fit its reserved header");
    std::array<char, headerFixedSize> fixed{};
    std::memcpy(fixed.data(), rawImageMagic.data(), rawImageMagic.size());
    putU64(fixed.data() + 16, text.size());
    putU64(fixed.data() + 24, reserve);
    out.seekp(0);
    out.write(fixed.data(), fixed.size());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    const std::string padding(reserve - text.size(), '\0');
    out.write(padding.data(), static_cast<std::streamsize>(padding.size()));
    if (!out)
        throw std::runtime_error("cannot write disk layout");
}

std::string isoNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

VolumeLayout volumeFrom(const VolumeSource& source, std::ofstream& out)
{
    VolumeLayout volume{makeUuid(), source.name, source.fileSystem, source.roles, {}};
    if (!source.contentFolder.empty())
        volume.files = FileArchive::append(out, source.contentFolder);
    return volume;
}

} // namespace

std::string makeUuid()
{
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a UUID");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::uint64_t DiskLayout::partitionsSize() const
{
    std::uint64_t total = 0;
    for (const auto& partition : partitions)
        total += partition.size;
    return total;
}

void to_json(json& j, const VolumeLayout& v)
{
    j = {{"uuid", v.uuid}, {"name", v.name}, {"fileSystem", v.fileSystem}, {"roles", v.roles}, {"files", v.files}};
}

void from_json(const json& j, VolumeLayout& v)
{
    v.uuid = j.at("uuid").get<std::string>();
    v.name = j.at("name").get<std::string>();
    v.fileSystem = j.at("fileSystem").get<std::string>();
    v.roles = j.value("roles", std::vector<std::string>{});
    v.files = j.value("files", std::vector<ArchiveEntry>{});
}

void to_json(json& j, const ContainerLayout& c) { j = {{"uuid", c.uuid}, {"volumes", c.volumes}}; }

void from_json(const json& j, ContainerLayout& c)
{
    c.uuid = j.at("uuid").get<std::string>();
    c.volumes = j.at("volumes").get<std::vector<VolumeLayout>>();
}

void to_json(json& j, const PartitionLayout& p)
{
    j = {{"uuid", p.uuid}, {"type", p.type}, {"size", p.size}};
    if (p.volume)
        j["volume"] = *p.volume;
    if (p.container)
        j["container"] = *p.container;
}

void from_json(const json& j, PartitionLayout& p)
{
    p.uuid = j.at("uuid").get<std::string>();
    p.type = j.at("type").get<std::string>();
    p.size = j.at("size").get<std::uint64_t>();
    if (j.contains("volume"))
        p.volume = j.at("volume").get<VolumeLayout>();
    if (j.contains("container"))
        p.container = j.at("container").get<ContainerLayout>();
}

void to_json(json& j, const DiskLayout& d)
{
    j = {{"imageId", d.imageId}, {"scheme", d.scheme}, {"created", d.created}, {"partitions", d.partitions}};
}

void from_json(const json& j, DiskLayout& d)
{
    d.imageId = j.at("imageId").get<std::string>();
    d.scheme = j.value("scheme", std::string("GUID_partition_scheme"));
    d.created = j.value("created", std::string());
    d.partitions = j.at("partitions").get<std::vector<PartitionLayout>>();
}

namespace RawImage {

DiskLayout write(const fs::path& file, const std::vector<PartitionSource>& partitions, std::uint64_t padTo)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create raw image " + file.string());
    // Content first, after a reserve sized generously for the layout; the
    // header is filled in at the end, when every offset is known.
    std::uint64_t reserve = minimumReserve;
    for (const auto& partition : partitions)
        reserve += 4096 * (partition.containerVolumes.size() + 1);
    const std::string placeholder(headerFixedSize + reserve, '\0');
    out.write(placeholder.data(), static_cast<std::streamsize>(placeholder.size()));

    DiskLayout layout{makeUuid(), "GUID_partition_scheme", isoNow(), {}};
    for (const auto& source : partitions) {
        PartitionLayout partition{makeUuid(), source.type, source.size, std::nullopt, std::nullopt};
        if (source.volume)
            partition.volume = volumeFrom(*source.volume, out);
        if (source.type == "Apple_APFS") {
            ContainerLayout container{makeUuid(), {}};
            for (const auto& volume : source.containerVolumes)
                container.volumes.push_back(volumeFrom(volume, out));
            partition.container = std::move(container);
        }
        layout.partitions.push_back(std::move(partition));
    }
    out.seekp(0, std::ios::end);
    const auto contentEnd = static_cast<std::uint64_t>(out.tellp());
    writeHeader(out, json(layout).dump(), reserve);
    out.close();
    if (padTo > contentEnd)
        fs::resize_file(file, padTo);
    return layout;
}

std::optional<DiskLayout> readLayout(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<char, headerFixedSize> fixed{};
    if (!in.read(fixed.data(), fixed.size()) || std::memcmp(fixed.data(), rawImageMagic.data(), rawImageMagic.size()) != 0)
        return std::nullopt;
    const std::uint64_t length = getU64(fixed.data() + 16);
    const std::uint64_t reserve = getU64(fixed.data() + 24);
    if (length > reserve || reserve > (64u << 20))
        return std::nullopt;
    std::string text(length, '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(length)))
        return std::nullopt;
    try {
        return json::parse(text).get<DiskLayout>();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

void rewriteLayout(const fs::path& file, const DiskLayout& layout)
{
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    std::array<char, headerFixedSize> fixed{};
    if (!io.read(fixed.data(), fixed.size()) || std::memcmp(fixed.data(), rawImageMagic.data(), rawImageMagic.size()) != 0)
        throw std::runtime_error("no disk layout in " + file.string());
    writeHeader(io, json(layout).dump(), getU64(fixed.data() + 24));
}

} // namespace RawImage
} // namespace quarn::platform
