/*
 * Builds the hash-based path of a realtime GI file, opens it and turns its bytes into an object
 * that the caller then owns. The readers at the end differ in extension, platform suffix and parse
 * function; MakeGIFileName gives them the relative path, and ReadGIFileWith does the shared work
 * of opening, parsing, closing and logging. OpenGIFile checks both path parts first and, for a
 * folder under the archive protocol, tries a second folder before giving up. A reader that returns
 * false has left *out as it was.
 */
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include "Platform/Enlighten/GeoFiles.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/ZolvaGeoStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/IAssetBundle.h"

#include <cstring>

const char* const kGIExtInputWorkspace = "iws";
const char* const kGIExtVisibility = "vis";
const char* const kGIExtMaterialData = "caw";
const char* const kGIExtSystemCore = "rsc";
const char* const kGIExtRGBXTexture = "rgb";
const char* const kGIExtChartMask = "ecm";
const char* const kGIExtProbeSetCore = "rpc";
const char* const kGIExtProbePositions = "pos";

namespace
{
    // A path component ".." (or a backslash, which some file systems treat as a separator) could
    // lead out of the data folder.
    bool GIPathStaysInside(const core::string& path)
    {
        // The dots must begin a component and be followed by a slash or the end of the text. So
        // "a/../b" and "a/.." are refused, while "a..b" and ".../b" pass. An empty path passes
        // too.
        const char* text = path.c_str();
        const size_t size = path.size();
        for (size_t i = 0; i < size; ++i)
        {
            if (text[i] == '\\')
                return false;
            const bool startsComponent = i == 0 || text[i - 1] == '/';
            if (startsComponent && text[i] == '.' && i + 1 < size && text[i + 1] == '.' && (i + 2 == size || text[i + 2] == '/'))
                return false;
        }
        return true;
    }

    // An empty folder adds no slash, which would otherwise turn the relative path into one from
    // the root. "gi" and "gi/" both give "gi/" plus the relative path.
    core::string GIJoinPath(const core::string& folder, const core::string& relative)
    {
        core::string joined = folder;
        if (!joined.empty() && joined[joined.size() - 1] != '/')
            joined += "/";
        joined += relative;
        return joined;
    }

    // The folder alone decides: when it is absolute the joined path is used unchanged, otherwise
    // the file system resolves the joined path.
    core::string GIAbsolutePath(const core::string& folder, const core::string& relative)
    {
        const core::string joined = GIJoinPath(folder, relative);
        if (GetFileSystem().IsAbsolute(folder.c_str()))
            return joined;
        return GetFileSystem().ToAbsolute(joined.c_str());
    }

    // The folder with its last two components dropped and "Lightmaps" appended; false when that
    // would climb to or above the archive root.
    bool GIArchiveFallbackFolder(const core::string& folder, const char* protocol, core::string& out)
    {
        // Trailing slashes go first, or the empty component after them would count as one of the
        // two to drop. With the protocol "p:/", the folder "p:/a/b/c/" becomes "p:/a/Lightmaps".
        core::string trimmed = folder;
        while (!trimmed.empty() && trimmed[trimmed.size() - 1] == '/')
            trimmed = trimmed.substr(0, trimmed.size() - 1);
        const size_t root = std::strlen(protocol);
        for (int i = 0; i < 2; ++i)
        {
            const size_t slash = trimmed.rfind('/');
            // A slash before index root belongs to the protocol itself. With "p:/" (root 3),
            // "p:/a/b" is cut to "p:/a", and the next slash found is at index 2, so there is no
            // fallback folder.
            if (slash == core::string::npos || slash < root)
                return false;
            trimmed = trimmed.substr(0, slash);
        }
        if (trimmed.size() < root)
            return false;
        out = GIJoinPath(trimmed, "Lightmaps");
        return true;
    }

    bool GIFolderBeginsWith(const core::string& text, const char* prefix)
    {
        const size_t n = std::strlen(prefix);
        // The length test must come first, since memcmp reads n bytes of the text whatever its
        // real length.
        return text.size() >= n && std::memcmp(text.c_str(), prefix, n) == 0;
    }

    void ReportGIReadFailure(const core::string& relative)
    {
        ErrorStringFormat("Failed reading from: '%s'.\n", relative.c_str());
    }

    // Opens the file and runs parse(stream, size) on it; the result null means failure.
    template<typename Result, typename Parse>
    bool ReadGIFileWith(Result** out, const core::string& folder, const core::string& relative, Parse parse)
    {
        // Out is written only after a successful parse. A failed open is already logged by
        // OpenGIFile, so only a parse failure is reported here.
        FileAccessor file;
        if (!OpenGIFile(file, folder, relative))
            return false;
        ZolvaGeoStream stream(&file);
        Result* result = parse(stream, file.GetSize());
        // Closed before the result is looked at, so success and failure share one close. The
        // parsed object therefore has to stand on its own, without going back to the stream, which
        // also ends with this function.
        file.Close();
        if (result == nullptr)
        {
            ReportGIReadFailure(relative);
            return false;
        }
        *out = result;
        return true;
    }
}

