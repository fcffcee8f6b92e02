/*
 * Builds asset bundles in memory, writes them as archives, and can make a whole set of them from
 * text sources. Content becomes a list of nodes, a serialized file followed by raw resources, and
 * the archive writer lays those nodes end to end in one block of data. The manifest is itself a
 * bundle and goes through the same two steps. The source build parses all text first, creates the
 * objects, links materials to shaders, then writes each bundle and finally the manifest. Engine
 * objects are shared as raw pointers and must outlive the node building that reads them.
 */
#include "Tools/ContentBuilder/AssetBundleWriter.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"
#include "Tools/ContentBuilder/ShaderWriter.h"
#include "Tools/ContentBuilder/TextModel.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace ContentBuilder
{
    namespace
    {
        // Returning false from here lets callers report and leave in one statement. A null error
        // is allowed and drops the message.
        bool BundleFail(std::string* error, const std::string& message)
        {
            if (error != nullptr)
                *error = message;
            return false;
        }

        // Engine objects made for one build and destroyed with it.
        struct BuiltObjects
        {
            // Raw pointers owned by this struct. The destructor runs on each early return too, so
            // error paths need no cleanup of their own, and nothing else may destroy an object
            // listed here.
            std::vector<Object*> objects;
            ~BuiltObjects()
            {
                for (Object* object : objects)
                    DestroySingleObject(object);
            }
            // Registers the object at once, so it is released whatever happens next. Objects
            // created by another route must be pushed onto the list by hand, as the source build
            // does.
            template<class T>
            T* Make()
            {
                T* object = CreateObjectFromCode<T>();
                objects.push_back(object);
                return object;
            }
        };

        // Serializes the builder's objects into a node marked as a serialized file. The node joins
        // the list only after the write succeeds, so a failure leaves out as it was.
        bool WriteNodeFile(ObjectFileBuilder& builder, const std::string& path, std::vector<BundleNode>& out, std::string* error)
        {
            BundleNode node;
            node.path = path;
            node.flags = kNodeSerializedFile;
            if (!builder.Write(node.bytes, error))
                return false;
            out.push_back(std::move(node));
            return true;
        }
    }

    // The name depends on nothing but the bundle name. A bundle can therefore refer to another
    // one's file before that one has been built, as long as the other keeps its derived name.
    std::string BundleFileName(const std::string& assetBundleName)
    {
        const Hash128 hash = ComputeHash128(assetBundleName.data(), assetBundleName.size());
        // Two 64-bit halves at 16 hex digits each make 32 characters, plus the terminator, which
        // fits in 40.
        char text[40];
        std::snprintf(text, sizeof(text), "%016llx%016llx", (unsigned long long)hash.hashData.u64[0], (unsigned long long)hash.hashData.u64[1]);
        return std::string("CAB-") + text;
    }

    // Gives the path by which other bundles' externals name this file. It has to be called with
    // the same file name that the target's serialized node carries, or the reference points
    // nowhere.
    std::string BundleFilePath(const std::string& fileName)
    {
        return std::string(AssetBundle::GetArchiveMountPrefix(core::string(fileName.c_str())).c_str()) + fileName;
    }

    // Fills an AssetBundle object from the content, registers it with the other objects and the
    // externals, then serializes everything into one node. That node is appended before the
    // resources, so with an empty out it is nodes[0], which the source build relies on for its
    // hash.
    bool BuildAssetBundleNodes(const AssetBundleContent& content, std::vector<BundleNode>& out, std::string* error)
    {
        const std::string fileName = content.fileName.empty() ? BundleFileName(content.assetBundleName) : content.fileName;
        FileOptions options;
        options.typeTreesPresent = content.typeTrees;
        ObjectFileBuilder builder(options);

        BuiltObjects built;
        AssetBundle* bundle = built.Make<AssetBundle>();
        bundle->SetName(content.assetBundleName.c_str());
        bundle->m_AssetBundleName = content.assetBundleName.c_str();
        for (const std::string& dependency : content.dependencies)
            bundle->m_Dependencies.push_back(dependency.c_str());
        bundle->m_IsStreamedSceneAssetBundle = content.isStreamedSceneAssetBundle;
        bundle->m_ExplicitDataLayout = content.explicitDataLayout;
        bundle->m_PathFlags = content.pathFlags;
        bundle->m_RuntimeCompatibility = content.runtimeCompatibility;
        for (const auto& scene : content.sceneHashes)
            bundle->m_SceneHashes.push_back(std::make_pair(core::string(scene.first.c_str()), core::string(scene.second.c_str())));
        // The preload lists of all entries are laid one after another in a single table, and each
        // entry keeps its start and length. Two entries with 2 and 3 preloads get (0, 2) and (2,
        // 3), and the table ends up with 5 references.
        for (const AssetBundleContent::Entry& entry : content.container)
        {
            AssetInfo info;
            // Must be read before the loop below grows the table, since its current size is where
            // this entry's range starts.
            info.preloadIndex = (std::int32_t)bundle->m_PreloadTable.size();
            info.preloadSize = (std::int32_t)entry.preload.size();
            info.asset.SetInstanceID(entry.asset != nullptr ? entry.asset->GetInstanceID() : kInstanceIDNone);
            for (Object* object : entry.preload)
            {
                PPtr<Object> reference;
                reference.SetInstanceID(object != nullptr ? object->GetInstanceID() : kInstanceIDNone);
                // A null object still takes a slot, with the none id, so that preloadSize stays
                // equal to the number of references added.
                bundle->m_PreloadTable.push_back(reference);
            }
            bundle->m_Container.insert(std::make_pair(core::string(entry.path.c_str()), info));
        }
        // Takes the entry that the filled container yields first. The guard is needed because an
        // empty container has no first element to read.
        if (!content.container.empty())
            bundle->m_MainAsset = bundle->m_Container.begin()->second;

        // Path id 1 is taken by the AssetBundle object itself, so the content's own objects have
        // to use other ids.
        builder.AddObject(bundle, 1);
        for (const auto& object : content.objects)
        {
            if (object.second == 1)
                return BundleFail(error, "path id 1 is the AssetBundle object's");
            builder.AddObject(object.first, object.second);
        }
        // These arrive already serialized, with their type tree and bytes. The identity object
        // supplies no data here; it stands for the written one.
        for (const AssetBundleContent::WrittenObject& written : content.writtenObjects)
            builder.AddWrittenObject(written.identity, written.pathID, written.classID, written.tree, written.data);
        for (const AssetBundleContent::External& external : content.externals)
        {
            ExternalEntry entry;
            entry.path = external.filePath;
            // The returned index ties each mapped object to this external file, and object.second
            // is its path id inside that file, not in this one.
            const int index = builder.AddExternal(entry);
            for (const auto& object : external.objects)
                builder.MapExternalObject(object.first->GetInstanceID(), index, object.second);
        }
        // Runs after the objects and externals have all been added, since this call produces the
        // file's bytes.
        if (!WriteNodeFile(builder, fileName, out, error))
            return false;
        for (const auto& resource : content.resources)
        {
            BundleNode node;
            node.path = resource.first;
            node.bytes = resource.second;
            // Zero flags set a raw resource apart from the serialized file node.
            node.flags = 0;
            out.push_back(std::move(node));
        }
        return true;
    }

    // Writes the nodes' bytes back to back and records where each begins. Compression applies to
    // the data as a whole, so node offsets and the CRC are both counted in uncompressed bytes.
    bool WriteAssetBundleArchive(const std::vector<BundleNode>& nodes, const std::string& path, const ArchiveOptions& options,
                                 std::uint32_t* outCRC, std::string* error)
    {
        // Checked before Create, so an unsupported choice does not touch the file at path.
        if (options.compression != kCompressionNone && options.compression != kCompressionLz4)
            return BundleFail(error, "bundles are written raw or with LZ4 blocks");
        ArchiveStorageCreator creator;
        if (!creator.Create(path.c_str(), options.tableAfterHeader))
            return BundleFail(error, "cannot create " + path);
        // A single block run is begun for all nodes, which is why one running offset is enough.
        // Nodes of 100 and 50 bytes get offsets 0 and 100.
        if (!creator.BeginBlock(false, options.compression, 1, options.blockSize))
            return BundleFail(error, "cannot begin the data of " + path);
        std::uint32_t crc = CRC32Begin();
        std::uint64_t offset = 0;
        for (const BundleNode& node : nodes)
        {
            // An empty node adds no data but still gets its table entry, with size 0 and the same
            // offset as the node after it.
            if (!node.bytes.empty() && !creator.AddData(node.bytes.data(), node.bytes.size()))
                return BundleFail(error, "cannot write the data of " + path);
            if (!creator.AddNode(node.path.c_str(), node.flags, offset, node.bytes.size()))
                return BundleFail(error, "cannot add node " + node.path);
            // Covers the node bytes in list order and leaves out names and flags. The same nodes
            // give the same CRC whether stored raw or with LZ4, while reordering them generally
            // changes it.
            crc = CRC32Update(crc, node.bytes.data(), node.bytes.size());
            offset += node.bytes.size();
        }
        if (!creator.Finish(nullptr))
            return BundleFail(error, "cannot finish " + path);
        // Set only once the archive is finished, so on failure the caller's value is left alone.
        if (outCRC != nullptr)
            *outCRC = CRC32Finish(crc);
        return true;
    }

    // Describes a set of bundles by index: a bundle's number is its position in entries, and its
    // dependencies are stored as such numbers. The result is an ordinary bundle whose single asset
    // is the manifest object.
    bool BuildManifestBundleNodes(const std::string& manifestBundleName, const std::vector<ManifestEntry>& entries, std::vector<BundleNode>& out,
                                  std::string* error)
    {
        // The content below holds the manifest as a raw pointer, so this owner has to live until
        // BuildAssetBundleNodes has returned.
        BuiltObjects built;
        AssetBundleManifest* manifest = built.Make<AssetBundleManifest>();
        manifest->SetName("AssetBundleManifest");
        std::map<std::string, int> indices;
        // The first pass numbers all the names, because an entry may depend on one that comes
        // later. With a (depends on b) and b, the numbers are 0 and 1, and the second pass stores
        // 1 in a's info.
        for (size_t i = 0; i < entries.size(); ++i)
        {
            indices[entries[i].name] = (int)i;
            manifest->m_AssetBundleNames.push_back(std::make_pair((std::int32_t)i, core::string(entries[i].name.c_str())));
            if (entries[i].hasVariant)
                manifest->m_AssetBundlesWithVariant.push_back((std::int32_t)i);
        }
        for (size_t i = 0; i < entries.size(); ++i)
        {
            AssetBundleInfo info;
            info.AssetBundleHash.value = entries[i].hash;
            for (const std::string& dependency : entries[i].dependencies)
            {
                // find is used rather than operator[], which would insert an unknown name with
                // index 0 and turn it into a dependency on the first bundle.
                const auto found = indices.find(dependency);
                if (found == indices.end())
                    return BundleFail(error, "bundle " + entries[i].name + " depends on " + dependency + ", which the set does not hold");
                info.AssetBundleDependencies.push_back(found->second);
            }
            manifest->m_AssetBundleInfos.push_back(std::make_pair((std::int32_t)i, info));
        }
        AssetBundleContent content;
        content.assetBundleName = manifestBundleName;
        // Id 2 is the first one free beside the AssetBundle object. The file name is left empty,
        // so it is derived from manifestBundleName.
        content.objects.push_back(std::make_pair(manifest, 2));
        content.container.push_back(AssetBundleContent::Entry { "assetbundlemanifest", manifest, { manifest } });
        return BuildAssetBundleNodes(content, out, error);
    }

    // ---------------------------------------------------------------------------------------------
    // Text sources

    namespace
    {
        // One asset line of a source. Parsing fills the text and number fields, while object,
        // pathID and shaderRecord stay empty until the source build creates the objects.
        struct SourceAsset
        {
            std::string path;
            std::string className;
            std::string objectName;
            std::vector<std::pair<std::string, std::string> > preload;    // bundle name (empty: own), path
            std::string model;                                          // text model file of a mesh, or empty
            int textureWidth = 0, textureHeight = 0;                    // a generated RGBA32 texture, or 0
            // A shader's source text file (relative to the source folder); a material's shader
            // (an asset path of the same bundle) and saved values.
            std::string shaderSource;
            std::string materialShader;
            std::vector<std::pair<std::string, ColorRGBAf> > colors;
            std::vector<std::pair<std::string, float> > floats;
            // Not owned here: BuiltObjects destroys it. The path id is unique only within its own
            // bundle.
            Object* object = nullptr;
            std::int64_t pathID = 0;
            // When set, the bundle stores this record instead of serializing the object.
            std::shared_ptr<ShaderAssetRecord> shaderRecord;
        };

        // The source build keeps pointers to bundles and to their assets, so neither vector may
        // grow once parsing is done.
        struct SourceBundle
        {
            std::string name;
            std::vector<std::string> dependencies;
            std::vector<SourceAsset> assets;
        };

        // Strips carriage returns as well, so files with Windows line ends parse the same. A line
        // of blanks only gives an empty string, and past that check the second search is sure to
        // find a character.
        std::string TrimSourceLine(const std::string& text)
        {
            const size_t begin = text.find_first_not_of(" \t\r");
            if (begin == std::string::npos)
                return std::string();
            return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
        }

        // Reads a source line by line and stops at the first bad one, naming file and line number.
        // Asset lines are split at whitespace, so paths, class names and object names in them
        // cannot contain spaces.
        bool ParseBundleSource(const std::string& path, SourceBundle& out, std::string* error)
        {
            std::ifstream file(path);
            if (!file)
                return BundleFail(error, "cannot read " + path);
            std::string line;
            int number = 0;
            while (std::getline(file, line))
            {
                ++number;
                line = TrimSourceLine(line);
                // A '#' starts a comment only as the first character of the trimmed line; later in
                // a line it is ordinary text.
                if (line.empty() || line[0] == '#')
                    continue;
                const std::string where = path + ":" + std::to_string(number) + ": ";
                // Tested before the search for '=', so an asset line may contain that character.
                if (line.compare(0, 6, "asset ") == 0)
                {
                    std::istringstream words(line.substr(6));
                    SourceAsset asset;
                    if (!(words >> asset.path >> asset.className >> asset.objectName))
                        return BundleFail(error, where + "an asset line needs a path, a class and a name");
                    std::string word;
                    while (words >> word)
                    {
                        // The word itself is only a separator for readers. What marks a preload is
                        // being none of the option words, so references are accepted with or
                        // without it.
                        if (word == "preload")
                            continue;
                        // Options of shaders and materials: "source <file>", "shader <path>",
                        // "color <name> <r> <g> <b> <a>", "float <name> <value>"; of meshes:
                        // "model <file>" (a text model, relative to the source folder).
                        if (word == "model")
                        {
                            if (!(words >> asset.model))
                                return BundleFail(error, where + "model needs a value");
                            continue;
                        }
                        // Of 2D textures: "texture <width> <height>", an RGBA32 texture whose texel
                        // (x, y) is (4x, 4y, 4(x xor y), 255), stored inline.
                        if (word == "texture")
                        {
                            // The limit of 64 keeps the texel formula within a byte: the largest
                            // coordinate is 63, and 4 * 63 is 252. The xor of two values below 64
                            // is also at most 63.
                            if (!(words >> asset.textureWidth >> asset.textureHeight) || asset.textureWidth <= 0 || asset.textureHeight <= 0 ||
                                asset.textureWidth > 64 || asset.textureHeight > 64)
                                return BundleFail(error, where + "texture needs a width and a height from 1 to 64");
                            continue;
                        }
                        if (word == "source" || word == "shader")
                        {
                            // The conditional picks the field to read into, so both options share
                            // one error path.
                            if (!(words >> (word == "source" ? asset.shaderSource : asset.materialShader)))
                                return BundleFail(error, where + word + " needs a value");
                            continue;
                        }
                        if (word == "color")
                        {
                            std::pair<std::string, ColorRGBAf> color;
                            if (!(words >> color.first >> color.second.r >> color.second.g >> color.second.b >> color.second.a))
                                return BundleFail(error, where + "color needs a name and four numbers");
                            asset.colors.push_back(color);
                            continue;
                        }
                        if (word == "float")
                        {
                            std::pair<std::string, float> value;
                            if (!(words >> value.first >> value.second))
                                return BundleFail(error, where + "float needs a name and a number");
                            asset.floats.push_back(value);
                            continue;
                        }
                        // Splits at the first colon: "ui:icons/a" is icons/a of bundle ui, while
                        // "icons/a" has an empty bundle name and means the own bundle. A leading
                        // colon also means the own bundle, which lets a path that equals an option
                        // word be referenced.
                        const size_t colon = word.find(':');
                        if (colon == std::string::npos)
                            asset.preload.push_back(std::make_pair(std::string(), word));
                        else
                            asset.preload.push_back(std::make_pair(word.substr(0, colon), word.substr(colon + 1)));
                    }
                    out.assets.push_back(asset);
                    continue;
                }
                // Only the first '=' separates, so a value may contain more of them: "name=a=b"
                // gives the name a=b.
                const size_t equals = line.find('=');
                if (equals == std::string::npos)
                    return BundleFail(error, where + "expected \"key = value\" or an asset line");
                const std::string key = TrimSourceLine(line.substr(0, equals));
                const std::string value = TrimSourceLine(line.substr(equals + 1));
                // A repeated name replaces the earlier one, whereas depends lines add up.
                if (key == "name")
                    out.name = value;
                else if (key == "depends")
                {
                    std::istringstream names(value);
                    std::string name;
                    while (names >> name)
                        out.dependencies.push_back(name);
                }
                else
                    return BundleFail(error, where + "unknown key " + key);
            }
            if (out.name.empty())
                return BundleFail(error, path + ": no bundle name");
            return true;
        }

        // Keeps the output folder flat by replacing slashes: "ui/icons" becomes "ui_icons.bundle".
        std::string OutputName(const std::string& bundleName)
        {
            std::string name = bundleName;
            for (char& c : name)
                if (c == '/')
                    c = '_';
            return name + ".bundle";
        }
    }

    // Builds one archive for each source in the folder, then the manifest archive. Sources are all
    // parsed and their objects all created before the first archive is written, so a syntax error
    // or a bad class name leaves the output folder untouched. A failure further on keeps the
    // archives already written.
    bool BuildBundlesFromSources(const std::string& sourceFolder, const std::string& outFolder, const std::string& manifestName, std::string* error,
                                 bool namedPaths)
    {
        std::vector<std::string> sources;
        if (DIR* folder = opendir(sourceFolder.c_str()))
        {
            while (dirent* entry = readdir(folder))
            {
                const std::string name = entry->d_name;
                // The suffix is 11 characters long, and asking for more than that skips a file
                // named just ".bundle.txt".
                if (name.size() > 11 && name.compare(name.size() - 11, 11, ".bundle.txt") == 0)
                    sources.push_back(sourceFolder + "/" + name);
            }
            closedir(folder);
        }
        else
            return BundleFail(error, "cannot list " + sourceFolder);
        // readdir gives no fixed order. Sorting makes the bundles' manifest numbers depend on the
        // file names alone.
        std::sort(sources.begin(), sources.end());

        // Sized once here, so the pointers that byName takes below stay valid.
        std::vector<SourceBundle> bundles(sources.size());
        for (size_t i = 0; i < sources.size(); ++i)
            if (!ParseBundleSource(sources[i], bundles[i], error))
                return false;

        // Make every object first: preload lists may name assets of other bundles.
        BuiltObjects built;
        std::map<std::string, SourceBundle*> byName;
        for (SourceBundle& bundle : bundles)
        {
            byName[bundle.name] = &bundle;
            // Ids are handed out in line order and start after the AssetBundle object's 1, so a
            // bundle's third asset gets 4. Inserting a line shifts the ids of those after it.
            std::int64_t nextPathID = 2;
            for (SourceAsset& asset : bundle.assets)
            {
                const RTTI* type = GetClassRegistry().FindRTTIByName(asset.className.c_str());
                // The NamedObject check is what makes the static_cast for SetName valid, and a
                // type without a factory cannot be instantiated.
                if (type == nullptr || type->factory == nullptr || !type->IsDerivedFrom(TypeOf<NamedObject>()))
                    return BundleFail(error, bundle.name + ": " + asset.className + " is not a class of named assets");
                Object* object = Object::CreateObjectOfType(TypeOf<Object>(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
                if (object == nullptr)
                    return BundleFail(error, bundle.name + ": cannot make a " + asset.className);
                // Handed over before the steps that can fail, so that their error returns still
                // destroy it.
                built.objects.push_back(object);
                static_cast<NamedObject*>(object)->SetName(asset.objectName.c_str());
                if (!asset.model.empty())
                {
                    Mesh* mesh = dynamic_zolva_cast<Mesh>(object);
                    if (mesh == nullptr)
                        return BundleFail(error, bundle.name + ": " + asset.path + " has a model but is not a Mesh");
                    std::ifstream modelFile(sourceFolder + "/" + asset.model);
                    if (!modelFile)
                        return BundleFail(error, "cannot read " + asset.model);
                    std::string modelError;
                    if (!ReadTextModel(modelFile, asset.model, *mesh, &modelError))
                        return BundleFail(error, modelError);
                }
                if (asset.textureWidth > 0)
                {
                    Texture2D* texture = dynamic_zolva_cast<Texture2D>(object);
                    if (texture == nullptr || !texture->InitTexture(asset.textureWidth, asset.textureHeight, TextureFormat::RGBA32, 0, 1, 1))
                        return BundleFail(error, bundle.name + ": " + asset.path + " has a texture but is not a Texture2D");
                    std::vector<ColorRGBA32> texels((size_t)asset.textureWidth * asset.textureHeight);
                    for (int y = 0; y < asset.textureHeight; ++y)
                        for (int x = 0; x < asset.textureWidth; ++x)
                            texels[(size_t)y * asset.textureWidth + x] = ColorRGBA32((uint8_t)(4 * x), (uint8_t)(4 * y), (uint8_t)(4 * (x ^ y)), 255);
                    texture->SetPixels32(0, texels.data(), (int)texels.size());
                }
                asset.object = object;
                asset.pathID = nextPathID++;
                if (!asset.shaderSource.empty())
                {
                    // The shader's stored bytes come from its source; the object stands for it.
                    std::ifstream file(sourceFolder + "/" + asset.shaderSource);
                    if (!file || !object->Is<Shader>())
                        return BundleFail(error, bundle.name + ": " + asset.path + ": no shader source " + asset.shaderSource);
                    std::stringstream text;
                    text << file.rdbuf();
                    // Its presence is the later sign to store the parsed record in place of the
                    // object.
                    asset.shaderRecord = std::make_shared<ShaderAssetRecord>();
                    std::string parseError;
                    if (!ParseShaderSource(text.str(), *asset.shaderRecord, &parseError))
                        return BundleFail(error, asset.shaderSource + ": " + parseError);
                }
            }
        }
        // Looks up an asset by exact bundle name and path, and gives null when either is unknown.
        // The pointer leads into the bundle's own asset list, so callers see the object and path
        // id assigned above.
        auto findAsset = [&](const std::string& bundleName, const std::string& path) -> SourceAsset* {
            const auto bundle = byName.find(bundleName);
            if (bundle == byName.end())
                return nullptr;
            for (SourceAsset& asset : bundle->second->assets)
                if (asset.path == path)
                    return &asset;
            return nullptr;
        };

        // Materials: their shader and the values they save.
        for (SourceBundle& bundle : bundles)
            for (SourceAsset& asset : bundle.assets)
            {
                Material* material = dynamic_zolva_cast<Material>(asset.object);
                // Shader, color and float options are applied to materials only; on other classes
                // they are read and then passed over.
                if (material == nullptr)
                    continue;
                if (!asset.materialShader.empty())
                {
                    SourceAsset* shader = findAsset(bundle.name, asset.materialShader);
                    if (shader == nullptr || !shader->object->Is<Shader>())
                        return BundleFail(error, bundle.name + ": " + asset.path + ": no shader asset " + asset.materialShader);
                    material->SetShader(static_cast<Shader*>(shader->object));
                }
                // Assigning by property id means the last of several values for one name is the
                // one saved.
                for (const auto& color : asset.colors)
                    material->GetSavedProperties().m_Colors[PropertyNameToID(color.first.c_str())] = color.second;
                for (const auto& value : asset.floats)
                    material->GetSavedProperties().m_Floats[PropertyNameToID(value.first.c_str())] = value.second;
            }

        std::vector<ManifestEntry> manifest;
        for (SourceBundle& bundle : bundles)
        {
            AssetBundleContent content;
            content.assetBundleName = bundle.name;
            content.dependencies = bundle.dependencies;
            // Groups references by owning bundle, so each foreign file is listed once however many
            // of its assets are used. The map's order also fixes the order of the externals.
            std::map<std::string, AssetBundleContent::External> externals;
            for (SourceAsset& asset : bundle.assets)
            {
                // An asset goes into exactly one of the two lists, so its path id is registered
                // once.
                if (asset.shaderRecord)
                {
                    AssetBundleContent::WrittenObject written;
                    written.identity = asset.object;
                    written.pathID = asset.pathID;
                    written.classID = asset.object->GetClassID();
                    // The name on the asset line replaces the one parsed from the shader source,
                    // and must be set before the record is written out below.
                    asset.shaderRecord->m_Name = asset.objectName.c_str();
                    written.tree = BuildTypeTree(*asset.shaderRecord, "Shader");
                    written.data = WriteBinary(*asset.shaderRecord);
                    content.writtenObjects.push_back(std::move(written));
                }
                else
                    content.objects.push_back(std::make_pair(asset.object, asset.pathID));
                AssetBundleContent::Entry entry;
                entry.path = asset.path;
                entry.asset = asset.object;
                // An asset preloads itself first, then its references in line order. For asset a
                // with references b and ui:c, the list is a, b, c, and c is also recorded under
                // the external ui.
                entry.preload.push_back(asset.object);
                for (const auto& reference : asset.preload)
                {
                    const std::string owner = reference.first.empty() ? bundle.name : reference.first;
                    SourceAsset* target = findAsset(owner, reference.second);
                    if (target == nullptr)
                        return BundleFail(error, bundle.name + ": " + asset.path + " preloads " + owner + ":" + reference.second + ", which no source holds");
                    entry.preload.push_back(target->object);
                    // A foreign preload adds an external but no dependency; the dependency list is
                    // taken from the depends lines alone.
                    if (owner != bundle.name)
                    {
                        AssetBundleContent::External& external = externals[owner];
                        // Can be worked out before the owner is built, since bundles made here
                        // leave content.fileName empty and so use the derived name.
                        external.filePath = BundleFilePath(BundleFileName(owner));
                        external.objects.push_back(std::make_pair(target->object, target->pathID));
                    }
                }
                content.container.push_back(entry);
            }
            for (auto& external : externals)
                content.externals.push_back(external.second);

            // Fresh for each bundle, which keeps the serialized file at index 0 for the hash
            // below.
            std::vector<BundleNode> nodes;
            if (!BuildAssetBundleNodes(content, nodes, error))
                return false;
            // With namedPaths the bundle "ui/icons" is written to ui/icons under the output
            // folder, with no suffix; otherwise it becomes ui_icons.bundle there.
            const std::string output = outFolder + "/" + (namedPaths ? bundle.name : OutputName(bundle.name));
            if (namedPaths)
            {
                // The error_code overload reports failure without throwing, and a folder that
                // already exists is not an error.
                std::error_code made;
                std::filesystem::create_directories(std::filesystem::path(output).parent_path(), made);
                if (made)
                    return BundleFail(error, output + ": its folder cannot be made (" + made.message() + ")");
            }
            if (!WriteAssetBundleArchive(nodes, output, ArchiveOptions(), nullptr, error))
                return false;
            ManifestEntry entry;
            entry.name = bundle.name;
            // Hashes the serialized file before compression, so the value does not depend on how
            // the archive is packed.
            entry.hash = ComputeHash128(nodes[0].bytes.data(), nodes[0].bytes.size());
            entry.dependencies = bundle.dependencies;
            manifest.push_back(entry);
        }
        std::vector<BundleNode> manifestNodes;
        // Comes last because it needs the hash of each bundle. Names on depends lines are resolved
        // here, against the bundles of this set.
        if (!BuildManifestBundleNodes(manifestName, manifest, manifestNodes, error))
            return false;
        // The manifest archive takes manifestName as it stands, with no suffix, whatever
        // namedPaths says.
        return WriteAssetBundleArchive(manifestNodes, outFolder + "/" + manifestName, ArchiveOptions(), nullptr, error);
    }
}
