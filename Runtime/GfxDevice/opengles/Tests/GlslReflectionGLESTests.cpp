// Reflection of linked GLSL programs into GpuProgramParameters, and matrix uniforms of every form
// (square and non-square, arrays, vectorized, block members) from a material's sheet to what GL
// holds afterwards.

#include "Runtime/GfxDevice/opengles/GlslReflectionGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <map>

using namespace glestest;

namespace
{
// The search compares name ids, so the text goes through the shared property table first. The
// result points into the caller's vector and holds only while that vector lives unchanged. Null
// means the name was not reflected, which some tests below expect.
const GpuValueParam* FindValueParam(const std::vector<GpuValueParam>& list, const char* name)
{
    const int id = PropertyNameToID(name);
    for (const GpuValueParam& p : list)
        if (p.nameId == id)
            return &p;
    return nullptr;
}

// The vertex stage needs no vertex buffers: ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one
// triangle that covers the whole clip square. A draw must therefore use three vertices. The
// fragment value must be a vec4 expression that reads the uniforms under test, because the linker
// may drop a plain uniform that nothing reads.
std::string SolidProgram(const std::string& fragmentDecl, const std::string& fragmentValue)
{
    return "#version 300 es\n"
           "#ifdef VERTEX\nvoid main() {\n"
           "    vec2 q = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
           "    gl_Position = vec4(q, 0.0, 1.0);\n}\n#endif\n"
           "#ifdef FRAGMENT\n" + fragmentDecl + "\nout highp vec4 c;\nvoid main() { c = " + fragmentValue + "; }\n#endif\n";
}

// Element e of the sheet's 4x4 matrices holds 100 e + k + 1 at column-major index k.
float SheetValue(int element, int column, int row)
{
    // Element 1, column 2, row 3 gives 100 + 8 + 3 + 1 = 112. Each position has its own non-zero
    // value, so a transposed, shifted or missing upload shows up in the comparison.
    return static_cast<float>(100 * element + column * 4 + row + 1);
}
}