// Puts the struct back to its default state, so that it can be filled again. ReadVisibilityFile
// overwrites the struct without freeing what it held, so release old data before reading into it.
void ReleaseGIVisibilityData(GIVisibilityData& data)
{
    Geo::AlignedFree(data.data, "visibilityData");
    data.data = nullptr;
    data.length = 0;
}

// Frees the pixels before the image that points to them. Pixels may be null, as an empty mask has
// none.
void ReleaseGIImage(GIImage* image)
{
    if (image == nullptr)
        return;
    ZOLVA_FREE(kMemGI, image->pixels);
    ZOLVA_DELETE(image, kMemGI);
}

const char* GIPlatformSuffix(int dataPlatform)
{
    static const char* const kTags[6] = {"ref", "sse", "nil", "nil", "nil", "neo"};
    if (dataPlatform == -1)
        return "neo";
    // This range check guards the table index below, so it has to follow the number of entries in
    // kTags. The case of -1 is handled before it, as it would end up here as "nil".
    if (dataPlatform < 0 || dataPlatform > 5)
        return "nil";
    return kTags[dataPlatform];
}

core::string GIHashToString(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[33];
    for (int i = 0; i < 16; ++i)
    {
        // The high four bits come first, so the byte 0x3f is written as "3f".
        text[i * 2] = kDigits[hash.hashData.bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[hash.hashData.bytes[i] & 15];
    }
    text[32] = 0;
    return core::string(text);
}

core::string MakeGIFileName(const Hash128& hash, const char* extension, int dataPlatform)
{
    // Put together in place: a name is made for every file read, and each string step would
    // allocate.
    static const char kDigits[] = "0123456789abcdef";
    const char* suffix = dataPlatform != kGINoSuffix ? GIPlatformSuffix(dataPlatform) : nullptr;
    const size_t extensionLength = std::strlen(extension), suffixLength = suffix != nullptr ? std::strlen(suffix) : 0;
    core::string name;
    // Room for "xx/", 32 digits, a dot and the extension, plus a dot and the suffix if there is
    // one. "rsc" with "neo" takes 3 + 32 + 1 + 3 + 1 + 3 = 43 characters; "vis" without a suffix
    // takes 39. The fixed offsets below rely on this layout, so both must change together.
    name.resize(3 + 32 + 1 + extensionLength + (suffix != nullptr ? 1 + suffixLength : 0));
    char* out = &name[0];
    for (int i = 0; i < 16; ++i)
    {
        out[3 + i * 2] = kDigits[hash.hashData.bytes[i] >> 4];
        out[3 + i * 2 + 1] = kDigits[hash.hashData.bytes[i] & 15];
    }
    // The subfolder repeats the first two digits of the hash, copied from the name itself, so this
    // has to run after the loop that writes them.
    out[0] = out[3];
    out[1] = out[4];
    out[2] = '/';
    out[35] = '.';
    std::memcpy(out + 36, extension, extensionLength);
    if (suffix != nullptr)
    {
        out[36 + extensionLength] = '.';
        std::memcpy(out + 37 + extensionLength, suffix, suffixLength);
    }
    return name;
}

// On success the file is open and the caller closes it; on failure it is closed or was never
// opened, and one error has been logged.
bool OpenGIFile(FileAccessor& file, const core::string& folder, const core::string& relative)
{
    if (!GIPathStaysInside(folder) || !GIPathStaysInside(relative))
    {
        ErrorStringFormat("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relative.c_str(),
                          GIJoinPath(folder, relative).c_str());
        return false;
    }
    core::string absolute = GIAbsolutePath(folder, relative);
    bool opened = file.Open(absolute.c_str(), kFilePermissionRead, 0);
    if (!opened)
    {
        // Second try, only for a folder that begins with the archive protocol. Without a bundle
        // interface, or when the folder is too short to drop two components, the first failure
        // stands.
        IAssetBundle* bundles = GetAssetBundleInterface();
        core::string fallback;
        if (bundles != nullptr && GIFolderBeginsWith(folder, bundles->GetArchiveProtocol()) && GIArchiveFallbackFolder(folder, bundles->GetArchiveProtocol(), fallback))
        {
            file.Close();
            // The path is replaced along with the retry, so the error below names the last path
            // tried.
            absolute = GIAbsolutePath(fallback, relative);
            opened = file.Open(absolute.c_str(), kFilePermissionRead, 0);
        }
    }
    if (!opened)
    {
        file.Close();
        ErrorStringFormat("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relative.c_str(), absolute.c_str());
        return false;
    }
    return true;
}

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace** out, const core::string& folder, const Hash128& hash, int dataPlatform)
{
    return ReadGIFileWith(out, folder, MakeGIFileName(hash, kGIExtInputWorkspace, dataPlatform),
                          [](Geo::IGeoInputStream& s, uint64_t size) { return Enlighten::ReadInputWorkspace(s, Enlighten::kRequestAll, size); });
}

bool ReadSystemCoreFile(Enlighten::RadSystemCore** out, const core::string& folder, const Hash128& hash, int dataPlatform)
{
    return ReadGIFileWith(out, folder, MakeGIFileName(hash, kGIExtSystemCore, dataPlatform),
                          [](Geo::IGeoInputStream& s, uint64_t size) { return Enlighten::ReadRadSystemCore(s, Enlighten::kSystemCoreRequest, size); });
}

bool ReadProbeSetCoreFile(Enlighten::RadProbeSetCore** out, const core::string& folder, const Hash128& hash, int dataPlatform)
{
    return ReadGIFileWith(out, folder, MakeGIFileName(hash, kGIExtProbeSetCore, dataPlatform),
                          [](Geo::IGeoInputStream& s, uint64_t size) { return Enlighten::ReadRadProbeSetCore(s, Enlighten::kRequestAll, size); });
}

bool ReadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData** out, const core::string& folder, const Hash128& hash)
{
    return ReadGIFileWith(out, folder, MakeGIFileName(hash, kGIExtMaterialData),
                          [](Geo::IGeoInputStream& s, uint64_t size) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s, size); });
}

