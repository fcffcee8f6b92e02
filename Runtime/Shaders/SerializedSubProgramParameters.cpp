// The add operations of a serialized subprogram's parameter lists, and the conversion between
// per-record names and the pass's shared name table.

#include "Runtime/Shaders/SerializedShader.h"

#include <cstring>

namespace
{
    // Appends a record and fills its name; the caller sets the remaining fields. The returned
    // reference points into the vector and holds only until the next append to the same list.
    template<class Record>
    Record& AppendNamed(std::vector<Record>& list, const char* name)
    {
        list.emplace_back();
        Record& record = list.back();
        record.m_Name = name;
        record.m_NameIndex = -1;
        return record;
    }

    // A dotted name whose head names a struct of the last constant buffer: that struct, and the
    // member name after the dot.
    StructParameter* FindStructForMember(std::vector<ConstantBuffer>& buffers, const char* name, const char** memberName)
    {
        if (buffers.empty())
            return nullptr;
        // The split is at the first dot: "light.color" gives head length 5 and member "color",
        // while "a.b.c" looks for a struct "a" and leaves "b.c".
        const char* dot = std::strchr(name, '.');
        if (dot == nullptr)
            return nullptr;
        size_t headLength = (size_t)(dot - name);
        for (StructParameter& structParam : buffers.back().m_StructParams)
        {
            // The length test comes first: it keeps a struct named "lights" from matching the head
            // "light", and keeps memcmp from reading past a shorter struct name.
            if (structParam.m_Name.size() == headLength && std::memcmp(structParam.m_Name.c_str(), name, headLength) == 0)
            {
                *memberName = dot + 1;
                return &structParam;
            }
        }
        return nullptr;
    }
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int size)
{
    ConstantBuffer& buffer = AppendNamed(m_ConstantBuffers, name);
    buffer.m_Size = size;
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int index)
{
    AppendNamed(m_ConstantBufferBindings, name).m_Index = index;
}

// Picks one of three lists: the members of a matching struct in the last buffer, else the last
// buffer's own vectors, else the subprogram's loose vectors. Buffers and structs therefore have to
// be added before what belongs in them. A dotted name that matches no struct is stored whole.
void SerializedSubProgram::AddVectorParam(const char* name, int index, int arraySize, int type, int dimension)
{
    const char* memberName = nullptr;
    std::vector<VectorParameter>* list = &m_VectorParams;
    if (StructParameter* owner = FindStructForMember(m_ConstantBuffers, name, &memberName))
    {
        list = &owner->m_VectorMembers;
        name = memberName;
    }
    else if (!m_ConstantBuffers.empty())
    {
        list = &m_ConstantBuffers.back().m_VectorParams;
    }
    VectorParameter& param = AppendNamed(*list, name);
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_Dim = (int8_t)dimension;
}

// Follows the same choice of list as AddVectorParam, with the matrix lists.
void SerializedSubProgram::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount)
{
    const char* memberName = nullptr;
    std::vector<MatrixParameter>* list = &m_MatrixParams;
    if (StructParameter* owner = FindStructForMember(m_ConstantBuffers, name, &memberName))
    {
        list = &owner->m_MatrixMembers;
        name = memberName;
    }
    else if (!m_ConstantBuffers.empty())
    {
        list = &m_ConstantBuffers.back().m_MatrixParams;
    }
    MatrixParameter& param = AppendNamed(*list, name);
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = (int8_t)rowCount;
}

void SerializedSubProgram::AddStructParam(const char* name, int index, int arraySize, int structSize)
{
    // A struct outside any constant buffer has nowhere to go.
    if (m_ConstantBuffers.empty())
        return;
    StructParameter& param = AppendNamed(m_ConstantBuffers.back().m_StructParams, name);
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_StructSize = structSize;
}

void SerializedSubProgram::AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled, int dimension)
{
    TextureParameter& param = AppendNamed(m_TextureParams, name);
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_MultiSampled = multiSampled;
    param.m_Dim = dimension;
}

void SerializedSubProgram::AddBufferParam(const char* name, int index)
{
    AppendNamed(m_BufferParams, name).m_Index = index;
}