// Each case runs the full path: create the program, check what reflection recorded, bind a sheet
// of 4x4 matrices, draw, then read the values back from GL or from the block's bytes.
TEST(GlslReflectionGLES, MatrixUniformsOfEveryFormReachGLFromTheSheet)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    struct Case
    {
        const char* what;
        std::string decl;       // declares _M (as GLSL names it)
        std::string use;        // a vec4 reading every part of it
        // GLSL names the columns first, so mat2x3 has 3 rows and 2 columns, while the hlslcc names
        // put the rows first. An arraySize of 0 means a single matrix, not an empty one. In this
        // table flags is 1 for a true matrix and 3 for a vectorized one.
        int rows, columns, arraySize, flags;
        // A vectorized matrix is declared as an array of vec4, one per column, so GL has to be
        // asked for it column by column.
        bool vectorized;
        const char* block;      // the block holding _M, or null
    };
    // Used for the non-square types as well; it covers any single matrix outside a block.
    auto sq = [](const char* t) { return std::string("uniform highp ") + t + " _M;"; };
    // For arrays the expression reads the last element, since GL may report a shorter active size
    // when the tail is unused. A vectorized array's length is divided by the columns:
    // hlslcc_mtx2x4_M[8] is 8 / 4 = 2 matrices, while hlslcc_mtx4x4_M[4] is one matrix and so has
    // arraySize 0.
    const Case cases[] = {
        {"mat4", sq("mat4"), "_M[0] + _M[1] + _M[2] + _M[3]", 4, 4, 0, 1, false, nullptr},
        {"mat3", sq("mat3"), "vec4(_M[0] + _M[1] + _M[2], 1.0)", 3, 3, 0, 1, false, nullptr},
        {"mat2", sq("mat2"), "vec4(_M[0] + _M[1], 0.0, 1.0)", 2, 2, 0, 1, false, nullptr},
        {"mat2x3", sq("mat2x3"), "vec4(_M[0] + _M[1], 1.0)", 3, 2, 0, 1, false, nullptr},
        {"mat2x4", sq("mat2x4"), "_M[0] + _M[1]", 4, 2, 0, 1, false, nullptr},
        {"mat3x2", sq("mat3x2"), "vec4(_M[0] + _M[1] + _M[2], 0.0, 1.0)", 2, 3, 0, 1, false, nullptr},
        {"mat3x4", sq("mat3x4"), "_M[0] + _M[1] + _M[2]", 4, 3, 0, 1, false, nullptr},
        {"mat4x2", sq("mat4x2"), "vec4(_M[0] + _M[1] + _M[2] + _M[3], 0.0, 1.0)", 2, 4, 0, 1, false, nullptr},
        {"mat4x3", sq("mat4x3"), "vec4(_M[0] + _M[1] + _M[2] + _M[3], 1.0)", 3, 4, 0, 1, false, nullptr},
        {"mat4 array of 2", "uniform highp mat4 _M[2];", "_M[0][0] + _M[1][3]", 4, 4, 2, 1, false, nullptr},
        {"mat3 array of 3", "uniform highp mat3 _M[3];", "vec4(_M[0][0] + _M[1][1] + _M[2][2], 1.0)", 3, 3, 3, 1, false, nullptr},
        {"vectorized 4x4", "uniform highp vec4 hlslcc_mtx4x4_M[4];", "hlslcc_mtx4x4_M[0] + hlslcc_mtx4x4_M[3]", 4, 4, 0, 3, true, nullptr},
        {"vectorized 4x4 array of 2", "uniform highp vec4 hlslcc_mtx4x4_M[8];", "hlslcc_mtx4x4_M[0] + hlslcc_mtx4x4_M[7]", 4, 4, 2, 3, true, nullptr},
        {"vectorized 2 rows x 4 columns, two of them", "uniform highp vec4 hlslcc_mtx2x4_M[8];", "hlslcc_mtx2x4_M[0] + hlslcc_mtx2x4_M[7]", 2, 4, 2, 3, true,
         nullptr},
        {"block mat4", "layout(std140) uniform MBlock { highp vec4 _Pad; highp mat4 _M; };", "_Pad + _M[3]", 4, 4, 0, 1, false, "MBlock"},
        {"block mat3", "layout(std140) uniform MBlock3 { highp vec4 _Pad; highp mat3 _M; highp vec4 _After; };",
         "_Pad + _After + vec4(_M[2], 1.0)", 3, 3, 0, 1, false, "MBlock3"},
        {"block vectorized 4x4 array of 2", "layout(std140) uniform MBlockV { highp vec4 hlslcc_mtx4x4_M[8]; };", "hlslcc_mtx4x4_M[0] + hlslcc_mtx4x4_M[7]",
         4, 4, 2, 3, true, "MBlockV"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GpuProgramCreationRecord info;
        // The creation record keeps a pointer to this string, so it is a named local that outlives
        // the call below.
        std::string name = std::string("Test/Matrix ") + c.what;
        info.name = &name;
        const std::string text = SolidProgram(c.decl, c.use);
        // The cast selects the interface's overload, which takes a program type, raw bytes and a
        // record. The later tests use the device's own shorter overload with text and name.
        GpuProgram* gp = static_cast<GfxDevice&>(*d).CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), info);
        ASSERT_NE(gp, nullptr);
        // The downcast gives access to the GL program name, which the read-back further down
        // needs.
        GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(gp);
        // Creation delivers the reflected parameters through the record. The same object is
        // checked here and then handed to the bind call, so the draw works from exactly what was
        // verified.
        const GpuProgramParameters& params = *info.outputParameters;

        // Reflection: the shape, the array size and the vectorized flag.
        const std::vector<GpuValueParam>* list = &params.GetValueParams();
        // Members of a uniform block are listed under their constant buffer and not among the
        // program's loose values, so the search has to move to that list.
        if (c.block != nullptr)
        {
            ASSERT_EQ(1u, params.GetConstantBuffers().size());
            EXPECT_EQ(PropertyNameToID(c.block), params.GetConstantBuffers()[0].nameId);
            list = &params.GetConstantBuffers()[0].valueParams;
        }
        // The lookup uses the plain name for vectorized matrices too: hlslcc_mtx4x4_M must be
        // reflected as _M, or a material could not find it.
        const GpuValueParam* p = FindValueParam(*list, "_M");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(c.rows, p->rows);
        EXPECT_EQ(c.columns, p->columns);
        EXPECT_EQ(c.arraySize, p->arraySize);
        EXPECT_EQ(c.flags, p->flags);

        // The sheet's matrices, bound through the interface and drawn once.
        const int elements = std::max(c.arraySize, 1);
        ValueSheetGLES sheet;
        // The sheet holds 16 floats per matrix whatever shape the shader declares, and the upload
        // has to pick the part it needs. A mat2x3 takes 1, 2, 3 from column 0 and 5, 6, 7 from
        // column 1, skipping the 4 and the 8.
        std::vector<float>& m = sheet.values[PropertyNameToID("_M")];
        // k is a column-major index: k = 6 is column 1, row 2, and holds 7 in element 0.
        for (int e = 0; e < elements; ++e)
            for (int k = 0; k < 16; ++k)
                m.push_back(SheetValue(e, k / 4, k % 4));
        // _Pad pushes the block matrices to byte offset 16, so code that ignored the member offset
        // would be caught. The two neighbours get constants of their own, which makes an
        // overwritten neighbour visible. Cases that declare neither simply have these names in the
        // sheet without a matching uniform.
        sheet.values[PropertyNameToID("_Pad")] = {7, 7, 7, 7};
        sheet.values[PropertyNameToID("_After")] = {9, 9, 9, 9};
        GfxShaderStages stages{};
        // Stage constants count from one while the array counts from zero, hence the subtraction.
        // A linked GLSL program fills this single slot, and the other stages stay null from the
        // value initialization.
        stages.programs[kShaderLinked - 1] = gp;
        stages.parameters[kShaderLinked - 1] = &params;
        GfxBindShaders(*d, stages, sheet);
        // Three vertices match the triangle built from gl_VertexID. The read-back must come after
        // this call, as the test is about what GL holds once a draw has gone through.
        d->DrawProcedural(kPrimitiveTriangles, 3, 1);

        const GLESEntryPoints& gl = d->GetApi().gl;
        // A vectorized column is a vec4 in GL even if the matrix has fewer rows. For the 2x4 case
        // column 0 is therefore expected as 1, 2, 3, 4, with the sheet's two extra rows included.
        const int rowsHeld = c.vectorized ? 4 : c.rows;
        if (c.block == nullptr)
        {
            // What GL holds, element by element (vectorized: column by column).
            std::vector<float> got, expected;
            // Both lists grow in the same order, element, then column, then row, so one comparison
            // at the end covers the whole uniform.
            for (int e = 0; e < elements; ++e)
            {
                for (int col = 0; col < c.columns; ++col)
                    for (int row = 0; row < rowsHeld; ++row)
                        expected.push_back(SheetValue(e, col, row));
                if (c.vectorized)
                    for (int col = 0; col < c.columns; ++col)
                    {
                        char n[64];
                        // The vec4 index counts columns across the array: element 1, column 2 of
                        // the 2x4 case is 1 * 4 + 2, so hlslcc_mtx2x4_M[6].
                        std::snprintf(n, sizeof(n), "hlslcc_mtx%dx%d_M[%d]", c.rows, c.columns, e * c.columns + col);
                        // Zeroed first, so a name GL does not know leaves zeros behind, and these
                        // never equal a sheet value.
                        float v[4] = {};
                        gl.glGetUniformfv(program->GetProgram(), gl.glGetUniformLocation(program->GetProgram(), n), v);
                        got.insert(got.end(), v, v + 4);
                    }
                else
                {
                    // GL looks up one array element at a time under its indexed name, while a
                    // single matrix goes by the bare name.
                    const std::string n = c.arraySize > 0 ? "_M[" + std::to_string(e) + "]" : "_M";
                    float v[16] = {};
                    // GL returns a matrix column by column without padding, so a mat3 fills 9
                    // floats and a mat4 all 16.
                    gl.glGetUniformfv(program->GetProgram(), gl.glGetUniformLocation(program->GetProgram(), n.c_str()), v);
                    got.insert(got.end(), v, v + c.rows * c.columns);
                }
            }
            // Exact comparison is fine here: the values are small whole numbers, which a float
            // holds exactly, and no arithmetic is done on them.
            EXPECT_EQ(expected, got);
        }
        else
        {
            // Block members: 16 bytes per column (std140), unused rows zero, around untouched
            // neighbours.
            const std::vector<uint8_t>* bytes = d->GetConstantBufferBytes(c.block);
            ASSERT_NE(bytes, nullptr);
            // The padded row is expected as zero here, unlike in the vectorized uniforms above.
            // The mat3 gives 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, which is 48 bytes.
            std::vector<float> expected;
            for (int e = 0; e < elements; ++e)
                for (int col = 0; col < c.columns; ++col)
                    for (int row = 0; row < 4; ++row)
                        expected.push_back(row < c.rows ? SheetValue(e, col, row) : 0.0f);
            // For a block member the index is a byte offset into the block. This check has to come
            // before the copy, which would otherwise read past the end of a short buffer. For the
            // mat3 it asks for at least 16 + 48 = 64 bytes.
            ASSERT_GE(bytes->size(), static_cast<size_t>(p->index) + expected.size() * 4);
            std::vector<float> got(expected.size());
            std::memcpy(got.data(), bytes->data() + p->index, got.size() * 4);
            EXPECT_EQ(expected, got);
            // Among the cases MBlock3 alone has this member. It starts at byte 64, right behind
            // the matrix, so uploading a fourth column would replace its 9 with the sheet's 13.
            if (FindValueParam(*list, "_After") != nullptr)
            {
                float after[4];
                std::memcpy(after, bytes->data() + FindValueParam(*list, "_After")->index, 16);
                EXPECT_EQ(9.0f, after[0]) << "the 3x3 matrix keeps within its 48 bytes";
            }
        }
        // GL errors are sticky, so checking per case ties an error to the matrix form that raised
        // it.
        EXPECT_TRUE(d->CheckErrors(c.what));
        // The program was created as a raw pointer through the interface and is given back the
        // same way. The parameters and the pointers into them are not used after this.
        static_cast<GfxDevice&>(*d).DestroyGpuProgram(gp);
    }
}

