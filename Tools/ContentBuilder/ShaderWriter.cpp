/*
 * Turns the text description of a shader into a Shader object for a serialized file.
 * ParseShaderSource fills the record's parsed form line by line and, at the end of each normal
 * pass, adds two program records per variant, which the sub-programs refer to by index.
 * BuildProgramBlob joins the records behind an offset table, and SetPlatformBlobs compresses the
 * result for each platform. AddShaderObject serializes the record as it stands, so parsing has to
 * come first. Tags and keywords become numbers through shared registries, which must be in place
 * for sources that use them.
 */
#include "Tools/ContentBuilder/ShaderWriter.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/OrderedMapTransfer.h"
#include "Tools/ContentBuilder/ByteWriter.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"
#include "Tools/ContentBuilder/SerializedFileWriter.h"

#include <cstdlib>
#include <lz4.h>
#include <lz4hc.h>
#include <map>
#include <sstream>

namespace ContentBuilder
{
    namespace
    {
        const uint32_t kSubProgramRecordVersion = 201802150;
        const int kGpuProgramTypeGLSL = 4;
        const uint32_t kDefaultShaderPlatform = 9;     // OpenGL ES 3 (renderer 11)

        // The stored length leaves out the padding: "FOG_ON" takes 4 bytes for the length 6, 6 for
        // the text and 2 for padding, 12 in all.
        void RecordString(ByteWriter& out, const std::string& text)
        {
            out.U32((uint32_t)text.size());
            out.Raw(text.data(), text.size());
            out.Align(4);
        }
    }

    // The fields carry no names or tags, so a reader finds them by order alone and even unused
    // ones must be written. Each part fills whole 4-byte words, so records stay aligned when they
    // are joined in a blob. Empty code is stored as a string of length 0.
    std::vector<uint8_t> BuildSubProgramRecord(int gpuProgramType, const std::vector<std::string>& keywords, const std::string& code)
    {
        ByteWriter out(false);     // blobs are little-endian
        out.U32(kSubProgramRecordVersion);
        out.U32((uint32_t)gpuProgramType);
        for (int i = 0; i < 4; ++i)
            out.U32(0);
        out.U32((uint32_t)keywords.size());
        for (const std::string& keyword : keywords)
            RecordString(out, keyword);
        RecordString(out, code);
        out.U32(0);     // source channel mask: the device reflects the attributes
        out.U32(0);     // channel bindings
        out.U32(0);     // constant buffers: uniforms are found by the device
        out.U32(0);     // bindings
        return out.Bytes();
    }

    // The blob is a record count, an offset and length pair for each record, then the records
    // themselves in the same order. A record's position in the list is the index that sub-programs
    // store in m_BlobIndex.
    std::vector<uint8_t> BuildProgramBlob(const std::vector<std::vector<uint8_t> >& records)
    {
        ByteWriter out(false);     // blobs are little-endian
        out.U32((uint32_t)records.size());
        // Offsets count from the start of the blob, so the first one skips the table. Two records
        // of 40 and 24 bytes get offsets 4 + 2*8 = 20 and 60, and the blob is 84 bytes long.
        uint32_t offset = 4 + 8 * (uint32_t)records.size();
        for (const std::vector<uint8_t>& record : records)
        {
            out.U32(offset);
            out.U32((uint32_t)record.size());
            offset += (uint32_t)record.size();
        }
        for (const std::vector<uint8_t>& record : records)
            out.Raw(record.data(), record.size());
        return out.Bytes();
    }

    // Packs each platform's blob as an LZ4 block of its own into compressedBlob. The four arrays
    // run in parallel: entry i gives the platform, the position, and the packed and unpacked
    // lengths of one block. After a failure they hold just the blobs packed before it.
    bool ShaderAssetRecord::SetPlatformBlobs(const std::vector<ShaderPlatformBlob>& blobs, std::string* error)
    {
        // Clearing first makes a repeated call replace the earlier blobs instead of adding to
        // them.
        platforms.clear();
        offsets.clear();
        compressedLengths.clear();
        decompressedLengths.clear();
        compressedBlob.clear();
        bool ok = true;
        for (const ShaderPlatformBlob& entry : blobs)
        {
            // LZ4_compressBound gives the worst-case size, so data that does not shrink still
            // fits.
            std::vector<uint8_t> block((size_t)LZ4_compressBound((int)entry.blob.size()));
            int size = LZ4_compress_HC(reinterpret_cast<const char*>(entry.blob.data()), reinterpret_cast<char*>(block.data()),
                                       (int)entry.blob.size(), (int)block.size(), LZ4HC_CLEVEL_MAX);
            if (size <= 0 && !entry.blob.empty())
            {
                if (error) *error = "LZ4 compression of a program blob failed";
                ok = false;
                break;
            }
            // The arrays grow only after the compression succeeded, which keeps them equally long.
            // The offset has to be taken before the block is appended: blocks of 300 and 280 bytes
            // get offsets 0 and 300.
            platforms.push_back(entry.platform);
            offsets.push_back((uint32_t)compressedBlob.size());
            compressedLengths.push_back((uint32_t)size);
            decompressedLengths.push_back((uint32_t)entry.blob.size());
            // Copies just the bytes LZ4 produced; the block was sized for the worst case and is
            // usually longer.
            compressedBlob.insert(compressedBlob.end(), block.begin(), block.begin() + size);
        }
        return ok;
    }

