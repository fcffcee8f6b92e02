/*
 * Writes baked global illumination data as sets of files named by hash, in a GI folder derived
 * from the scene's path. GIDataFolderOfScene works out that folder without touching the disk;
 * BakeGISystem and BakeGIProbeSet create it when needed and fill it. GIDataFileWriter encodes the
 * contents and writes each file, while the helpers here check paths, make folders and turn
 * failures into messages. Both bake functions stop at the first file that fails and leave the
 * earlier ones in place.
 */
#include "Tools/ContentBuilder/GIDataBaker.h"

#include "Runtime/GI/Enlighten/GIDataFileWriter.h"

#include <sys/stat.h>

namespace ContentBuilder
{
    namespace
    {
        // Accepts a relative path with forward slashes, no colon and no ".." part. Parts are
        // compared whole, so "a..b/c" passes while "a/../c" does not.
        bool GIBakerPathIsInside(const std::string& path)
        {
            if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos || path.find(':') != std::string::npos)
                return false;
            size_t start = 0;
            // The <= lets a path ending in a slash finish with one empty part: for "a/", start
            // reaches 2, the size, and the search then finds no further slash.
            while (start <= path.size())
            {
                const size_t end = path.find('/', start);
                const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (part == "..")
                    return false;
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
            return true;
        }

        bool GIBakerMakeFolders(const std::string& folder)
        {
            // Makes each parent before its child: "out/GI/Town" tries "out", "out/GI", then the
            // whole path. Starting at 1 keeps the leading slash of an absolute path from giving an
            // empty part. An empty folder name does nothing and succeeds.
            for (size_t slash = 1; slash <= folder.size(); ++slash)
                if (slash == folder.size() || folder[slash] == '/')
                {
                    const std::string part = folder.substr(0, slash);
                    struct stat info;
                    // mkdir runs only where stat finds nothing, so baking again into existing
                    // folders works.
                    if (stat(part.c_str(), &info) != 0 && mkdir(part.c_str(), 0755) != 0)
                        return false;
                }
            return true;
        }

        bool GIBakerWrite(const std::string& folder, const Hash128& hash, const char* extension, bool suffix, const GIDataFileWriter::Bytes& bytes,
                          std::string* error)
        {
            // The writer returns an empty result on failure.
            if (!GIDataFileWriter::WriteFile(folder, hash, extension, suffix, bytes).empty())
                return true;
            if (error != nullptr)
                *error = "cannot write the GI file '" + std::string(extension) + "' in '" + folder + "'";
            return false;
        }
    }

    // For data folder "Data", the scene "Levels/Town.scene" gives "Data/Levels/GI/Town". On
    // failure folder is left unchanged.
    bool GIDataFolderOfScene(const std::string& dataFolder, const std::string& scenePath, std::string& folder, std::string* error)
    {
        if (!GIBakerPathIsInside(scenePath))
        {
            if (error != nullptr)
                *error = "the scene path '" + scenePath + "' leaves the data folder";
            return false;
        }
        const size_t slash = scenePath.rfind('/');
        // Keeps its trailing slash, so a scene at the top level, with an empty sceneFolder, joins
        // up without a double slash.
        const std::string sceneFolder = slash == std::string::npos ? std::string() : scenePath.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? scenePath : scenePath.substr(slash + 1);
        const size_t dot = name.rfind('.');
        // Only the last extension goes: "a.b.scene" becomes "a.b". A dot in first place is part of
        // the name, so ".town" stays whole.
        if (dot != std::string::npos && dot > 0)
            name = name.substr(0, dot);
        // Tested after the extension is cut, so it catches "Levels/", which has no name, and also
        // a name that shrinks to a single dot.
        if (name.empty() || name == ".")
        {
            if (error != nullptr)
                *error = "the scene path '" + scenePath + "' names no scene";
            return false;
        }
        folder = dataFolder + "/" + sceneFolder + "GI/" + name;
        return true;
    }

    bool BakeGISystem(const std::string& giFolder, const BakedGISystem& system, std::string* error)
    {
        if (!GIBakerMakeFolders(giFolder))
        {
            if (error != nullptr)
                *error = "cannot make the GI folder '" + giFolder + "'";
            return false;
        }
        // Every file of a system is named by the hash the runtime loads it by (its radiosity
        // hash); the structures carry the input-system hash as their GUID.
        const Hash128& input = system.inputSystemHash;
        const Hash128& name = system.radiositySystemHash;
        // The && chain writes in this order and stops at the first failure, so error describes the
        // file that failed. The core, texture and chart mask files take the same output width and
        // height, so the texels and mask must be laid out for that size.
        return GIBakerWrite(giFolder, name, "iws", true, GIDataFileWriter::InputWorkspace(input, {system.workspace}), error) &&
               GIBakerWrite(giFolder, name, "vis", false, GIDataFileWriter::Visibility(system.visibility), error) &&
               GIBakerWrite(giFolder, name, "caw", false, GIDataFileWriter::MaterialData(input, {system.material, {}}), error) &&
               GIBakerWrite(giFolder, name, "rsc", true,
                            GIDataFileWriter::SystemCore(input, system.outputWidth, system.outputHeight, {system.precompute}), error) &&
               GIBakerWrite(giFolder, name, "rgb", false, GIDataFileWriter::RGBXTexture(system.outputWidth, system.outputHeight, system.rgbTexels), error) &&
               GIBakerWrite(giFolder, name, "ecm", false, GIDataFileWriter::ChartMask((int32_t)system.outputWidth, (int32_t)system.outputHeight, system.chartMask),
                            error);
    }

    bool BakeGIProbeSet(const std::string& giFolder, const BakedGIProbeSet& probeSet, std::string* error)
    {
        if (!GIBakerMakeFolders(giFolder))
        {
            if (error != nullptr)
                *error = "cannot make the GI folder '" + giFolder + "'";
            return false;
        }
        // Unlike a system, a probe set has a single hash, which serves both as the file name and
        // as the identifier inside the core file.
        return GIBakerWrite(giFolder, probeSet.hash, "rpc", true, GIDataFileWriter::ProbeSetCore(probeSet.hash, {probeSet.core}), error) &&
               GIBakerWrite(giFolder, probeSet.hash, "pos", false, GIDataFileWriter::ProbePositions(probeSet.positions), error);
    }
}