// Materials and programs meet only through these ids, so reflection has to number a name exactly
// as FastPropertyName does.
TEST(GlslReflectionGLES, UniformNamesTakeTheIdsOfTheEnginePropertyNameTable)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // Names the material side resolved first: a table of the back end's own would number the
    // program's names differently.
    for (const char* earlier : {"_NameTableEarlierA", "_NameTableEarlierB", "_NameTableEarlierC"})
        ASSERT_GE(PropertyNameToID(earlier), 0);
    // Each declared name is also read in the fragment value, which keeps the loose uniforms and
    // samplers active after linking, so that reflection gets to see them.
    const std::string text = SolidProgram("uniform highp vec4 _NameTableTint;\n"
                                          "layout(std140) uniform NameTableBlock { highp vec4 _NameTableMember; };\n"
                                          "uniform lowp sampler2D zolva_Lightmap;\nuniform lowp sampler2D _NameTablePlainTex;\n"
                                          "uniform highp mat4 zolva_MatrixVP;",
                                          "_NameTableTint + _NameTableMember + texture(zolva_Lightmap, vec2(0.5)) + texture(_NameTablePlainTex, vec2(0.5))"
                                          " + zolva_MatrixVP[0]");
    // Declared after the device, so it is destroyed first, while the device still exists.
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(text, "Test/NameTable"));
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = program->GetParameters();

    // These take the ids the way the material side does, independently of the program's
    // reflection.
    FastPropertyName tint, block, lightmap, plainTex, viewProj;
    tint.Init("_NameTableTint");
    block.Init("NameTableBlock");
    lightmap.Init("zolva_Lightmap");
    plainTex.Init("_NameTablePlainTex");
    viewProj.Init("zolva_MatrixVP");
    // Built-in names carry their kind in the top bits of the shared id.
    EXPECT_EQ(kBuiltinPropertyTextureBits, static_cast<uint32_t>(lightmap.index) & kBuiltinPropertyKindMask);
    // The bits are part of the id itself, so the reflected nameId must contain them too; the last
    // id comparison below relies on that.
    EXPECT_EQ(kBuiltinPropertyMatrixBits, static_cast<uint32_t>(viewProj.index) & kBuiltinPropertyKindMask);

    ASSERT_NE(FindValueParam(params.GetValueParams(), "_NameTableTint"), nullptr);
    EXPECT_EQ(tint.index, FindValueParam(params.GetValueParams(), "_NameTableTint")->nameId);
    ASSERT_EQ(1u, params.GetConstantBuffers().size());
    EXPECT_EQ(block.index, params.GetConstantBuffers()[0].nameId);
    // Sorting both lists makes the check independent of the order in which GL lists the samplers,
    // while a missing, extra or duplicate texture still fails.
    std::vector<int> textureIds;
    for (const GpuTextureParam& t : params.GetTextureParams())
        textureIds.push_back(t.nameId);
    std::sort(textureIds.begin(), textureIds.end());
    std::vector<int> expectedIds = {lightmap.index, plainTex.index};
    std::sort(expectedIds.begin(), expectedIds.end());
    EXPECT_EQ(expectedIds, textureIds);
    ASSERT_NE(FindValueParam(params.GetValueParams(), "zolva_MatrixVP"), nullptr);
    EXPECT_EQ(viewProj.index, FindValueParam(params.GetValueParams(), "zolva_MatrixVP")->nameId);

    // And back: the program names its values and blocks with the table's texts.
    const std::vector<std::string> values = program->GetValueParameterNames();
    // Only membership is checked, because the value list also holds the matrix. The block list is
    // compared as a whole.
    EXPECT_NE(std::find(values.begin(), values.end(), "_NameTableTint"), values.end());
    EXPECT_EQ(std::vector<std::string>{"NameTableBlock"}, program->GetUniformBlocks());
}