    // Both the type tree and the binary data of a shader come from this one function, so they
    // agree as long as each field is transferred here. The order of the fields is their order in
    // the object data.
    template<class TransferFunction>
    void ShaderAssetRecord::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_ParsedForm);
        TRANSFER(platforms);
        TRANSFER(offsets);
        TRANSFER(compressedLengths);
        TRANSFER(decompressedLengths);
        TRANSFER(compressedBlob);
        // The record keeps no dependencies or textures of its own. Empty containers are
        // transferred so that these fields still have their place in the tree and the data.
        dynamic_array<PPtr<Shader> > dependencies(kMemTempAlloc);
        transfer.Transfer(dependencies, "m_Dependencies");
        std::map<core::string, PPtr<Texture> > textures;
        TransferOrderedMap(transfer, textures, "m_NonModifiableTextures");
        TRANSFER(m_ShaderIsBaked);
        transfer.Align();
    }

    // The template's body is in this source file, so its instantiations have to be made here.
    INSTANTIATE_TEMPLATE_TRANSFER(ShaderAssetRecord)

    void AddShaderObject(SerializedFileWriter& writer, ShaderAssetRecord& record, int64_t pathID)
    {
        // Shaders in one writer share a single type entry, looked up by class id. The type count
        // serves as the "not found" value, because it is also the index the next added type will
        // get.
        const int32_t kShaderClassID = 48;
        uint32_t typeIndex = (uint32_t)writer.GetTypeCount();
        for (size_t i = 0; i < writer.GetTypeCount(); ++i)
        {
            if (writer.GetType(i).classID == kShaderClassID)
                typeIndex = (uint32_t)i;
        }
        if (typeIndex == writer.GetTypeCount())
        {
            TypeEntry type;
            type.classID = kShaderClassID;
            // The tree describes the record's layout, not its contents, so later shaders can reuse
            // it. The type's hash stays zero, which makes the writer compute it from the tree.
            type.tree = BuildTypeTree(record, "Shader");
            typeIndex = writer.AddType(type);
        }
        ObjectEntry object;
        object.pathID = pathID;
        object.typeIndex = typeIndex;
        // The data is a snapshot; changes made to the record afterwards do not reach the file.
        object.data = WriteBinary(record);
        writer.AddObject(object);
    }

    namespace
    {
        // Splits a line into words; a word in double quotes may hold spaces.
        std::vector<std::string> Words(const std::string& line)
        {
            // A '#' starts a comment only where a word would begin, so a#b remains one word. Tag
            // "Queue" "My Value" # note gives the three words Tag, Queue and My Value. A blank or
            // comment line gives an empty list.
            std::vector<std::string> words;
            size_t i = 0;
            while (i < line.size())
            {
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                    ++i;
                if (i >= line.size() || line[i] == '#')
                    break;
                if (line[i] == '"')
                {
                    size_t end = line.find('"', i + 1);
                    // A missing closing quote takes the rest of the line as the word. The index
                    // then moves past the end of the line, which ends the loop.
                    if (end == std::string::npos)
                        end = line.size();
                    words.push_back(line.substr(i + 1, end - i - 1));
                    i = end + 1;
                    continue;
                }
                size_t start = i;
                // A quote inside an unquoted word is an ordinary character and does not protect
                // spaces.
                while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                    ++i;
                words.push_back(line.substr(start, i - start));
            }
            return words;
        }

        // The whole text must be a number: "1.5" passes, "1.5x" fails because text is left over,
        // and "" fails because nothing was read. out is written even on failure.
        bool ParseFloat(const std::string& text, float& out)
        {
            char* end = nullptr;
            out = std::strtof(text.c_str(), &end);
            return end != text.c_str() && *end == '\0';
        }

        // "[_Name]" takes the value from a property; a number is a fixed value.
        bool ParseStateValue(const std::string& text, SerializedShaderFloatValue& out)
        {
            // "[_Cull]" stores the name _Cull and leaves val alone, while "2" sets val and leaves
            // the name alone. "[]" is too short to name a property and fails as a number.
            if (text.size() > 2 && text.front() == '[' && text.back() == ']')
            {
                out.name.Init(core::string(text.substr(1, text.size() - 2).c_str()).c_str());
                return true;
            }
            return ParseFloat(text, out.val);
        }

        // Collects one pass between its opening line and EndPass. The variants are keyword lists
        // that share the one GLSL text; programs are made from them only at EndPass, when both are
        // complete.
        struct PassSource
        {
            SerializedPass pass;
            std::vector<std::vector<std::string> > variants;
            std::string glsl;
        };

        // The variant's text: the version line first, then one define per keyword.
        std::string VariantCode(const std::string& glsl, const std::vector<std::string>& keywords)
        {
            // GLSL requires #version ahead of the other code, so the defines go between that line
            // and the rest. With keyword FOG, a text starting with "#version 310 es" becomes that
            // line, "#define FOG 1", then the body; a text without a version line gets the 300 es
            // one.
            std::string head, body = glsl;
            if (body.compare(0, 8, "#version") == 0)
            {
                size_t end = body.find('\n');
                head = body.substr(0, end == std::string::npos ? body.size() : end + 1);
                body = end == std::string::npos ? std::string() : body.substr(end + 1);
            }
            else
            {
                head = "#version 300 es\n";
            }
            for (const std::string& keyword : keywords)
                head += "#define " + keyword + " 1\n";
            return head + body;
        }
    }

    // Reads one statement a line, chosen by its first word. A known word with the wrong number of
    // words or in the wrong place falls through to the "cannot read" error at the end of the
    // chain. Properties and subshaders are appended to out, so it should start empty, and after a
    // failure it may be partly filled.
    bool ParseShaderSource(const std::string& text, ShaderAssetRecord& out, std::string* error)
    {
        std::istringstream stream(text);
        std::string line;
        int lineNumber = 0;
        SerializedShader& shader = out.m_ParsedForm;
        std::vector<uint32_t> shaderPlatforms;
        std::vector<std::vector<uint8_t> > records;
        bool inSubShader = false;
        bool inPass = false;
        PassSource pass;
        // lineNumber also counts the lines inside GLSL blocks, so messages point at the real
        // source line.
        auto fail = [&](const std::string& message) {
            if (error) *error = "line " + std::to_string(lineNumber) + ": " + message;
            return false;
        };
        // Inside a pass the tag belongs to that pass, otherwise to the newest subshader. back()
        // needs a subshader to exist, which the Tag branch ensures by requiring inSubShader.
        auto tagMap = [&]() -> SerializedTagMap& { return inPass ? pass.pass.m_Tags : shader.m_SubShaders.back().m_Tags; };
        const SerializedShaderNameRegistries& registries = GetSerializedShaderNameRegistries();

        while (std::getline(stream, line))
        {
            ++lineNumber;
            std::vector<std::string> w = Words(line);
            if (w.empty())
                continue;
            const std::string& key = w[0];
            if (key == "Shader" && w.size() == 2)
            {
                shader.m_Name = w[1].c_str();
                out.m_Name = w[1].c_str();
            }
            else if (key == "Fallback" && w.size() == 2)
                shader.m_FallbackName = w[1].c_str();
            else if (key == "Platforms" && w.size() >= 2)
            {
                // Platforms lines add up and may stand anywhere outside a GLSL block, as the list
                // is not used until the whole text is read.
                for (size_t i = 1; i < w.size(); ++i)
                    shaderPlatforms.push_back((uint32_t)std::strtoul(w[i].c_str(), nullptr, 10));
            }
            else if (key == "Property" && w.size() >= 3)
            {
                SerializedProperty property;
                property.m_Name = w[1].c_str();
                property.m_Description = w[1].c_str();
                // The position in this list is the type number stored in the property, so the
                // order matters: "Range" is stored as 3, and the texture test below relies on 4.
                static const char* const kKinds[] = { "Color", "Vector", "Float", "Range", "Texture" };
                property.m_Type = -1;
                for (int k = 0; k < 5; ++k)
                    if (w[2] == kKinds[k])
                        property.m_Type = k;
                if (property.m_Type < 0)
                    return fail("unknown property kind '" + w[2] + "'");
                if (property.m_Type == 4)
                {
                    // Texture <dimension> <default texture name>
                    if (w.size() != 5)
                        return fail("a texture property needs a dimension and a default name");
                    property.m_DefTexture.m_TexDim = std::atoi(w[3].c_str());
                    property.m_DefTexture.m_DefaultName = w[4].c_str();
                }
                else
                {
                    // Words 3 to 6 fill m_DefValue[0] to [3]; values left out keep their defaults
                    // and words after the fourth number are ignored. "Property _Tint Color 1 0.5 0
                    // 1" sets all four.
                    for (size_t i = 3; i < w.size() && i < 7; ++i)
                        if (!ParseFloat(w[i], property.m_DefValue[i - 3]))
                            return fail("bad number '" + w[i] + "'");
                }
                shader.m_PropInfo.m_Props.push_back(property);
            }
            else if (key == "SubShader")
            {
                if (inSubShader)
                    return fail("SubShader inside a SubShader");
                shader.m_SubShaders.emplace_back();
                inSubShader = true;
            }
            else if (key == "EndSubShader")
            {
                // An open pass must be closed first, since EndPass appends it to the current
                // subshader.
                if (!inSubShader || inPass)
                    return fail("EndSubShader without its SubShader");
                inSubShader = false;
            }
            else if (key == "LOD" && w.size() == 2 && inSubShader)
                (inPass ? pass.pass.m_State.m_LOD : shader.m_SubShaders.back().m_LOD) = std::atoi(w[1].c_str());
            else if (key == "Tag" && w.size() == 3 && inSubShader)
            {
                if (registries.getTagId == nullptr)
                    return fail("no tag registry");
                // Tag names and tag values are both turned into numbers by the same registry.
                const int name = registries.getTagId(w[1].c_str()), value = registries.getTagId(w[2].c_str());
                tagMap().tags[name] = value;
                // A normal pass is built from its state's tags (LIGHTMODE and the like).
                if (inPass)
                    pass.pass.m_State.m_Tags.tags[name] = value;
            }
            else if ((key == "Pass" || key == "GrabPass") && inSubShader && !inPass)
            {
                // Starts from a fresh PassSource so that no variant, tag or GLSL text of the
                // previous pass carries over.
                pass = PassSource();
                inPass = true;
                if (key == "GrabPass")
                {
                    // A grab pass may name its texture. EndPass makes no programs for this type,
                    // so it needs no GLSL.
                    pass.pass.m_Type = kSerializedPassGrab;
                    if (w.size() == 2)
                        pass.pass.m_TextureName = w[1].c_str();
                }
            }
            else if (key == "Name" && w.size() == 2 && inPass)
            {
                // The name is kept twice, on the pass and in its state, and the two must match.
                pass.pass.m_Name = w[1].c_str();
                pass.pass.m_State.m_Name = w[1].c_str();
            }
            else if (key == "State" && w.size() >= 3 && inPass)
            {
                SerializedShaderState& state = pass.pass.m_State;
                const std::string& what = w[1];
                bool ok = true;
                // Each value may be a number or a bracketed property name. Blend needs exactly two
                // values and uses them for colour and alpha alike: "State Blend 5 10" sets
                // srcBlend and srcBlendAlpha to 5, destBlend and destBlendAlpha to 10. Blend and
                // ColorMask change only the first render target's entry.
                if (what == "ZTest") ok = ParseStateValue(w[2], state.zTest);
                else if (what == "ZWrite") ok = ParseStateValue(w[2], state.zWrite);
                else if (what == "Cull") ok = ParseStateValue(w[2], state.culling);
                else if (what == "ColorMask") ok = ParseStateValue(w[2], state.rtBlend[0].colMask);
                else if (what == "Blend" && w.size() == 4)
                    ok = ParseStateValue(w[2], state.rtBlend[0].srcBlend) && ParseStateValue(w[3], state.rtBlend[0].destBlend)
                         && ParseStateValue(w[2], state.rtBlend[0].srcBlendAlpha) && ParseStateValue(w[3], state.rtBlend[0].destBlendAlpha);
                else if (what == "StencilRef") ok = ParseStateValue(w[2], state.stencilRef);
                else if (what == "StencilComp") ok = ParseStateValue(w[2], state.stencilOp.comp);
                else if (what == "StencilPass") ok = ParseStateValue(w[2], state.stencilOp.pass);
                else if (what == "StencilReadMask") ok = ParseStateValue(w[2], state.stencilReadMask);
                else if (what == "StencilWriteMask") ok = ParseStateValue(w[2], state.stencilWriteMask);
                else return fail("unknown state '" + what + "'");
                if (!ok)
                    return fail("bad state value '" + w[2] + "'");
            }
            else if (key == "Variant" && inPass)
                pass.variants.emplace_back(w.begin() + 1, w.end());
            else if (key == "GLSL" && inPass)
            {
                // These lines are taken raw from the same stream instead of through Words, which
                // would drop preprocessor lines as comments. The end marker must be the entire
                // line, without indentation. A second GLSL block in the pass is appended to the
                // first.
                bool closed = false;
                while (std::getline(stream, line))
                {
                    ++lineNumber;
                    if (line == "ENDGLSL")
                    {
                        closed = true;
                        break;
                    }
                    pass.glsl += line + "\n";
                }
                if (!closed)
                    return fail("GLSL without ENDGLSL");
            }
            else if (key == "EndPass" && inPass)
            {
                if (pass.pass.m_Type == kSerializedPassNormal)
                {
                    if (pass.glsl.empty())
                        return fail("a pass without GLSL");
                    // Without Variant lines one variant with no keywords is added, so the loop
                    // below still makes a program.
                    if (pass.variants.empty())
                        pass.variants.emplace_back();
                    // One GLSL text per variant in the vertex slot; the fragment record stays
                    // empty, as the text holds both stages.
                    pass.pass.m_ProgramMask = (1u << 1) | (1u << 2);
                    // Records come in pairs, vertex then fragment, numbered across the whole
                    // shader: a first pass with two variants uses indices 0 to 3 and the next pass
                    // starts at 4.
                    for (const std::vector<std::string>& keywords : pass.variants)
                    {
                        SerializedSubProgram vertex;
                        vertex.m_GpuProgramType = kGpuProgramTypeGLSL;
                        // The index is read before the push_back, so it is the position the new
                        // record is about to take.
                        vertex.m_BlobIndex = (uint32_t)records.size();
                        records.push_back(BuildSubProgramRecord(kGpuProgramTypeGLSL, keywords, VariantCode(pass.glsl, keywords)));
                        SerializedSubProgram fragment;
                        fragment.m_GpuProgramType = kGpuProgramTypeGLSL;
                        fragment.m_BlobIndex = (uint32_t)records.size();
                        records.push_back(BuildSubProgramRecord(kGpuProgramTypeGLSL, keywords, std::string()));
                        for (const std::string& keyword : keywords)
                        {
                            if (registries.getKeywordIndex == nullptr)
                                return fail("no keyword registry");
                            // The index must lie in 0..255 before it is used in the keyword sets.
                            // Both stages get the same set, so they stand for the same variant.
                            int index = registries.getKeywordIndex(keyword.c_str());
                            if (index < 0 || index >= 256)
                                return fail("too many keywords");
                            vertex.m_KeywordSet.Enable(index);
                            fragment.m_KeywordSet.Enable(index);
                        }
                        pass.pass.m_Programs[1].m_SubPrograms.push_back(vertex);
                        pass.pass.m_Programs[2].m_SubPrograms.push_back(fragment);
                    }
                }
                // The pass joins its subshader only here, complete with programs, tags and state.
                shader.m_SubShaders.back().m_Passes.push_back(pass.pass);
                inPass = false;
            }
            else
                return fail("cannot read '" + line + "'");
        }
        // Reaching the end of the text does not close open blocks, so a forgotten EndPass or
        // EndSubShader is an error.
        if (inSubShader || inPass)
            return fail("the source ends inside a SubShader or Pass");
        if (shader.m_Name.empty())
            return fail("no Shader name");
        if (shaderPlatforms.empty())
            shaderPlatforms.push_back(kDefaultShaderPlatform);
        std::vector<ShaderPlatformBlob> blobs;
        // The offset table needs the final number of records, so the blob is built after the last
        // pass. Every listed platform gets the same bytes, compressed separately.
        std::vector<uint8_t> blob = BuildProgramBlob(records);
        for (uint32_t platform : shaderPlatforms)
            blobs.push_back(ShaderPlatformBlob{ platform, blob });
        return out.SetPlatformBlobs(blobs, error);
    }
}
