/*
 * Turns the line-based text model into a Mesh in three steps. The record loop gathers positions,
 * normals, uvs, colours, skin weights, bind poses and sub-meshes into local lists, the checks
 * after it compare those lists with one another, and the last part fills the mesh. Record kinds
 * may be mixed freely, except that an index record belongs to the latest sub-mesh record above it,
 * so counts and index ranges are tested only once the text has ended. The mesh is not touched
 * before those tests pass.
 */
#include "Tools/ContentBuilder/TextModel.h"
#include "Tools/ContentBuilder/TextRecordLines.h"

#include "Runtime/Graphics/Mesh/Mesh.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace
{
    struct SubMeshSource
    {
        int32_t topology = kPrimitiveTriangles;
        std::vector<uint32_t> indices;
    };

    // Always returns false, so a caller can report and leave in one statement; a null error just
    // drops the message.
    bool Fail(std::string* error, const std::string& message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    }
}

bool ReadTextModel(std::istream& text, const std::string& where, Mesh& mesh, std::string* error)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs, uvs2;
    std::vector<ColorRGBA> colors;
    std::vector<BoneWeights4> skin;
    std::vector<Matrix4x4f> bindPoses;
    std::vector<SubMeshSource> subMeshes;
    int compression = 0;
    int readable = 1;
    TextRecordLines lines(text, where);
    while (lines.Next())
    {
        const std::string& key = lines.Key();
        std::istringstream& words = lines.Words();
        const std::string& at = lines.At();
        // Each branch clears ok when its fields do not parse. The value may already be in its list
        // by then, but the test at the end of the loop returns before it can be used.
        bool ok = true;
        if (key == "v" || key == "n")
        {
            Vector3f p;
            ok = static_cast<bool>(words >> p.x >> p.y >> p.z);
            (key == "v" ? positions : normals).push_back(p);
        }
        else if (key == "uv" || key == "uv2")
        {
            // "uv2": the second set, where lightmaps are read.
            float u = 0, v = 0;
            ok = static_cast<bool>(words >> u >> v);
            std::vector<float>& set = key == "uv" ? uvs : uvs2;
            set.push_back(u);
            set.push_back(v);
        }
        else if (key == "c")
        {
            int r = 0, g = 0, b = 0, a = 0;
            // The channels are read as ints so that 256 or -1 is refused here; reading into bytes
            // would take characters, not numbers.
            ok = static_cast<bool>(words >> r >> g >> b >> a) && r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255 && a >= 0 && a <= 255;
            colors.push_back(ColorRGBA(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)));
        }
        else if (key == "skin")
        {
            BoneWeights4 w = {};
            // All four pairs are required, so a vertex with fewer bones pads with zero weights, as
            // in "skin 2 1 0 0 0 0 0 0".
            for (int k = 0; k < 4 && ok; ++k)
                ok = static_cast<bool>(words >> w.boneIndex[k] >> w.weight[k]) && w.boneIndex[k] >= 0;
            skin.push_back(w);
        }
        else if (key == "bindpose")
        {
            // Sixteen numbers, row by row.
            Matrix4x4f m;
            for (int k = 0; k < 16 && ok; ++k)
                ok = static_cast<bool>(words >> m.Get(k / 4, k % 4)) && std::isfinite(m.Get(k / 4, k % 4));
            bindPoses.push_back(m);
        }
        else if (key == "submesh")
        {
            std::string kind;
            words >> kind;
            SubMeshSource sub;
            if (kind == "triangles")
                sub.topology = kPrimitiveTriangles;
            else if (kind == "strip")
                sub.topology = kPrimitiveTriangleStrip;
            else if (kind == "quads")
                sub.topology = kPrimitiveQuads;
            else
                return Fail(error, at + "a sub-mesh is triangles, strip or quads");
            subMeshes.push_back(sub);
        }
        else if (key == "i")
        {
            // Without this test subMeshes.back() below would be called on an empty vector.
            if (subMeshes.empty())
                return Fail(error, at + "indices before any sub-mesh");
            // Wider than 32 bits and signed, so that -1 and 4294967296 are seen as out of range
            // and do not wrap to a valid index.
            long long index = 0;
            while (words >> index)
            {
                if (index < 0 || index > 0xFFFFFFFFll)
                    return Fail(error, at + "an index is out of range");
                subMeshes.back().indices.push_back(static_cast<uint32_t>(index));
            }
            // The loop ends on the first failed read. At the end of the line that is normal and
            // eof is set; in "i 0 1 x" the read stops at the x with eof unset, and the record is
            // malformed.
            ok = words.eof();
        }
        else if (key == "compression")
            ok = static_cast<bool>(words >> compression) && compression >= 0 && compression <= 3;
        else if (key == "readable")
            ok = static_cast<bool>(words >> readable) && (readable == 0 || readable == 1);
        else
            return Fail(error, at + "unknown record \"" + key + "\"");
        if (!ok)
            return Fail(error, at + "malformed \"" + key + "\" record");
    }

    const size_t n = positions.size();
    if (n == 0)
        return Fail(error, where + ": the model has no vertices");
    // Optional lists are either empty or complete. The uv lists hold two floats per vertex, so 4
    // vertices need 8 entries.
    if ((!normals.empty() && normals.size() != n) || (!uvs.empty() && uvs.size() != 2 * n) || (!uvs2.empty() && uvs2.size() != 2 * n) || (!colors.empty() && colors.size() != n)
        || (!skin.empty() && skin.size() != n))
        return Fail(error, where + ": normals, uvs, colours and skin need one record per vertex");
    if (!bindPoses.empty() && skin.empty())
        return Fail(error, where + ": bind poses without skin records");
    for (size_t v = 0; v < skin.size(); ++v)
    {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            const BoneWeights4& w = skin[v];
            // Written as a negated >= so that NaN fails too; the isfinite test then catches
            // infinity.
            if (!(w.weight[k] >= 0.0f) || !std::isfinite(w.weight[k]))
                return Fail(error, where + ": vertex " + std::to_string(v) + " has a negative weight");
            // Only slots that carry weight need a real bone, so padding slots may hold any index
            // that is not negative. Without bind poses there is no bone count to check against.
            if (!bindPoses.empty() && w.weight[k] > 0.0f && static_cast<size_t>(w.boneIndex[k]) >= bindPoses.size())
                return Fail(error, where + ": vertex " + std::to_string(v) + " uses bone " + std::to_string(w.boneIndex[k]) + " of " +
                                       std::to_string(bindPoses.size()) + " bind poses");
            sum += w.weight[k];
        }
        // The tolerance allows for decimal rounding in the text: three weights of 0.33333 sum to
        // 0.99999 and pass, three of 0.333 sum to 0.999 and do not.
        if (std::fabs(sum - 1.0f) > 1e-4f)
            return Fail(error, where + ": the weights of vertex " + std::to_string(v) + " do not sum to 1");
    }
    for (size_t s = 0; s < subMeshes.size(); ++s)
    {
        for (uint32_t index : subMeshes[s].indices)
            if (index >= n)
                return Fail(error, where + ": sub-mesh " + std::to_string(s) + " uses vertex " + std::to_string(index) + " of " + std::to_string(n));
        if (subMeshes[s].topology == kPrimitiveTriangles && subMeshes[s].indices.size() % 3 != 0)
            return Fail(error, where + ": sub-mesh " + std::to_string(s) + " has a triangle list whose length is not a multiple of 3");
    }

    mesh.Clear(false);
    // The format follows the vertex count: 65,535 vertices still get 16-bit indices, 65,536 get
    // 32-bit ones.
    mesh.SetIndexFormatRaw(n > 0xFFFF ? kIndexFormat32 : kIndexFormat16);
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(n));
    if (!normals.empty())
        mesh.SetNormals(normals.data(), static_cast<uint32_t>(n));
    if (!uvs.empty())
        mesh.SetUVs(0, uvs.data(), 2, static_cast<uint32_t>(n));
    if (!uvs2.empty())
        mesh.SetUVs(1, uvs2.data(), 2, static_cast<uint32_t>(n));
    if (!colors.empty())
        mesh.SetColors32(colors.data(), static_cast<uint32_t>(n));
    if (!skin.empty())
        mesh.SetBoneWeights(skin.data(), static_cast<uint32_t>(n));
    if (!bindPoses.empty())
        mesh.SetBindPoses(bindPoses.data(), bindPoses.size());
    // A model without sub-mesh records still gets one sub-mesh, and the loop below then sets no
    // indices for it.
    mesh.SetSubMeshCount(static_cast<uint32_t>(subMeshes.empty() ? 1 : subMeshes.size()), false);
    for (size_t s = 0; s < subMeshes.size(); ++s)
    {
        const SubMeshSource& sub = subMeshes[s];
        if (!mesh.SetSubMeshIndices(sub.indices.data(), static_cast<uint32_t>(sub.indices.size()), static_cast<uint32_t>(s), sub.topology, 0))
            return Fail(error, where + ": sub-mesh " + std::to_string(s) + " was refused");
    }
    mesh.RecalculateBounds();
    mesh.SetMeshCompression(static_cast<uint8_t>(compression));
    mesh.SetIsReadable(readable != 0);
    return true;
}
