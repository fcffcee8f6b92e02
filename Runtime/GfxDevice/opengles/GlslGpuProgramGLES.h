#pragma once

// A GPU program of the OpenGL ES back end, built from one GLSL text holding every stage:
// "#ifdef VERTEX ... #endif", "#ifdef FRAGMENT ... #endif" (and GEOMETRY, HULL, DOMAIN); the text
// outside the sections (which carries the #version line) is put before each stage. Compute
// programs are one "#version ... " text without sections.
//
// Vertex inputs are bound by name (one name per channel, legacy and cross-compiled), uniforms are
// reflected once after the link, and each uniform keeps the bytes it last uploaded: a value that
// did not change is never sent again.

#include <cstdint>
#include <string>
#include <vector>

class GLInterfaceGLES;

enum GlslStageGLES
{
    kGlslStageVertex = 0,
    kGlslStageFragment,
    kGlslStageGeometry,
    kGlslStageHull,
    kGlslStageDomain,
    kGlslStageCount
};

// Splits a program text into its five stage texts (common part placed before each stage that is
// longer than two characters; stages trimmed). Returns false for an unterminated section.
bool SplitGlslStages(const std::string& source, std::string stages[kGlslStageCount]);
// Inserts "precision highp float;" after the leading #version/#extension lines of a fragment text
// that declares no default precision.
std::string PatchFragmentPrecision(const std::string& text);

// The vertex input names and their channels, in binding order.
struct GlslAttributeName
{
    const char* name;
    int channel;
};
const GlslAttributeName* GetGlslVertexAttributeNames(int* count);

// Interns a shader property name ("_MainTex", "_Color") as a small integer id.
int GetShaderPropertyIdGLES(const char* name);
int GetShaderPropertyCountGLES();

struct GlslUniformGLES
{
    std::string name;       // without "[0]" and without the "hlslcc_mtx4x4" prefix
    int location = -1;
    uint32_t type = 0;      // GL type of the uniform (GL_FLOAT_VEC4 ...)
    int arraySize = 1;
    int floatCount = 0;     // floats (or ints) one upload carries; 0 for samplers
    int builtinMatrix = -1; // per-draw matrix index, or -1
    int propertyId = -1;    // property id for value and sampler uniforms
    int textureUnit = -1;   // samplers: the unit assigned at link time
    bool isInteger = false;
    bool vectorizedMatrix = false; // "hlslcc_mtx4x4" form: a vec4[4] array holding a matrix
    uint32_t appliedStamp = 0;
    std::vector<uint8_t> cache; // the bytes last uploaded
};

class GlslGpuProgramGLES
{
public:
    // Compiles and links; on failure IsSupported() is false and the driver's log went to the log.
    GlslGpuProgramGLES(GLInterfaceGLES& api, const std::string& source, const char* name);
    // A compute program from one text.
    static GlslGpuProgramGLES* CreateCompute(GLInterfaceGLES& api, const std::string& source, const char* name);
    ~GlslGpuProgramGLES();