TEST(GlslReflectionGLES, BlocksStructsSamplersAndBuiltinsAreDescribed)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // The vectorized prefix ends right before the name, so hlslcc_mtx4x4zolva_MatrixVP stands for
    // zolva_MatrixVP without an underscore between them. The shader reads just its element 0, yet
    // the checks at the end still expect a full 4x4 matrix.
    const std::string text =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "uniform highp vec4 hlslcc_mtx4x4zolva_MatrixVP[4];\n"
        "uniform highp mat4 zolva_ObjectToWorld;\n"
        "in highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = hlslcc_mtx4x4zolva_MatrixVP[0] * (zolva_ObjectToWorld * in_POSITION0).x; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "layout(std140) uniform Params { highp vec4 _A; highp mat4 _B; highp float _C[3]; ivec2 _D; };\n"
        "struct PropsStruct { highp vec4 _Tint; highp float _Gloss; };\n"
        "layout(std140) uniform ZolvaInstancingProps { PropsStruct PropsArray[4]; };\n"
        "uniform lowp sampler2DShadow hlslcc_zcmp_ShadowMap;\n"
        "uniform lowp sampler3D _Volume;\n"
        "uniform lowp samplerCube _Cube;\n"
        "uniform lowp sampler2DArray _Layers;\n"
        "uniform bvec3 _Flags;\n"
        "uniform highp uvec2 _Bits;\n"
        "out highp vec4 c;\n"
        "void main() {\n"
        "    c = _A + _B[1] + vec4(_C[2], float(_D.x), texture(hlslcc_zcmp_ShadowMap, vec3(0.5)), 0.0)\n"
        "      + texture(_Volume, vec3(0.5)) + texture(_Cube, vec3(1.0)) + texture(_Layers, vec3(0.5))\n"
        "      + PropsArray[3]._Tint + vec4(PropsArray[2]._Gloss) + vec4(_Flags.y ? 1.0 : 0.0) + vec4(float(_Bits.y));\n"
        "}\n"
        "#endif\n";
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(text, "Test/Reflection"));
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = program->GetParameters();

    // Blocks in block-index order, bound to binding point = index; members at byte offsets.
    ASSERT_EQ(2u, params.GetConstantBuffers().size());
    // The blocks are found by name id because the GL implementation chooses which of them gets
    // index 0.
    const GpuConstantBuffer* block = nullptr;
    const GpuConstantBuffer* instanced = nullptr;
    for (const GpuConstantBuffer& cb : params.GetConstantBuffers())
    {
        if (cb.nameId == PropertyNameToID("Params"))
            block = &cb;
        if (cb.nameId == PropertyNameToID("ZolvaInstancingProps"))
            instanced = &cb;
    }
    ASSERT_NE(block, nullptr);
    ASSERT_NE(instanced, nullptr);
    EXPECT_EQ(0, block->kind);
    EXPECT_EQ(1, instanced->kind) << "the instancing flag comes from the block name";
    // _D starts at 128 and ends at 136; std140 rounds the block up to a multiple of 16, which
    // gives 144.
    EXPECT_EQ(144, block->size);
    struct Member
    {
        const char* name;
        int offset, arraySize, type, rows, columns, flags;
    };
    // The offsets follow std140. The mat4 fills bytes 16 to 79. Each float of _C takes a 16-byte
    // step, so its elements lie at 80, 96 and 112 and _D follows at 128. Vectors count as one row
    // with a column per component, so a vec4 is 1x4.
    const Member members[] = {
        {"_A", 0, 0, kGpuValueFloat, 1, 4, 0},
        {"_B", 16, 0, kGpuValueFloat, 4, 4, 1},
        {"_C", 80, 3, kGpuValueFloat, 1, 1, 0},
        {"_D", 128, 0, kGpuValueInt, 1, 2, 0},
    };
    for (const Member& m : members)
    {
        SCOPED_TRACE(m.name);
        const GpuValueParam* p = FindValueParam(block->valueParams, m.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m.offset, p->index);
        EXPECT_EQ(m.arraySize, p->arraySize);
        EXPECT_EQ(m.type, p->type);
        EXPECT_EQ(m.rows, p->rows);
        EXPECT_EQ(m.columns, p->columns);
        EXPECT_EQ(m.flags, p->flags);
    }
    const GLESEntryPoints& gl = d->GetApi().gl;
    // The same number serves as the block index in the query and as the expected binding point, so
    // this checks that the two are equal for each block.
    for (const GpuConstantBuffer& cb : params.GetConstantBuffers())
    {
        GLint binding = -1;
        gl.glGetActiveUniformBlockiv(program->GetProgram(), static_cast<GLuint>(cb.bindIndex), GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(cb.bindIndex, binding);
    }

    // The instanced struct: offset of its first member, stride between elements, length, members.
    ASSERT_EQ(1u, instanced->structParams.size());
    // GL lists each member of each element as a uniform of its own, such as PropsArray[3]._Tint.
    // Reflection has to fold these names into one array entry.
    const GpuStructParam& s = instanced->structParams[0];
    EXPECT_EQ(PropertyNameToID("PropsArray"), s.nameId);
    EXPECT_EQ(0, s.index);
    // The vec4 and the float take 20 bytes, which std140 rounds up to a 32-byte step from one
    // element to the next.
    EXPECT_EQ(32, s.structSize);
    EXPECT_EQ(4, s.arraySize);
    ASSERT_EQ(2u, s.members.size());
    // Member offsets count from the start of an element, not of the block: _Tint at 0 and _Gloss
    // at 16, whichever element they were read from.
    for (const GpuStructMember& m : s.members)
        EXPECT_EQ(m.nameId == PropertyNameToID("_Tint") ? 0 : 16, m.index);
    EXPECT_TRUE(instanced->valueParams.empty()) << "struct members are not block values";

    // Samplers: units in order, each set on the program, the comparison prefix removed, the
    // dimension by type.
    const std::vector<GpuTextureParam>& textures = params.GetTextureParams();
    ASSERT_EQ(4u, textures.size());
    // The shadow map is an ordinary 2D texture here: comparison does not change the dimension.
    const std::pair<const char*, int> expectedTextures[] = {{"_ShadowMap", 2}, {"_Volume", 3}, {"_Cube", 4}, {"_Layers", 5}};
    for (const auto& [name, dimension] : expectedTextures)
    {
        SCOPED_TRACE(name);
        auto t = std::find_if(textures.begin(), textures.end(), [&](const GpuTextureParam& t) { return t.nameId == PropertyNameToID(name); });
        ASSERT_NE(t, textures.end());
        EXPECT_EQ(dimension, t->dimension);
        EXPECT_EQ(-1, t->samplerIndex);
        // Reflection gives the name without the comparison prefix, but GL knows only the declared
        // one, so the location query needs the prefix back.
        const std::string glName = std::string(name) == "_ShadowMap" ? "hlslcc_zcmp_ShadowMap" : name;
        GLint unit = -1;
        // Reading a sampler uniform returns the texture unit it is set to. It must equal the
        // reflected index, or textures would be bound to a unit the shader does not sample.
        gl.glGetUniformiv(program->GetProgram(), gl.glGetUniformLocation(program->GetProgram(), glName.c_str()), &unit);
        EXPECT_EQ(t->index, unit);
    }

    // Plain values: bool and unsigned base types.
    const GpuValueParam* flags = FindValueParam(params.GetValueParams(), "_Flags");
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(kGpuValueBool, flags->type);
    EXPECT_EQ(3, flags->columns);
    const GpuValueParam* bits = FindValueParam(params.GetValueParams(), "_Bits");
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(kGpuValueUInt, bits->type);

    // Built-ins: vectorized view-projection fills its slot and is a value too; object-to-world
    // is only a slot.
    const GpuBuiltinMatrixParam& vp = params.GetBuiltinMatrixParam(5);
    // Zero is a valid uniform location, so a filled slot is recognized by an index that is not
    // negative.
    EXPECT_GE(vp.index, 0);
    EXPECT_EQ(4, vp.rows);
    EXPECT_EQ(4, vp.columns);
    EXPECT_EQ(1, vp.vectorized);
    const GpuValueParam* vpValue = FindValueParam(params.GetValueParams(), "zolva_MatrixVP");
    ASSERT_NE(vpValue, nullptr);
    // GL sees an array of four vec4, but as a value this is one matrix, hence 0. The flags of 3
    // are the same as for the vectorized cases of the matrix test.
    EXPECT_EQ(0, vpValue->arraySize);
    EXPECT_EQ(3, vpValue->flags);
    EXPECT_GE(params.GetBuiltinMatrixParam(0).index, 0);
    EXPECT_EQ(nullptr, FindValueParam(params.GetValueParams(), "zolva_ObjectToWorld"));
    // The variant keeps its own copy of the built-in locations, which must agree with the
    // reflected slot.
    EXPECT_EQ(vp.index, program->GetCurrentVariant()->builtinLocations[5]);
    EXPECT_TRUE(d->CheckErrors("reflection"));
}