bool ReadRGBXTextureFile(Geo::GeoRGBXTexture** out, const core::string& folder, const Hash128& hash)
{
    return ReadGIFileWith(out, folder, MakeGIFileName(hash, kGIExtRGBXTexture),
                          [](Geo::IGeoInputStream& s, uint64_t size) { return Geo::GeoRGBXTexture::Load(s, size); });
}

bool ReadVisibilityFile(GIVisibilityData* out, const core::string& folder, const Hash128& hash)
{
    // The pointer only tells ReadGIFileWith that the parse succeeded. The data itself goes through
    // the local result, which outlives the lambda call and is copied to the caller at the end.
    GIVisibilityData* read = nullptr;
    GIVisibilityData result;
    const bool ok = ReadGIFileWith(&read, folder, MakeGIFileName(hash, kGIExtVisibility), [&result](Geo::IGeoInputStream& s, uint64_t size) -> GIVisibilityData* {
        uint32_t length = 0;
        if (s.Read(&length, 4, 1) != 1)
            return nullptr;
        // A length past the end of the file is refused before anything is allocated.
        if (s.GetPosition() > size || length > size - s.GetPosition())
            return nullptr;
        // A length of 0 is a valid file: the reader succeeds with a null data pointer.
        if (length > 0)
        {
            result.data = Geo::AlignedMalloc(length, 16, "visibilityData");
            // A short read frees the buffer again, so no partly filled data reaches the caller.
            if (result.data == nullptr || s.Read(result.data, 1, length) != length)
            {
                ReleaseGIVisibilityData(result);
                return nullptr;
            }
        }
        // Set only once the bytes are in place, so length never counts bytes that were not read.
        result.length = length;
        return &result;
    });
    if (ok)
        *out = result;
    return ok;
}

bool ReadChartMaskFile(GIImage** out, const core::string& folder, const Hash128& hash)
{
    return ReadGIFileWith(out, folder, MakeGIFileName(hash, kGIExtChartMask), [](Geo::IGeoInputStream& s, uint64_t size) -> GIImage* {
        int32_t header[2] = {0, 0};
        if (s.Read(header, 4, 2) != 2)
            return nullptr;
        // The product of two 32-bit values fits in 64 bits. Two negative sides also give a
        // positive product, which is why the width is tested as well. A 64 x 32 mask has 2048
        // texels and needs 8192 bytes after the header. Dividing the remaining bytes by 4, rather
        // than multiplying the texels, keeps the comparison free of overflow.
        const int64_t texels = (int64_t)header[0] * (int64_t)header[1];
        // Texel counts are checked in 64 bits against the bytes the file has left.
        if (texels > 0 && (header[0] <= 0 || s.GetPosition() > size || (uint64_t)texels > (size - s.GetPosition()) / 4))
            return nullptr;
        GIImage* image = ZOLVA_NEW(GIImage, kMemGI)();
        image->width = header[0];
        image->height = header[1];
        // With a product of zero or less no pixels are allocated, but the image is still returned
        // with the sides as read. Test pixels for null before using width and height.
        if (texels > 0)
        {
            image->pixels = static_cast<uint32_t*>(ZOLVA_MALLOC_ALIGNED(kMemGI, (size_t)texels * 4, 16));
            if (s.Read(image->pixels, 4, (size_t)texels) != (size_t)texels)
            {
                ReleaseGIImage(image);
                return nullptr;
            }
        }
        return image;
    });
}

bool ReadProbePositionsFile(ProbeSetPositions** out, const core::string& folder, const Hash128& hash)
{
    return ReadGIFileWith(out, folder, MakeGIFileName(hash, kGIExtProbePositions), [](Geo::IGeoInputStream& s, uint64_t size) -> ProbeSetPositions* {
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        // Positions that fail to read are destroyed here, as the null result leaves the caller
        // nothing to free. If Create itself gives null, that is passed on and logged as a failed
        // read.
        if (positions != nullptr && !positions->Read(s, size))
        {
            ProbeSetPositions::Destroy(positions);
            return nullptr;
        }
        return positions;
    });
}