void SerializedSubProgram::AddUAVParam(const char* name, int index, int originalIndex)
{
    UAVParameter& param = AppendNamed(m_UAVParams, name);
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int bindPoint)
{
    SamplerParameter param;
    param.sampler = sampler;
    param.bindPoint = bindPoint;
    m_Samplers.push_back(param);
}

void SerializedSubProgram::AddChannelBinding(int source, int target)
{
    // Returns before anything is stored, so the channel list and the mask both stay unchanged.
    if (source < 0 || source >= 32)
        return;
    // A target of -1 records the source in the mask alone.
    if (target != -1)
    {
        ShaderBindChannel* existing = nullptr;
        for (ShaderBindChannel& channel : m_Channels.m_Channels)
        {
            if (channel.target == target)
            {
                existing = &channel;
                break;
            }
        }
        if (existing != nullptr)
        {
            // Targets stay unique: adding (0, 5) and then (3, 5) leaves one channel with source 3,
            // while the mask becomes 1 + 8 = 9 because the bit of source 0 is not removed.
            existing->source = source;
        }
        else
        {
            ShaderBindChannel channel;
            channel.source = source;
            channel.target = target;
            m_Channels.m_Channels.push_back(channel);
        }
    }
    // The mask has one bit per source channel; a source outside it cannot be recorded.
    if (source >= 0 && source < 32)
        m_Channels.m_SourceMap |= (int32_t)(1u << source);
}

namespace
{
    // Visits every named record of a subprogram in the order the name table is built in.
    template<class Visitor>
    void VisitSubProgramNames(SerializedSubProgram& sub, Visitor& visit)
    {
        // BuildPassNameIndices numbers names in this order, so changing it renumbers the table;
        // resolving works by index and does not depend on it. A new list of named records has to
        // be visited here, or its records keep index -1 and get no entry in the table.
        for (VectorParameter& p : sub.m_VectorParams) visit(p.m_Name, p.m_NameIndex);
        for (MatrixParameter& p : sub.m_MatrixParams) visit(p.m_Name, p.m_NameIndex);
        for (TextureParameter& p : sub.m_TextureParams) visit(p.m_Name, p.m_NameIndex);
        for (BufferBinding& p : sub.m_BufferParams) visit(p.m_Name, p.m_NameIndex);
        for (ConstantBuffer& cb : sub.m_ConstantBuffers) visit(cb.m_Name, cb.m_NameIndex);
        for (ConstantBuffer& cb : sub.m_ConstantBuffers)
        {
            for (VectorParameter& p : cb.m_VectorParams) visit(p.m_Name, p.m_NameIndex);
            for (MatrixParameter& p : cb.m_MatrixParams) visit(p.m_Name, p.m_NameIndex);
            for (StructParameter& s : cb.m_StructParams) visit(s.m_Name, s.m_NameIndex);
            for (StructParameter& s : cb.m_StructParams)
            {
                for (VectorParameter& p : s.m_VectorMembers) visit(p.m_Name, p.m_NameIndex);
                for (MatrixParameter& p : s.m_MatrixMembers) visit(p.m_Name, p.m_NameIndex);
            }
        }
        for (BufferBinding& p : sub.m_ConstantBufferBindings) visit(p.m_Name, p.m_NameIndex);
        for (UAVParameter& p : sub.m_UAVParams) visit(p.m_Name, p.m_NameIndex);
    }

    template<class Visitor>
    void VisitPassSubPrograms(SerializedPass& pass, Visitor& visit)
    {
        for (int slot = 0; slot < SerializedPass::kProgramSlotCount; ++slot)
        {
            if ((pass.m_ProgramMask & (1u << slot)) == 0)
                continue;
            for (SerializedSubProgram& sub : pass.m_Programs[slot].m_SubPrograms)
                visit(sub);
        }
    }

    // Acts as the visitor at both levels: VisitPassSubPrograms calls it with a subprogram, and it
    // passes itself on to VisitSubProgramNames, which calls it with each name. The subprograms of
    // a pass share one table.
    struct NameIndexBuilder
    {
        std::map<core::string, int32_t>& table;

