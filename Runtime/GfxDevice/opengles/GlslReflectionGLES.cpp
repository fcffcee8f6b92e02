/*
 * Walks the active resources of a linked program through GL queries and records each one as a
 * parameter with its location, byte offset or binding. Small lookup helpers sort GL types into
 * values, matrices and images, and ReflectGlslProgram tries them in turn for each uniform. Uniform
 * blocks and atomic counter buffers are read before the uniforms, because uniforms refer to them
 * by index. Counters are held back until the storage blocks are known, so that a block and its
 * counter become one buffer parameter. The optional index map comes last, since it is built from
 * the finished parameter lists.
 */
#include "Runtime/GfxDevice/opengles/GlslReflectionGLES.h"

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{
// Writes bufferImage for any type, including those that are not images. The caller needs the
// distinction to mark buffer images in the recorded unit.
bool IsImageType(GLenum type, bool* bufferImage)
{
    *bufferImage = type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
    switch (type)
    {
        case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_BUFFER: case GL_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_BUFFER: case GL_INT_IMAGE_2D_ARRAY:
        case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_BUFFER:
        case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
            return true;
        default:
            return false;
    }
}

// Base type and columns of a scalar or vector type; false for other types.
bool ValueType(GLenum type, int* base, int* columns)
{
    static const struct { GLenum type; int base, columns; } kTypes[] = {
        {GL_FLOAT, kGpuValueFloat, 1}, {GL_FLOAT_VEC2, kGpuValueFloat, 2}, {GL_FLOAT_VEC3, kGpuValueFloat, 3}, {GL_FLOAT_VEC4, kGpuValueFloat, 4},
        {GL_INT, kGpuValueInt, 1}, {GL_INT_VEC2, kGpuValueInt, 2}, {GL_INT_VEC3, kGpuValueInt, 3}, {GL_INT_VEC4, kGpuValueInt, 4},
        {GL_BOOL, kGpuValueBool, 1}, {GL_BOOL_VEC2, kGpuValueBool, 2}, {GL_BOOL_VEC3, kGpuValueBool, 3}, {GL_BOOL_VEC4, kGpuValueBool, 4},
        {GL_UNSIGNED_INT, kGpuValueUInt, 1}, {GL_UNSIGNED_INT_VEC2, kGpuValueUInt, 2}, {GL_UNSIGNED_INT_VEC3, kGpuValueUInt, 3},
        {GL_UNSIGNED_INT_VEC4, kGpuValueUInt, 4},
    };
    // The comma chain fills both outputs and then yields true. On a miss the outputs keep the
    // caller's values, so the caller can go on to test for a matrix, counter, sampler or image.
    for (const auto& t : kTypes)
        if (t.type == type)
            return *base = t.base, *columns = t.columns, true;
    return false;
}

// Rows and columns of a float matrix type as GL defines them (MAT2x3: 2 columns, 3 rows).
bool MatrixType(GLenum type, int* rows, int* columns)
{
    // The table lists columns first, as GL's names do, while the function's outputs are rows
    // first.
    static const struct { GLenum type; int columns, rows; } kTypes[] = {
        {GL_FLOAT_MAT2, 2, 2}, {GL_FLOAT_MAT3, 3, 3}, {GL_FLOAT_MAT4, 4, 4}, {GL_FLOAT_MAT2x3, 2, 3}, {GL_FLOAT_MAT2x4, 2, 4},
        {GL_FLOAT_MAT3x2, 3, 2}, {GL_FLOAT_MAT3x4, 3, 4}, {GL_FLOAT_MAT4x2, 4, 2}, {GL_FLOAT_MAT4x3, 4, 3},
    };
    for (const auto& t : kTypes)
        if (t.type == type)
            return *rows = t.rows, *columns = t.columns, true;
    return false;
}

// The inverse of MatrixType. Rows and columns must each be 2 to 4, which the caller checks, as
// they index the table directly: 3 rows and 4 columns read kTypes[1][2], GL_FLOAT_MAT4x3.
GLenum MatrixTypeOf(int rows, int columns)
{
    static const GLenum kTypes[3][3] = {
        // columns 2, 3, 4 (rows 2)
        {GL_FLOAT_MAT2, GL_FLOAT_MAT3x2, GL_FLOAT_MAT4x2},
        {GL_FLOAT_MAT2x3, GL_FLOAT_MAT3, GL_FLOAT_MAT4x3},
        {GL_FLOAT_MAT2x4, GL_FLOAT_MAT3x4, GL_FLOAT_MAT4},
    };
    return kTypes[rows - 2][columns - 2];
}

void AddPropertyName(std::vector<int32_t>* names, int nameId)
{
    // Built-in names are the device's own, not the material's.
    if (names == nullptr || (static_cast<uint32_t>(nameId) & kBuiltinPropertyKindMask) != 0)
        return;
    // The list is kept sorted and free of duplicates, which the binary search depends on. Adding 5
    // to {3, 8} gives {3, 5, 8}, and adding it again changes nothing.
    auto it = std::lower_bound(names->begin(), names->end(), nameId);
    if (it == names->end() || *it != nameId)
        names->insert(it, nameId);
}

bool StartsWith(const std::string& s, const char* prefix)
{
    // compare clamps the length to the string, so a string shorter than the prefix simply compares
    // unequal.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// An atomic counter met during the uniform walk, waiting for the storage block of the same name.
// The name id is taken after the "_counter" suffix is removed.
struct PendingCounter
{
    int nameId, binding, offset;
};

// One slot of a table indexed by binding point. A name id of -1 marks an unused slot, and a
// counter binding of -1 a block without a counter.
struct StorageBlock
{
    int nameId = -1, binding = -1, counterBinding = -1, counterOffset = 0;
};
}

bool IsInstancingEnabledGLES(const GLInterfaceGLES& api)
{
    return api.GetCaps().hasInstancing && api.GetCaps().hasUniformBuffers;
}

// Fills params in GL's own order of resources and leaves the program in use. Both propertyNames
// and indexMap may be null when the caller doesn't want them.
void ReflectGlslProgram(GLInterfaceGLES& api, uint32_t program, GpuProgramParameters& params, std::vector<int32_t>* propertyNames,
                        UniformIndexMap* indexMap, int instanceId)
{
    const GLESEntryPoints& gl = api.gl;
    const GraphicsCapsGLES& caps = api.GetCaps();
    const bool hasCompute = caps.hasCompute;
    // The format must take exactly one string, so messages without an argument end in "%s" and
    // pass an empty one.
    auto error = [&](const char* format, const char* arg) { LogStringFormat("", 0, kLogModeError, instanceId, format, arg); };

    // Maps the location of a plain uniform to its active uniform index, for filling the index map
    // at the end.
    std::map<int, int> locationToIndex;
    int samplerUnit = 0;
    std::vector<PendingCounter> pendingCounters;
    std::vector<StorageBlock> storageBlocks;
    char name[1024];

    // Uniform blocks: block i reads binding point i.
    if (caps.hasUniformBuffers)
    {
        GLint blockCount = 0;
        gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        params.ClearConstantBuffers();
        for (GLint i = 0; i < blockCount; ++i)
        {
            gl.glUniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
            GLsizei length = 0;
            // Emptied before the query, so that a call which writes nothing leaves an empty name
            // instead of the previous one.
            name[0] = 0;
            gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(i), sizeof(name), &length, name);
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            const int nameId = PropertyNameToID(name);
            AddPropertyName(propertyNames, nameId);
            // Blocks are added in GL index order because the uniform walk uses GL's block index to
            // pick the constant buffer. The last argument is 1 for any block whose name starts
            // with the instancing prefix.
            params.AddConstantBuffer(nameId, size, i, StartsWith(name, "ZolvaInstancing") ? 1 : 0);
        }
    }

    // Indexed by GL's counter buffer index, which is what a counter uniform reports, and holds the
    // binding point of that buffer.
    std::vector<int32_t> counterBindings;
    if (hasCompute)
    {
        GLint counterBuffers = 0;
        gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &counterBuffers);
        if (counterBuffers > 0)
        {
            for (GLint i = 0; i < counterBuffers; ++i)
            {
                const GLenum prop = GL_BUFFER_BINDING;
                GLint binding = -1;
                gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), 1, &prop, 1, nullptr, &binding);
                counterBindings.push_back(binding);
            }
            params.SetAtomicCounterBindings(counterBindings);
        }
    }

    // The sampler units are set below with glUniform1i, which writes to the program in use.
    api.UseProgram(program);
    GLint uniformCount = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint u = 0; u < uniformCount; ++u)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = 0;
        gl.glGetActiveUniform(program, static_cast<GLuint>(u), sizeof(name), &length, &arraySize, &type, name);
        std::string uniformName(name, static_cast<size_t>(std::max(length, 0)));
        if (StartsWith(uniformName, "gl_"))
            continue;

        GLint location = gl.glGetUniformLocation(program, name);
        int blockIndex = -1;
        // Block members and atomic counters have no location. For them location holds a byte
        // offset from here on, and blockIndex tells which meaning applies.
        if (location == -1 && caps.hasUniformBuffers)
        {
            const GLuint index = static_cast<GLuint>(u);
            GLint offset = -1, block = -1;
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            location = offset;
            blockIndex = block;
            // Not in a uniform block, so it may be an atomic counter; blockIndex then becomes an
            // index into counterBindings instead of the constant buffers.
            if (blockIndex < 0 && hasCompute)
            {
                const GLenum prop = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &prop, 1, nullptr, &blockIndex);
            }
        }
        // Keeps byte offsets out of the location map, where offset 16 of a block member would be
        // mistaken for uniform location 16.
        const bool plain = blockIndex == -1 && location != -1;
        if (indexMap != nullptr && plain)
            locationToIndex[location] = u;

        // Instanced struct members: "Struct[i].member" or "StructArray.member".
        int structIndex = -1;
        std::string structName, memberName, parseError;
        int elementIndex = 0;
        if (ParseStructMemberName(uniformName, structName, memberName, elementIndex, parseError))
        {
            if (!IsInstancingEnabledGLES(api))
            {
                LogStringFormat("", 0, kLogModeScriptWarning, instanceId, "GLSL: ignoring struct parameter '%s'.", uniformName.c_str());
                continue;
            }
            // Checked before the index is used to fetch the constant buffer. Instanced data is
            // read per element from a block, so a loose struct uniform has no place to be
            // recorded.
            if (blockIndex < 0 || blockIndex >= static_cast<int>(params.GetConstantBuffers().size()))
            {
                error("GLSL: struct parameter '%s' resides outside of a uniform block.", uniformName.c_str());
                continue;
            }
            if (!parseError.empty())
            {
                error("GLSL: %s. Ignoring.", parseError.c_str());
                continue;
            }
            GpuConstantBuffer& cb = params.GetConstantBuffer(blockIndex);
            const int structNameId = PropertyNameToID(structName.c_str());
            auto found = std::find_if(cb.structParams.begin(), cb.structParams.end(), [&](const GpuStructParam& s) { return s.nameId == structNameId; });
            // Element 0 describes the members and the stride; the other elements only extend the
            // array size.
            if (elementIndex == 0)
            {
                // The stride is the distance to the same member of element 1.
                const std::string second = structName + "[1]." + memberName;
                const char* secondName = second.c_str();
                GLuint secondIndex = GL_INVALID_INDEX;
                gl.glGetUniformIndices(program, 1, &secondName, &secondIndex);
                // Without an active element 1 there is no second offset to measure the stride
                // from, so the member is skipped.
                if (secondIndex == GL_INVALID_INDEX)
                {
                    error("GLSL: Cannot determine the struct size for '%s'.", uniformName.c_str());
                    continue;
                }
                GLint secondOffset = 0;
                gl.glGetActiveUniformsiv(program, 1, &secondIndex, GL_UNIFORM_OFFSET, &secondOffset);
                if (found == cb.structParams.end())
                {
                    GpuStructParam s;
                    s.nameId = structNameId;
                    s.index = location;
                    // A member at offset 16 in element 0 and at 80 in element 1 gives a struct
                    // size of 64.
                    s.structSize = secondOffset - location;
                    // Raised later as members of higher elements turn up.
                    s.arraySize = 1;
                    AddPropertyName(propertyNames, structNameId);
                    cb.structParams.push_back(std::move(s));
                    found = cb.structParams.end() - 1;
                }
                // Members may arrive in any offset order, so the struct start is provisional. If
                // 32 comes first and then 16, the start drops to 16, the first member's relative
                // offset grows from 0 to 16, and the new member gets 0.
                if (location < found->index)
                {
                    const int down = found->index - location;
                    found->index = location;
                    for (GpuStructMember& m : found->members)
                        m.index += down;
                }
                structIndex = static_cast<int>(found - cb.structParams.begin());
                uniformName = memberName;
                // Member offsets are kept relative to the struct start, so that an element's data
                // is found by adding a multiple of the struct size.
                location -= found->index;
            }
            else
            {
                // A higher element can only extend a struct that element 0 has already recorded.
                if (found == cb.structParams.end())
                {
                    error("GLSL: unexpected struct parameter '%s'.", uniformName.c_str());
                    continue;
                }
                // Elements are zero-based, so seeing element 4 means at least 5 elements.
                found->arraySize = std::max(found->arraySize, elementIndex + 1);
                continue;
            }
        }

        // Vectorized matrices: "hlslcc_mtx<r>x<c>name", an array of vec4 (c per matrix).
        int flags = 1;
        if (StartsWith(uniformName, "hlslcc_mtx"))
        {
            if (type != GL_FLOAT_VEC4)
            {
                error("GLSL: Invalid type in hlslcc vectorized matrix%s", "");
                continue;
            }
            // The prefix takes 10 characters, so the row digit is at 10, the column digit at 12
            // and the name starts at 13. A shorter name yields 0 and fails the range check below.
            const int r = uniformName.size() > 12 ? uniformName[10] - '0' : 0;
            const int c = uniformName.size() > 12 ? uniformName[12] - '0' : 0;
            if (r < 2 || r > 4 || c < 2 || c > 4)
            {
                error("GLSL: Invalid matrix dimensions in shader!%s", "");
                continue;
            }
            type = MatrixTypeOf(r, c);
            // GL counts vec4 columns here. For "hlslcc_mtx3x4Foo[0]" with size 8, dividing by 4
            // columns leaves an array of 2 matrices.
            arraySize /= c;
            uniformName.erase(0, 13);
            // Bit 1 marks a matrix and bit 2 the vectorized form, which UploadMatrix tests to
            // choose glUniform4fv.
            flags = 3;
            // A single vectorized matrix is still a vec4 array to GL and so ends in "[0]". The
            // suffix is dropped so that it is not taken for an array of matrices.
            if (arraySize == 1 && uniformName.size() > 3 && uniformName[uniformName.size() - 3] == '[')
                uniformName.resize(uniformName.size() - 3);
        }

        bool endsWithZero = false;
        if (!IsArrayParameterName(uniformName.c_str(), uniformName.size(), arraySize, &endsWithZero))
        {
            // Size 0 stands for a non-array; the upload code treats it as one element.
            arraySize = 0;
            // Strips the 11-character comparison prefix, so that the sampler is recorded under its
            // plain name.
            if (StartsWith(uniformName, "hlslcc_zcmp"))
                uniformName.erase(0, 11);
        }
        else if (endsWithZero)
            uniformName.resize(uniformName.size() - 3);
        else
        {
            error("GLSL: unsupported array parameter '%s'", uniformName.c_str());
            continue;
        }

        // Looked up only after prefixes and the "[0]" suffix are gone, so the id matches the name
        // used outside the shader.
        const int nameId = PropertyNameToID(uniformName.c_str());
        int base = 0, columns = 0, rows = 0;
        if (ValueType(type, &base, &columns))
        {
            AddPropertyName(propertyNames, nameId);
            params.AddValueParam(nameId, location, arraySize, base, columns, blockIndex, structIndex);
        }
        else if (MatrixType(type, &rows, &columns))
        {
            int builtin = -1;
            // A struct member is not tested as a built-in matrix, even if its name matches one,
            // and no name is passed on for it below.
            const bool isBuiltin = structIndex == -1 && LookupBuiltinPerDrawMatrix(uniformName.c_str(), &builtin);
            if (!isBuiltin)
                AddPropertyName(propertyNames, nameId);
            params.AddMatrixParam(structIndex == -1 ? uniformName.c_str() : nullptr, nameId, location, arraySize, kGpuValueFloat, rows, columns,
                                  blockIndex, structIndex, flags);
        }
        else if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            static const char kCounterSuffix[] = "_counter";
            // The size test requires at least one character before the suffix, so "_Buf_counter"
            // becomes "_Buf" and a bare "_counter" is skipped.
            if (!hasCompute || uniformName.size() <= 8 || uniformName.compare(uniformName.size() - 8, 8, kCounterSuffix) != 0)
                continue;
            uniformName.resize(uniformName.size() - 8);
            // For a counter, blockIndex is the counter buffer index, and location is the byte
            // offset inside that buffer.
            const int binding = blockIndex >= 0 && blockIndex < static_cast<int>(counterBindings.size()) ? counterBindings[blockIndex] : -1;
            pendingCounters.push_back({PropertyNameToID(uniformName.c_str()), binding, location});
        }
        else
        {
            const int dimension = api.GetTables().SamplerTypeToDimension(type);
            if (dimension < 0)
            {
                bool bufferImage = false;
                if (!IsImageType(type, &bufferImage))
                    continue;
                GLint unit = 0;
                // The unit is read, not assigned, because GLES fixes image units in the shader's
                // layout qualifier and refuses glUniform1i on them. Bit 30 marks a buffer image,
                // so unit 2 is recorded as 0x40000002.
                gl.glGetUniformiv(program, location, &unit);
                AddPropertyName(propertyNames, nameId);
                params.AddImageParam(nameId, bufferImage ? (unit | (1 << 30)) : unit);
                continue;
            }
            gl.glUniform1i(location, samplerUnit);
            AddPropertyName(propertyNames, nameId);
            // Recorded as a buffer instead of a texture, with the top bit set in its unit: unit 3
            // becomes 0x80000003. It still uses up a texture unit like the others.
            if (dimension == 7)
                params.AddBufferParam(nameId, samplerUnit | static_cast<int>(0x80000000u), -1, -1);
            else
                params.AddTextureParam(nameId, samplerUnit, -1, IsMultisampleSamplerType(type), dimension);
            ++samplerUnit;
            // Pushed in step with samplerUnit, so the entries follow unit order.
            if (indexMap != nullptr)
                indexMap->samplers.push_back(u);
        }
    }

    // Shader storage blocks carry the counter named after them.
    if (hasCompute)
    {
        GLint blocks = 0;
        gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            name[0] = 0;
            gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), sizeof(name), &length, name);
            const GLenum prop = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &prop, 1, nullptr, &binding);
            if (binding < 0)
                continue;
            StorageBlock block;
            block.nameId = PropertyNameToID(name);
            block.binding = binding;
            // Matching is by name id, so block "_Buf" takes the counter that was declared as
            // "_Buf_counter".
            auto counter = std::find_if(pendingCounters.begin(), pendingCounters.end(), [&](const PendingCounter& c) { return c.nameId == block.nameId; });
            if (counter != pendingCounters.end())
            {
                block.counterBinding = counter->binding;
                block.counterOffset = counter->offset;
                // Removed once claimed, so that only counters without a block remain for the last
                // loop.
                pendingCounters.erase(counter);
            }
            // The table grows to reach the binding, leaving gaps: binding 3 in an empty table
            // makes 4 slots, with 0 to 2 unused. If two blocks share a binding, the later one
            // replaces the earlier.
            if (static_cast<size_t>(binding) >= storageBlocks.size())
                storageBlocks.resize(static_cast<size_t>(binding) + 1);
            storageBlocks[static_cast<size_t>(binding)] = block;
        }
        // Walking the table adds the buffers in ascending binding order, whatever order GL listed
        // them in.
        for (const StorageBlock& b : storageBlocks)
        {
            if (b.nameId < 0)
                continue;
            AddPropertyName(propertyNames, b.nameId);
            params.AddBufferParam(b.nameId, b.binding, b.counterBinding, b.counterOffset);
        }
        // A counter without a block still becomes a buffer parameter, with -1 as its storage
        // binding.
        for (const PendingCounter& c : pendingCounters)
        {
            AddPropertyName(propertyNames, c.nameId);
            params.AddBufferParam(c.nameId, -1, c.binding, c.offset);
        }
    }

    params.ComputeBufferSize();
    if (indexMap != nullptr)
    {
        indexMap->values.clear();
        // The result runs parallel to the value parameters, one entry each, with -1 where no plain
        // uniform has that location.
        for (const GpuValueParam& p : params.GetValueParams())
        {
            auto it = locationToIndex.find(p.index);
            indexMap->values.push_back(it != locationToIndex.end() ? it->second : -1);
        }
        for (int b = 0; b < kGlslBuiltinMatrixCount; ++b)
        {
            const GpuBuiltinMatrixParam& m = params.GetBuiltinMatrixParam(b);
            // A matrix inside a constant buffer has a byte offset as its index, so only those with
            // a cbSize of 0 are looked up as locations.
            auto it = m.index >= 0 && m.cbSize == 0 ? locationToIndex.find(m.index) : locationToIndex.end();
            indexMap->builtins[b] = it != locationToIndex.end() ? it->second : -1;
        }
    }
}