TEST(GlslReflectionGLES, WithInstancingOffStructMembersAreSkippedWithOneWarningEach)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // This has to happen before the program is created, since reflection consults the caps at that
    // point. With instancing on, the same block would yield a struct entry, as in the test above.
    d->GetWritableCaps().hasInstancing = false; // caps may be lowered, never raised
    const std::string text = SolidProgram("struct PropsStruct { highp vec4 _Tint; highp float _Gloss; };\n"
                                          "layout(std140) uniform ZolvaInstancingProps { PropsStruct PropsArray[2]; };",
                                          "PropsArray[1]._Tint + vec4(PropsArray[0]._Gloss)");
    // The capture must be in place before the program is created, because the warnings come from
    // its reflection.
    LogCapture log;
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(text, "Test/NoInstancing"));
    ASSERT_TRUE(program->IsSupported());
    // Two elements with two members each make four uniforms, and each one is reported by its own
    // warning.
    EXPECT_EQ(4u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("GLSL: ignoring struct parameter 'PropsArray[")));
    // Skipping the members does not remove the block: it is still listed, only without struct
    // entries.
    ASSERT_EQ(1u, program->GetParameters().GetConstantBuffers().size());
    EXPECT_TRUE(program->GetParameters().GetConstantBuffers()[0].structParams.empty());
}