        int32_t IndexOf(const core::string& name)
        {
            std::map<core::string, int32_t>::iterator it = table.find(name);
            if (it != table.end())
                return it->second;
            // Reading the size before inserting gives dense indices: "_MainTex" gets 0, "_Color"
            // gets 1, and a second "_MainTex" finds 0 again.
            int32_t index = (int32_t)table.size();
            table.emplace(name, index);
            return index;
        }
        void operator()(core::string& name, int32_t& nameIndex) { nameIndex = IndexOf(name); }
        void operator()(SerializedSubProgram& sub)
        {
            VisitSubProgramNames(sub, *this);
            // The list is rebuilt from m_KeywordSet, so leftovers from an earlier read or build do
            // not pile up.
            sub.m_KeywordIndices.clear_dealloc();
            const SerializedShaderNameRegistries& registries = GetSerializedShaderNameRegistries();
            for (int keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
            {
                if (!sub.m_KeywordSet.IsEnabled(keyword))
                    continue;
                const char* keywordName = registries.getKeywordName != nullptr ? registries.getKeywordName(keyword) : nullptr;
                // Keyword names share the table with parameter names. The index is stored in 16
                // bits, so it has to stay below 65536.
                sub.m_KeywordIndices.push_back((uint16_t)IndexOf(core::string(keywordName != nullptr ? keywordName : "")));
            }
        }
    };

    struct NameIndexResolver
    {
        // Points at keys inside the pass's map, so the map must not change while the resolver is
        // in use.
        std::vector<const core::string*> names;     // by index; null for gaps

        const core::string* NameOf(int32_t index) const
        {
            // Covers -1 and indices past the table, both of which come back as null like gaps.
            return index >= 0 && (size_t)index < names.size() ? names[index] : nullptr;
        }
        void operator()(core::string& name, int32_t& nameIndex)
        {
            // An index with no entry leaves the record's present name in place.
            if (const core::string* resolved = NameOf(nameIndex))
                name = *resolved;
        }
        void operator()(SerializedSubProgram& sub)
        {
            VisitSubProgramNames(sub, *this);
            // Cleared first, so that the set ends up holding just the keywords listed in the
            // indices.
            sub.m_KeywordSet.Reset();
            const SerializedShaderNameRegistries& registries = GetSerializedShaderNameRegistries();
            for (uint16_t keywordIndex : sub.m_KeywordIndices)
            {
                const core::string* keywordName = NameOf(keywordIndex);
                if (keywordName == nullptr || registries.getKeywordIndex == nullptr)
                    continue;
                int bit = registries.getKeywordIndex(keywordName->c_str());
                // Drops the -1 of a full registry and positions the set has no bit for.
                if (bit >= 0 && bit < kMaxShaderKeywords)
                    sub.m_KeywordSet.Enable(bit);
            }
        }
    };
}

void BuildPassNameIndices(SerializedPass& pass)
{
    pass.m_NameIndices.clear();
    NameIndexBuilder builder = { pass.m_NameIndices };
    VisitPassSubPrograms(pass, builder);
}

void ResolvePassNameIndices(SerializedPass& pass)
{
    NameIndexResolver resolver;
    // The pair is spelled with a const key to match the map's element type exactly. With a
    // non-const key each entry would be a temporary copy, and the pointer taken below would
    // dangle.
    for (const std::pair<const core::string, int32_t>& entry : pass.m_NameIndices)
    {
        // Indices come from the data: a table entry far beyond the table's size is left out
        // rather than sizing the reverse table by it.
        if (entry.second < 0 || (size_t)entry.second >= pass.m_NameIndices.size())
            continue;
        // Entries arrive in name order, not index order, so the table grows on demand: "_Color" at
        // 1 and "_MainTex" at 0 first resize it to 2 with a null gap at 0, which the second entry
        // fills.
        if (resolver.names.size() <= (size_t)entry.second)
            resolver.names.resize((size_t)entry.second + 1, nullptr);
        resolver.names[entry.second] = &entry.first;
    }
    VisitPassSubPrograms(pass, resolver);
}