    bool IsSupported() const { return m_Supported; }
    uint32_t GetProgram() const { return m_Program; }
    const std::string& GetName() const { return m_Name; }
    // Attribute location of a vertex channel, -1 when the program does not read it.
    int GetChannelLocation(int channel) const { return m_ChannelLocation[channel]; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    std::vector<GlslUniformGLES>& GetUniforms() { return m_Uniforms; }
    // Uniform blocks by name; block i is bound to uniform-buffer binding i.
    const std::vector<std::string>& GetUniformBlocks() const { return m_Blocks; }
    const GlslUniformGLES* FindUniform(const char* name) const;
    bool HasStage(int stage) const { return m_HasStage[stage]; }

    // Uploads a value if its bytes differ from the last upload; returns whether GL was called.
    bool UploadUniform(GlslUniformGLES& u, const void* data, int floatCount);

    // Transform-feedback varyings must be named before the link: programs made with them.
    void SetFeedbackVaryings(std::vector<std::string> varyings) { m_Varyings = std::move(varyings); }

    // Instancing variants: a stage holding the marker "#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE"
    // is built again per array size with "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE n" put
    // before the marker; each variant is its own GL program with its own uniform locations and
    // upload cache. Selects (building on first use) the variant of arraySize; returns whether the
    // variant in use changed. A text without the marker has only variant 0 (array size 0).
    bool EnsureInstancingVariant(int arraySize);
    bool HasInstancingMarker() const { return !m_StageTexts[kGlslStageVertex].empty(); }
    int GetInstancingArraySize() const { return m_Variants.empty() ? 0 : m_Variants[m_CurrentVariant].arraySize; }
    int GetVariantCount() const { return static_cast<int>(m_Variants.size()); }

    // Program binaries: the linked program of variant 0 as a self-checking blob ("ZGPB", the
    // driver's binary format, the length and a hash of the program text). Empty when the driver
    // has no binary format or the program is unsupported.
    std::vector<uint8_t> SaveProgramBinary() const;
    // A program from a saved blob; the blob is used only when its header, length, text hash and
    // binary format all match and the driver accepts it, otherwise (with a warning naming why)
    // the text is compiled as usual. usedBinary tells which path was taken.
    static GlslGpuProgramGLES* CreateFromBinary(GLInterfaceGLES& api, const std::string& source, const char* name, const void* blob,
                                                size_t blobSize, bool* usedBinary);

private:
    GlslGpuProgramGLES(GLInterfaceGLES& api) : m_Api(api) {}
    bool Build(const std::string stages[kGlslStageCount]);
    bool BindVertexAttributeNames(const std::string& vertexText);
    void Reflect();

    // The state of one variant; the one in use lives in the members below, the others here.
    struct Variant
    {
        int arraySize = 0;
        uint32_t program = 0;
        std::vector<GlslUniformGLES> uniforms;
        std::vector<std::string> blocks;
        int channelLocation[14] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        uint32_t channelMask = 0;
    };
    void SwapVariantState(Variant& v);
    void KeepInstancingTexts(const std::string stages[kGlslStageCount]);
    bool LinkFromBinary(const void* blob, size_t blobSize, const char** why);

    GLInterfaceGLES& m_Api;
    std::vector<Variant> m_Variants; // sorted by array size; the entry of the current one is stale
    size_t m_CurrentVariant = 0;
    std::string m_StageTexts[kGlslStageCount];   // kept only when a stage holds the marker
    long long m_MarkerPos[kGlslStageCount] = {-1, -1, -1, -1, -1};
    uint32_t m_SourceHash = 0;
    std::string m_Name;
    uint32_t m_Program = 0;
    bool m_Supported = false;
    bool m_HasStage[kGlslStageCount] = {};
    int m_ChannelLocation[14];
    uint32_t m_ChannelMask = 0;
    std::vector<GlslUniformGLES> m_Uniforms;
    std::vector<std::string> m_Varyings;
    std::vector<std::string> m_Blocks;

    friend class GfxDeviceGLES;
    friend class GpuSkinningGLES;
};

// Compiles one shader; false (shader deleted, name 0xFFFFFFFF) with the driver's log printed.
uint32_t CompileShaderGLES(GLInterfaceGLES& api, uint32_t glStage, const std::string& text);
bool CheckCompileStatusGLES(GLInterfaceGLES& api, uint32_t& shader);
bool CheckLinkStatusGLES(GLInterfaceGLES& api, uint32_t& program);
struct GraphicsCapsGLES;
// Checks and edits a vertex stage for the device: false (with an error) when it reads textures on
// a device without vertex textures; drops the external-image extension line where the vendor
// table says so.
bool PatchVertexStageGLES(const GraphicsCapsGLES& caps, std::string& text);
// The marker a stage holds when it can be built per instancing array size.
extern const char kGlslInstancingMarker[];
// The stage text with "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE n" inserted at position.
std::string InsertInstancingDefine(const std::string& text, size_t position, int arraySize);
void DeleteProgramGLES(GLInterfaceGLES& api, uint32_t& program);