TEST(GlslReflectionGLES, StorageBlocksCarryTheirCountersAndImagesTheirUnits)
{
    // Buffer images need ES 3.2.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    // The device may offer less than the shader text needs, and that is a reason to skip rather
    // than to fail.
    if (!d->GetCaps().hasCompute || !d->GetCaps().hasTextureBuffer)
        GTEST_SKIP() << "no compute or buffer images at this level";
    // _Data is declared first but has the higher binding, so declaration order and binding order
    // differ. A counter belongs to the block whose name it carries in front of _counter:
    // _Data_counter has such a block, _Lonely_counter has none. Both counters live in the counter
    // buffer at binding 1, at different offsets.
    const std::string text = "#version 320 es\n"
                             "layout(local_size_x = 1) in;\n"
                             "layout(std430, binding = 2) buffer _Data { uint values[]; };\n"
                             "layout(std430, binding = 0) buffer _Other { uint others[]; };\n"
                             "layout(binding = 1, offset = 4) uniform atomic_uint _Data_counter;\n"
                             "layout(binding = 1, offset = 8) uniform atomic_uint _Lonely_counter;\n"
                             "layout(rgba8, binding = 3) writeonly uniform highp image2D _Out;\n"
                             "layout(r32ui, binding = 1) writeonly uniform highp uimageBuffer _Flat;\n"
                             "void main() {\n"
                             "    values[0] = atomicCounterIncrement(_Data_counter) + atomicCounterIncrement(_Lonely_counter) + others[0];\n"
                             "    imageStore(_Out, ivec2(0), vec4(1.0));\n"
                             "    imageStore(_Flat, 0, uvec4(1u));\n"
                             "}\n";
    std::unique_ptr<GlslGpuProgramGLES> program(GlslGpuProgramGLES::CreateCompute(d->GetApi(), text, "Test/Compute"));
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = program->GetParameters();
    // Two counters share binding 1, and the binding is listed once.
    EXPECT_EQ(std::vector<int32_t>{1}, params.GetAtomicCounterBindings());
    // Blocks in binding order, then the counter that matched no block.
    const std::vector<GpuBufferParam>& buffers = params.GetBufferParams();
    // Two storage blocks and the lonely counter make three. _Data_counter adds no entry because it
    // is folded into the one for _Data.
    ASSERT_EQ(3u, buffers.size());
    EXPECT_EQ(PropertyNameToID("_Other"), buffers[0].nameId);
    EXPECT_EQ(0, buffers[0].index);
    // A storage block without a counter has -1 here; 0 would be a real binding.
    EXPECT_EQ(-1, buffers[0].extra0);
    EXPECT_EQ(PropertyNameToID("_Data"), buffers[1].nameId);
    EXPECT_EQ(2, buffers[1].index);
    EXPECT_EQ(1, buffers[1].extra0) << "the counter's buffer binding";
    EXPECT_EQ(4, buffers[1].extra1) << "the counter's offset";
    // The suffix is removed even though no block matched. The index of -1 below says there is no
    // storage block behind this entry, only a counter.
    EXPECT_EQ(PropertyNameToID("_Lonely"), buffers[2].nameId);
    EXPECT_EQ(-1, buffers[2].index);
    EXPECT_EQ(1, buffers[2].extra0);
    EXPECT_EQ(8, buffers[2].extra1);
    const auto& images = params.GetImageParams();
    ASSERT_EQ(2u, images.size());
    // The order of the images is left open, so each one is told apart by name.
    for (const auto& image : images)
    {
        if (image.nameId == PropertyNameToID("_Out"))
            EXPECT_EQ(3, image.binding);
        else
        {
            EXPECT_EQ(PropertyNameToID("_Flat"), image.nameId);
            // The low bits still hold the image unit, here 1, so the stored number is 1073741825.
            // Code that wants the unit has to clear bit 30 first.
            EXPECT_EQ(1 | (1 << 30), image.binding) << "buffer images carry bit 30";
        }
    }
    EXPECT_TRUE(d->CheckErrors("compute reflection"));
}

