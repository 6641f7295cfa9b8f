/*
 * Writes, checks and reads single-file volume images: a fixed header, a JSON index, the files'
 * bytes and a closing SHA-256. Creation gathers the content in a scratch file through FileArchive,
 * settles the index with its final offsets, joins the two and then hashes the result. Verification
 * reads the index for its errors and compares the digest, while reading the index alone leaves the
 * digest unchecked. The offsets in the index count from the start of the image, so they depend on
 * the index's own length.
 */
#include "platform/sandbox/DiskImage.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarn::platform {
namespace {

// Exactly 16 characters with no terminating zero; readIndex relies on this when it takes the
// length from byte 16 on.
constexpr std::array<char, 16> diskImageMagic{'Q', 'U', 'A', 'R', 'N', 'S', 'I', 'M', '-', 'D', 'M', 'G', '-', '0', '1', '\n'};
constexpr std::uint64_t digestSize = 32;

using Digest = std::array<unsigned char, digestSize>;

// SHA-256 of the first length bytes of file, read through a fixed buffer.
Digest digestOf(const fs::path& file, std::uint64_t length)
{
    std::ifstream in(file, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("cannot hash " + file.string());
    std::vector<char> buffer(1 << 20);
    // 2.5 MiB are hashed as 1, 1 and 0.5 MiB. A file shorter than length fails the read and
    // throws, so no digest of partial data is returned.
    while (length > 0) {
        const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(length, buffer.size()));
        if (!in.read(buffer.data(), chunk))
            throw std::runtime_error("cannot read " + file.string());
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(chunk));
        length -= static_cast<std::uint64_t>(chunk);
    }
    Digest digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &size);
    return digest;
}

// The length goes lowest byte first: 300, or 0x012c, is written as 2c 01 and six zero bytes.
std::string headerOf(const std::string& indexText)
{
    std::string header(diskImageMagic.begin(), diskImageMagic.end());
    for (int i = 0; i < 8; ++i)
        header += static_cast<char>((indexText.size() >> (8 * i)) & 0xff);
    return header + indexText;
}

} // namespace

void to_json(json& j, const DiskImageIndex& index)
{
    j = {{"volumeName", index.volumeName}, {"format", index.format}, {"capacity", index.capacity},
         {"files", index.files}};
}

// Only volumeName is required; without it, at throws a json::exception, which readIndex reports as
// damage. An index without a format counts as read-only.
void from_json(const json& j, DiskImageIndex& index)
{
    index.volumeName = j.at("volumeName").get<std::string>();
    index.format = j.value("format", std::string("UDZO"));
    index.capacity = j.value("capacity", std::uint64_t{0});
    index.files = j.value("files", std::vector<ArchiveEntry>{});
}

namespace DiskImage {

// Files listed in description are ignored: the entries come from sourceFolder alone.
void create(const fs::path& file, const DiskImageIndex& description, const fs::path& sourceFolder)
{
    // The index holds the content offsets, which depend on the index's own
    // length: write the content to a scratch file first, then put the index
    // in front of it with offsets shifted by the header length.
    const fs::path scratch = file.string() + ".content";
    std::vector<ArchiveEntry> entries;
    {
        // The inner scope closes the stream, so the content is flushed before its size is taken
        // and it is read back.
        std::ofstream content(scratch, std::ios::binary | std::ios::trunc);
        if (!content)
            throw std::runtime_error("cannot create " + scratch.string());
        if (!sourceFolder.empty())
            entries = FileArchive::append(content, sourceFolder);
    }
    DiskImageIndex index = description;
    index.files = entries;
    std::string header = headerOf(json(index).dump());
    // Shifting every offset changes the index length at most by the digits
    // added; repeat until the header length is stable.
    for (std::uint64_t shift = 0; shift != header.size();) {
        // Say the unshifted header has 200 bytes and the offsets are 0 and 95. They become 200 and
        // 295, three digits more, so the header grows to 203. The next pass gives 203 and 298, the
        // length stays 203 and the loop ends.
        shift = header.size();
        // Starts again from the unshifted offsets, or the shifts of successive passes would add
        // up.
        index.files = entries;
        for (auto& entry : index.files)
            if (!entry.directory)
                entry.offset += shift;
        header = headerOf(json(index).dump());
    }
    {
        // Closed at the end of this scope, so that digestOf below sees every byte written.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::ifstream content(scratch, std::ios::binary);
        if (!out)
            throw std::runtime_error("cannot create " + file.string());
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        FileArchive::copyBytes(content, out, fs::file_size(scratch));
    }
    fs::remove(scratch);
    // Taken before the digest is appended, so it covers the header and content only.
    const Digest digest = digestOf(file, fs::file_size(file));
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(digest.data()), digest.size());
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

bool verify(const fs::path& file)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // The smallest image has 16 + 8 + 32 = 56 bytes. The check also keeps size - digestSize from
    // wrapping below zero.
    if (error || size < diskImageMagic.size() + 8 + digestSize)
        return false;
    try {
        // Called only for its exceptions: a matching digest alone would not show that the index
        // can be read.
        readIndex(file);
        Digest stored{};
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(size - digestSize));
        in.read(reinterpret_cast<char*>(stored.data()), stored.size());
        return in && digestOf(file, size - digestSize) == stored;
    } catch (const std::exception&) {
        return false;
    }
}

DiskImageIndex readIndex(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<char, 24> fixed{};
    if (!in.read(fixed.data(), fixed.size()) || std::memcmp(fixed.data(), diskImageMagic.data(), diskImageMagic.size()) != 0)
        throw std::runtime_error("not a recognized disk image: " + file.string());
    std::uint64_t length = 0;
    // Starts at the highest byte, the last one stored, so 2c 01 and six zeros give 300 again. The
    // cast keeps a byte of 0x80 or more from being sign-extended over the higher bits.
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(fixed[16 + i]);
    // Limits the length taken from the file to 64 MiB before memory is reserved for it.
    if (length > (64u << 20))
        throw std::runtime_error("damaged disk image: " + file.string());
    std::string text(length, '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(length)))
        throw std::runtime_error("damaged disk image: " + file.string());
    // Covers both broken JSON and fields of the wrong type, so callers see a std::runtime_error in
    // either case.
    try {
        return json::parse(text).get<DiskImageIndex>();
    } catch (const json::exception&) {
        throw std::runtime_error("damaged disk image: " + file.string());
    }
}

} // namespace DiskImage
} // namespace quarn::platform