// A struct member needs a block around it and a second element to measure the stride from. Lacking
// either, the member is dropped with an error and the program still links.
TEST(GlslReflectionGLES, StructMembersThatCannotBeLaidOutAreSkippedWithAnError)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    struct Case
    {
        const char* what;
        const char* decl;
        const char* use;
        const char* message;
    };
    // The stride is the distance between two elements, so an array of one offers nothing to
    // measure. In the second case the message names element 0 although the shader reads element 1.
    const Case cases[] = {
        {"one element: no stride", "struct S1 { highp vec4 _Tint; };\nlayout(std140) uniform ZolvaInstancingOne { S1 OneArray[1]; };",
         "OneArray[0]._Tint", "GLSL: Cannot determine the struct size for 'OneArray[0]._Tint'."},
        {"outside a block", "struct S2 { highp vec4 _Tint; };\nuniform S2 LooseArray[2];", "LooseArray[1]._Tint",
         "GLSL: struct parameter 'LooseArray[0]._Tint' resides outside of a uniform block."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture per case keeps the count to the messages of this one program.
        LogCapture log;
        std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(SolidProgram(c.decl, c.use), "Test/Structs"));
        ASSERT_TRUE(p->IsSupported()) << "the uniform is skipped, the program stays";
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(c.message))) << log.ConsoleText();
        EXPECT_TRUE(p->GetParameters().GetValueParams().empty());
        // A block may remain listed, but nothing may be left in it. The loose array has no block
        // at all, so there the check on the plain values does the work.
        for (const GpuConstantBuffer& cb : p->GetParameters().GetConstantBuffers())
            EXPECT_TRUE(cb.structParams.empty() && cb.valueParams.empty());
    }
}

// Every sampler type a shader declares gets a texture unit and its dimension: shadow and integer
// arrays, multisampled arrays and cube-map arrays as well as the plain kinds.
TEST(GlslReflectionGLES, ArrayShadowAndIntegerSamplersAreBound)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    // Each sampler is read once in the fragment stage, since an unused one could be dropped by the
    // linker and would then have no unit to check.
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(
        "#version 320 es\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform highp sampler2DArrayShadow _A;\n"
        "uniform highp isampler2DArray _B;\n"
        "uniform highp usampler2DArray _C;\n"
        "uniform highp samplerCubeArrayShadow _D;\n"
        "uniform highp isamplerCubeArray _E;\n"
        "uniform highp sampler2DMSArray _F;\n"
        "out highp vec4 c;\n"
        "void main() {\n"
        "    c = vec4(texture(_A, vec4(0.5)), float(texture(_B, vec3(0.5)).x), float(texture(_C, vec3(0.5)).x),\n"
        "             texture(_D, vec4(0.5), 0.5)) + vec4(float(texture(_E, vec4(0.5)).x)) + texelFetch(_F, ivec3(0), 0);\n"
        "}\n#endif\n",
        "Test/ArraySamplers"));
    ASSERT_TRUE(program->IsSupported());
    const std::vector<GpuTextureParam>& textures = program->GetParameters().GetTextureParams();
    // Shadow, integer and multisampled variants share the dimension of their plain kind: 5 for 2D
    // arrays and 6 for cube-map arrays.
    const std::pair<const char*, int> expected[] = {{"_A", 5}, {"_B", 5}, {"_C", 5}, {"_D", 6}, {"_E", 6}, {"_F", 5}};
    // The count catches extra or doubled entries, which the search by name below would miss.
    EXPECT_EQ(std::size(expected), textures.size());
    const GLESEntryPoints& gl = d->GetApi().gl;
    for (const auto& [name, dimension] : expected)
    {
        SCOPED_TRACE(name);
        auto t = std::find_if(textures.begin(), textures.end(), [&](const GpuTextureParam& t) { return t.nameId == PropertyNameToID(name); });
        ASSERT_NE(t, textures.end()) << "the sampler has no texture parameter";
        EXPECT_EQ(dimension, t->dimension);
        GLint unit = -1;
        // These names carry no prefix, so the reflected name can be used for the GL lookup as it
        // is.
        gl.glGetUniformiv(program->GetProgram(), gl.glGetUniformLocation(program->GetProgram(), name), &unit);
        EXPECT_EQ(t->index, unit);
    }
    EXPECT_TRUE(d->CheckErrors("array samplers"));
}
