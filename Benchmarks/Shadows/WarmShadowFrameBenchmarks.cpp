// Warm shadowed frames on the OpenGL ES device (Mesa's llvmpipe), 64x64: a ground slab that
// receives shadows, an occluder box and a directional light with hard shadows in two cascades,
// drawn with the player's diffuse shader on the forward (argument 1), deferred (3) and light
// pre-pass (2) paths. A frame is the player's: inside the device's frame, cameras rendered, the
// frame-end completion. Counters:
// - "heap_allocs_per_frame": heap allocations a warm frame makes (MemoryManager's heap count;
//   what the temporary allocators serve is not heap); the goal is 0.
// - "engine_us", "direct_us" and "engine/direct": the frame's time against an anchor measured in
//   the same run, alternated with it: the same geometry drawn by direct GL calls with the same
//   passes (the occluder into both cascades of a depth map of the engine's size, both boxes into
//   a camera depth texture, a full-screen shadow mask that compares against the map, both boxes
//   lit with the mask), each ended by glFinish. The deferred and light pre-pass frames have
//   anchors of their own passes: deferred draws both boxes into a G-buffer (albedo and normal
//   targets with the depth texture), makes the mask from its depth and lights the screen in one
//   full-screen pass; light pre-pass draws both boxes' normals and depth, makes the mask, gathers
//   the light in a full-screen pass into a light buffer and draws both boxes again reading it
//   (into a colour and depth target of the frame's size, as the engine draws into its target).

#include "Benchmarks/Meshes/BestOfAlternation.h"
#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/Tests/ShadowSceneGLES.h"
#include "Runtime/Camera/Tests/UnitBoxMesh.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The forward and light pre-pass fragment shaders below divide gl_FragCoord by a literal 64.0, so
// another size here needs the same change in their sources.
constexpr int kWarmFrameSize = kShadowSceneSize;

// Column-major 4x4 helpers for the direct path.
struct WarmMat
{
    // The element at a row and column is m[column * 4 + row], which puts the translation in m[12]
    // to m[14]. GL takes this layout without a transpose.
    float m[16];
};
// Returns a * b, so b is applied to a point first: projection times view, then that times the
// model.
WarmMat WarmMul(const WarmMat& a, const WarmMat& b)
{
    // Has to start at zero, because the loops add into it.
    WarmMat r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r.m[c * 4 + row] += a.m[k * 4 + row] * b.m[c * 4 + k];
    return r;
}
WarmMat WarmModel(float cx, float cy, float cz, float sx, float sy, float sz)
{
    return WarmMat{{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, cx, cy, cz, 1}};
}
// Takes a direction and not a target point. The direction need not be of unit length, but it must
// not be zero or parallel to the y axis, or one of the divisions below is by zero.
WarmMat WarmLookAt(const float eye[3], const float forward[3])
{
    const float up[3] = {0, 1, 0};
    float f[3] = {forward[0], forward[1], forward[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f)
        v /= fl;
    float s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    const float sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float& v : s)
        v /= sl;
    const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // The rows of the rotation are side, up and negated forward, so the view looks down -z as GL
    // expects. A forward of (0, 0, -1) gives side (1, 0, 0), up (0, 1, 0) and thus no rotation.
    WarmMat r{{s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1}};
    // The translation is the negated rotated eye, which brings the eye to the origin. The third
    // one has a plus sign because its row already holds the negated forward.
    r.m[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
    r.m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    r.m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
    return r;
}
// The same scale is used for x and y, so it fits a square target such as this one. A field of view
// of 90 degrees gives t = 1. Depth comes out as -1 at the near plane and 1 at the far plane.
WarmMat WarmPerspective(float fovDegrees, float nearClip, float farClip)
{
    const float t = 1.0f / std::tan(fovDegrees * 0.5f * 3.14159265f / 180.0f);
    return WarmMat{{t, 0, 0, 0, 0, t, 0, 0, 0, 0, (farClip + nearClip) / (nearClip - farClip), -1, 0, 0, 2 * farClip * nearClip / (nearClip - farClip), 0}};
}
// Covers a square of 2 * half units: with half = 5, x = 5 lands on the clip edge 1. The near and
// far distances map to -1 and 1.
WarmMat WarmOrtho(float half, float nearClip, float farClip)
{
    return WarmMat{{1 / half, 0, 0, 0, 0, 1 / half, 0, 0, 0, 0, -2 / (farClip - nearClip), 0, 0, 0, -(farClip + nearClip) / (farClip - nearClip), 1}};
}

// The player's diffuse shader, read from the source tree (ZOLVA_SOURCE_DIR, else the tree this
// file was compiled from; a relative compile path is taken from the build folder, the one above
// the program's bin folder, so the program finds it from any working folder).
std::string WarmDiffuseSource()
{
    std::string root;
    if (const char* env = std::getenv("ZOLVA_SOURCE_DIR"))
        root = env;
    else
    {
        root = __FILE__;
        // Cuts at the last "/Benchmarks/", so /tree/Benchmarks/Shadows/X.cpp leaves /tree, and a
        // path that starts with "../Benchmarks/" leaves "..".
        root = root.substr(0, root.rfind("/Benchmarks/"));
        if (root.empty() || root[0] != '/')
        {
            std::error_code error;
            // The link names the running executable on Linux. For /tree/build/bin/program and a
            // root of "..", the result is /tree/build/.., whatever the working folder is. The
            // error_code form does not throw; on failure the relative root is kept.
            const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
            if (!error)
                root = (program.parent_path().parent_path() / root).string();
        }
    }
    // A file that cannot be opened yields an empty string and no error here; Init tests for that
    // and gives up.
    std::ifstream file(root + "/SampleData/PlayerData/Shaders/Diffuse.shader");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The direct path's GL objects and programs.
struct WarmDirectGL
{
    // A name of 0 means not created, since GL does not hand out 0 for these objects. The setup
    // functions use that to report failure.
    GLuint vao = 0, vbo = 0, ibo = 0, quadVao = 0, quadVbo = 0;
    GLuint shadowTex = 0, shadowFbo = 0, depthTex = 0, depthFbo = 0, maskTex = 0, maskFbo = 0;
    GLuint depthProgram = 0, maskProgram = 0, litProgram = 0;
    // The deferred and light pre-pass passes: G-buffer (albedo, normal and the depth texture),
    // light buffer, the pre-pass frame's own target, and their programs.
    GLuint albedoTex = 0, normalTex = 0, gbufferFbo = 0, normalsFbo = 0, lightTex = 0, lightFbo = 0;
    GLuint targetTex = 0, targetDepth = 0, targetFbo = 0;
    GLuint gbufferProgram = 0, normalsProgram = 0, deferredLightProgram = 0, prepassLightProgram = 0, prepassFinalProgram = 0;
    // Side length of the whole square map. The two cascades share it, with half the width each.
    int shadowSize = 0;
    // The mask pass uploads both matrices with one call from the address of the first, so they
    // have to stay adjacent in one array.
    WarmMat cascadeViewProj[2];
    WarmMat cameraViewProj;
    // Index 0 is the ground and 1 the occluder. The shadow pass draws just index 1, and the albedo
    // table uses the same order.
    WarmMat models[2];
};

// Holds both sides of the comparison: the engine's managers, camera and device, and the GL objects
// of the direct path, which live in the same device's context. It also serves as host to the scene
// builder, which receives it in Init. An empty device pointer marks a scene that failed to start.
struct WarmShadowScene
{
    std::unique_ptr<GfxDeviceGLES> device;
    QualitySettings* quality = nullptr;
    BuildSettings* build = nullptr;
    GraphicsSettings* graphics = nullptr;
    RenderSettings* settings = nullptr;
    ScriptMapper* mapper = nullptr;
    Mesh* mesh = nullptr;
    Camera* eye = nullptr;
    RenderTexture* target = nullptr;
    std::vector<Shader*> shaders;
    // Chooses the camera's path and, in WarmDirectFrame, the matching anchor, so it has to be set
    // before either frame runs.
    int path = Camera::kRenderPathForward;
    // Both totals grow in WarmEngineFrame, warm-up frames included, so the benchmark resets them
    // before it measures.
    uint64_t heapAllocations = 0;
    uint64_t engineFrames = 0;
    WarmDirectGL gl;

    // A null source is accepted and treated like a failed compile: a line on stderr and a null
    // result. That lets Init pass lookups straight in and test the results together.
    Shader* Load(const char* source)
    {
        std::string error;
        Shader* shader = source != nullptr ? CreateShaderFromSource(source, &error) : nullptr;
        if (shader == nullptr)
            std::fprintf(stderr, "Shader: %s\n", error.c_str());
        else
            shaders.push_back(shader);
        return shader;
    }

    // The component names end with a null pointer. The object is used through its Transform right
    // away, so "Transform" must be among them.
    GameObject& NewObject(const char* name, const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponent<Transform>()->SetPositionAndRotation(position, rotation);
        return *go;
    }

    // The host interface of the scene builder: a material of its own shader from source.
    Material* MakeMaterial(const char* source)
    {
        Shader* shader = Load(source);
        return shader != nullptr ? Material::CreateMaterial(shader, 0) : nullptr;
    }

    // Order matters: the device comes first, then the buffer manager and textures, the managers,
    // the shaders, the scene objects, and last the direct path, which needs the device's GL entry
    // points and the scene's numbers. The first failure returns false and leaves the rest undone;
    // TheWarmShadowScene then drops the device.
    bool Init()
    {
        StartObjectLayerForBenchmarks(true);
        device = InstallDeviceForBenchmarks(kWarmFrameSize, kWarmFrameSize);
        if (!device)
            return false;
        if (GetRenderBufferManagerPtr() == nullptr)
            InitRenderBufferManager();
        InitializeBuiltinTextures();

        quality = CreateObjectFromCode<QualitySettings>();
        // Reset fills in the defaults, and the scene's values are written over them afterwards;
        // the other order would lose the scene's values.
        quality->Reset();
        UseShadowSceneQuality(*quality);
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
        build = CreateObjectFromCode<BuildSettings>();
        UseShadowSceneBuild(*build);
        SetManagerInContext(ManagerContext::kBuildSettings, build);
        graphics = CreateObjectFromCode<GraphicsSettings>();
        graphics->Reset();
        UseShadowSceneTiers(*graphics);
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        settings = CreateObjectFromCode<RenderSettings>();
        SetManagerInContext(ManagerContext::kRenderSettings, settings);

        const std::string diffuse = WarmDiffuseSource();
        Shader* collector = Load(ContentBuilder::FindBuiltinShaderSource(kScreenSpaceShadowShaderName));
        Shader* copy = Load(ContentBuilder::FindBuiltinShaderSource("Hidden/BlitCopy"));
        Shader* shading = Load(ContentBuilder::FindBuiltinShaderSource("Hidden/Internal-DeferredShading"));
        Shader* lighting = Load(ContentBuilder::FindBuiltinShaderSource("Hidden/Internal-PrePassLighting"));
        // The checks are gathered here because Load has already printed its errors. The diffuse
        // text is tested for being empty, which is how a file that was not found shows up.
        if (diffuse.empty() || collector == nullptr || copy == nullptr || shading == nullptr || lighting == nullptr)
            return false;
        // Each path takes its shader from these settings: the shadow collector, the deferred
        // shading and the light pre-pass lighting.
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Shader = PPtr<Shader>(collector);
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader = PPtr<Shader>(shading);
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Shader = PPtr<Shader>(lighting);
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        // The map is edited directly, so the index by name has to be rebuilt before a lookup can
        // find the entry. Cached blit materials are dropped after that.
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(copy)] = "Hidden/BlitCopy";
        mapper->GetShaders().RebuildNameIndex();
        ClearBlitMaterialCache();

        const ShadowScene scene;
        const UnitBoxGeometry box = MakeUnitBoxGeometry();
        if (!MakeUnitBoxMesh(*device, box, mesh) || !BuildShadowSceneObjects(*this, scene, diffuse, eye))
            return false;
        target = MakeShadowSceneTarget();
        if (target == nullptr)
            return false;

        // The direct path draws the same box from interleaved positions and normals.
        std::vector<float> interleaved;
        std::vector<uint16_t> indices;
        // Six floats per vertex, position then normal, make 24 bytes with the normal at byte 12.
        // The attribute pointers in InitDirect depend on exactly this layout.
        for (size_t i = 0; i < box.positions.size(); ++i)
            for (float f : {box.positions[i].x, box.positions[i].y, box.positions[i].z, box.normals[i].x, box.normals[i].y, box.normals[i].z})
                interleaved.push_back(f);
        for (uint32_t i : box.indices)
            indices.push_back(uint16_t(i));
        // The scene's numbers go through the same conversion for the direct path, so that its
        // camera, sun and boxes are in the engine's coordinates.
        const Vector3f cameraPosition = SceneToEngine(scene.cameraPosition), cameraForward = SceneToEngine(scene.cameraForward);
        const Vector3f sunForward = SceneToEngine(scene.sunForward);
        const Vector3f groundCentre = SceneToEngine(scene.groundCentre), groundSize = SceneToEngine(scene.groundSize);
        const Vector3f boxCentre = SceneToEngine(scene.boxCentre), boxSize = SceneToEngine(scene.boxSize);
        const float camEye[3] = {cameraPosition.x, cameraPosition.y, cameraPosition.z};
        const float camForward[3] = {cameraForward.x, cameraForward.y, cameraForward.z};
        gl.cameraViewProj = WarmMul(WarmPerspective(float(scene.fovDegrees), float(scene.nearClip), float(scene.farClip)), WarmLookAt(camEye, camForward));
        const float sunDir[3] = {sunForward.x, sunForward.y, sunForward.z};
        for (int c = 0; c < 2; ++c)
        {
            // The first cascade spans 10 units across and the second 22, around the same centre.
            const float half = c == 0 ? 5.0f : 11.0f;
            // Steps back 25 units against the sun from the point (0, 0, 2). For a unit direction
            // that point lies at depth 25, well inside the range of 0.1 to 60, with room for
            // casters on both sides.
            const float sunEye[3] = {0.0f - sunDir[0] * 25.0f, 0.0f - sunDir[1] * 25.0f, 2.0f - sunDir[2] * 25.0f};
            gl.cascadeViewProj[c] = WarmMul(WarmOrtho(half, 0.1f, 60.0f), WarmLookAt(sunEye, sunDir));
        }
        gl.models[0] = WarmModel(groundCentre.x, groundCentre.y, groundCentre.z, groundSize.x, groundSize.y, groundSize.z);
        gl.models[1] = WarmModel(boxCentre.x, boxCentre.y, boxCentre.z, boxSize.x, boxSize.y, boxSize.z);
        // The map size the engine gives this view.
        gl.shadowSize = CalculateShadowMapSize(Vector2f(kWarmFrameSize, kWarmFrameSize), kLightDirectional, Vector2f(0, 0), 0, 0, GetGraphicsCaps());
        return InitDirect(interleaved, indices);
    }

    // Returns 0 when a stage does not compile or the program does not link, and the callers
    // collect these zeros into one result. A compile error prints its log; a link error shows just
    // as the 0.
    GLuint Program(const char* vertex, const char* fragment)
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        GLuint program = g.glCreateProgram();
        for (int stage = 0; stage < 2; ++stage)
        {
            GLuint shader = g.glCreateShader(stage == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            const char* text = stage == 0 ? vertex : fragment;
            g.glShaderSource(shader, 1, &text, nullptr);
            g.glCompileShader(shader);
            GLint ok = 0;
            g.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok)
            {
                char log[1024] = {};
                g.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
                std::fprintf(stderr, "Direct shader: %s\n", log);
                return 0;
            }
            g.glAttachShader(program, shader);
            // The shader is attached, so this merely marks it. GL frees it once no program holds
            // it.
            g.glDeleteShader(shader);
        }
        g.glLinkProgram(program);
        GLint linked = 0;
        g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        return linked ? program : 0;
    }

    // Writes the new texture's name into the caller's variable and returns the framebuffer, which
    // stays bound, as does the texture. There is no colour attachment, which GL ES 3 allows for
    // drawing depth alone.
    GLuint DepthTarget(GLuint& texture, int width, int height)
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        // The filter must be set: the default one expects mipmaps and there is a single level.
        // Without a compare mode, GL ES 3 also requires nearest filtering for a depth texture.
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLuint fbo = 0;
        g.glGenFramebuffers(1, &fbo);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
        return fbo;
    }

    bool InitDirect(const std::vector<float>& interleaved, const std::vector<uint16_t>& indices)
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        g.glGenVertexArrays(1, &gl.vao);
        // The vertex array records the index buffer and the attribute pointers bound below it, so
        // a pass later restores the whole box by binding this one name.
        g.glBindVertexArray(gl.vao);
        g.glGenBuffers(1, &gl.vbo);
        g.glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
        g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(), GL_STATIC_DRAW);
        g.glGenBuffers(1, &gl.ibo);
        g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.ibo);
        g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
        g.glEnableVertexAttribArray(0);
        g.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        g.glEnableVertexAttribArray(1);
        g.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
        g.glGenVertexArrays(1, &gl.quadVao);
        g.glBindVertexArray(gl.quadVao);
        // Four clip-space corners in strip order, which cover the whole viewport with two
        // triangles.
        const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g.glGenBuffers(1, &gl.quadVbo);
        g.glBindBuffer(GL_ARRAY_BUFFER, gl.quadVbo);
        g.glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        g.glEnableVertexAttribArray(0);
        g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        // Unbound so that later index buffer bindings do not change the quad's vertex array.
        g.glBindVertexArray(0);

        gl.shadowFbo = DepthTarget(gl.shadowTex, gl.shadowSize, gl.shadowSize);
        g.glBindTexture(GL_TEXTURE_2D, gl.shadowTex);
        // Makes a lookup return the result of a depth comparison, which sampler2DShadow needs. It
        // also makes the linear filter set next valid on a depth texture, replacing the nearest
        // one from DepthTarget.
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Keeps nearest filtering and no compare mode, because the mask shader reads its raw depth
        // through an ordinary sampler.
        gl.depthFbo = DepthTarget(gl.depthTex, kWarmFrameSize, kWarmFrameSize);
        g.glGenTextures(1, &gl.maskTex);
        g.glBindTexture(GL_TEXTURE_2D, gl.maskTex);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWarmFrameSize, kWarmFrameSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glGenFramebuffers(1, &gl.maskFbo);
        g.glBindFramebuffer(GL_FRAMEBUFFER, gl.maskFbo);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl.maskTex, 0);
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // The fragment stage is empty since depth is written without it. The program serves both
        // the shadow map and, on the forward path, the camera's depth.
        gl.depthProgram = Program("#version 300 es\nuniform highp mat4 mvp;\nlayout(location = 0) in highp vec3 pos;\n"
                                  "void main() { gl_Position = mvp * vec4(pos, 1.0); }\n",
                                  "#version 300 es\nvoid main() {}\n");
        // A depth below 0.9 picks cascade 0, anything else cascade 1. The x coordinate is then
        // halved and moved by half a map for the second cascade, so 0.5 in cascade 1 samples at
        // 0.75. This has to match the two side-by-side viewports of DirectShadowMapPass.
        gl.maskProgram = Program("#version 300 es\nlayout(location = 0) in highp vec2 pos;\nout highp vec2 uv;\n"
                                 "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n",
                                 "#version 300 es\nuniform highp sampler2D depthTex;\nuniform highp sampler2DShadow shadowMap;\n"
                                 "uniform highp mat4 clipToShadow[2];\nin highp vec2 uv;\nout mediump vec4 color;\n"
                                 "void main() {\n  highp float d = texture(depthTex, uv).r;\n"
                                 "  highp vec4 clip = vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);\n"
                                 "  int cascade = d < 0.9 ? 0 : 1;\n  highp vec4 s = clipToShadow[cascade] * clip;\n"
                                 "  highp vec3 c = s.xyz / s.w * 0.5 + 0.5;\n  c.x = c.x * 0.5 + float(cascade) * 0.5;\n"
                                 "  color = vec4(texture(shadowMap, c));\n}\n");
        // The colour is albedo * (ambient + sun * ndl * mask). The sun's direction and both light
        // colours are literals, repeated in the deferred and light pre-pass shaders, so they do
        // not follow the scene, and a change has to be made in each source.
        gl.litProgram = Program("#version 300 es\nuniform highp mat4 mvp;\nuniform highp mat4 model;\n"
                                "layout(location = 0) in highp vec3 pos;\nlayout(location = 1) in highp vec3 normal;\nout highp vec3 n;\n"
                                "void main() { n = mat3(model) * normal; gl_Position = mvp * vec4(pos, 1.0); }\n",
                                "#version 300 es\nuniform mediump sampler2D mask;\nuniform mediump vec3 albedo;\nin highp vec3 n;\n"
                                "out mediump vec4 color;\nvoid main() {\n"
                                "  mediump float atten = texture(mask, gl_FragCoord.xy / 64.0).r;\n"
                                "  mediump float ndl = max(0.0, dot(normalize(n), vec3(-0.27, 0.78, 0.56)));\n"
                                "  color = vec4(albedo * (vec3(0.2, 0.22, 0.25) + vec3(0.8, 0.78, 0.7) * ndl * atten), 1.0);\n}\n");
        // The calls above changed bindings behind the device's back, so the state it remembers is
        // dropped before it draws again.
        device->InvalidateState();
        // The second setup runs just when the three programs exist, and its result decides the
        // whole.
        return gl.depthProgram != 0 && gl.maskProgram != 0 && gl.litProgram != 0 && InitDirectDeferredAndPrePass();
    }

    // The format is the internal one, while the upload format and type are fixed, so it has to be
    // one that goes with RGBA unsigned bytes, such as GL_RGBA8. The texture has no mipmaps, hence
    // the explicit filter.
    GLuint ColorTexture(GLenum format)
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, format, kWarmFrameSize, kWarmFrameSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    // A framebuffer of up to two colour textures and a depth attachment (texture or renderbuffer).
    GLuint Framebuffer(GLuint color0, GLuint color1, GLuint depthTexture, GLuint depthRenderbuffer)
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        GLuint fbo = 0;
        g.glGenFramebuffers(1, &fbo);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color0, 0);
        if (color1 != 0)
            g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, color1, 0);
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        // The draw buffer list is stored in the framebuffer, so setting it once here is enough.
        // With one colour texture the second entry is not read; with two, the list is what lets
        // the second output be written.
        g.glDrawBuffers(color1 != 0 ? 2 : 1, buffers);
        if (depthTexture != 0)
            g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        if (depthRenderbuffer != 0)
            g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
        // An incomplete framebuffer is reported as 0, like a failed program. The default
        // framebuffer is bound again in both cases.
        const bool complete = g.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return complete ? fbo : 0;
    }

    bool InitDirectDeferredAndPrePass()
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        gl.albedoTex = ColorTexture(GL_RGBA8);
        gl.normalTex = ColorTexture(GL_RGBA8);
        gl.lightTex = ColorTexture(GL_RGBA8);
        gl.targetTex = ColorTexture(GL_RGBA8);
        g.glGenRenderbuffers(1, &gl.targetDepth);
        g.glBindRenderbuffer(GL_RENDERBUFFER, gl.targetDepth);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWarmFrameSize, kWarmFrameSize);
        // This framebuffer and the next attach the same depth texture that the forward path fills
        // through depthFbo, so DirectMaskPass can read one texture whichever path ran. The normal
        // texture is shared in the same way.
        gl.gbufferFbo = Framebuffer(gl.albedoTex, gl.normalTex, gl.depthTex, 0);
        gl.normalsFbo = Framebuffer(gl.normalTex, 0, gl.depthTex, 0);
        // No depth attachment: the full-screen light pass needs no depth test.
        gl.lightFbo = Framebuffer(gl.lightTex, 0, 0, 0);
        // The final pass of the light pre-pass draws the boxes afresh and needs its own depth. A
        // renderbuffer will do, because no shader reads it.
        gl.targetFbo = Framebuffer(gl.targetTex, 0, 0, gl.targetDepth);

        const char* objectVertex = "#version 300 es\nuniform highp mat4 mvp;\nuniform highp mat4 model;\n"
                                   "layout(location = 0) in highp vec3 pos;\nlayout(location = 1) in highp vec3 normal;\nout highp vec3 n;\n"
                                   "void main() { n = mat3(model) * normal; gl_Position = mvp * vec4(pos, 1.0); }\n";
        const char* quadVertex = "#version 300 es\nlayout(location = 0) in highp vec2 pos;\nout highp vec2 uv;\n"
                                 "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n";
        // A normal has components from -1 to 1 but RGBA8 stores 0 to 1, so it is written as n *
        // 0.5 + 0.5: -1 becomes 0 and 0 becomes 0.5. The light shaders undo this with * 2.0 - 1.0
        // and normalise again, as 8 bits round the value.
        gl.gbufferProgram = Program(objectVertex, "#version 300 es\nuniform mediump vec3 albedo;\nin highp vec3 n;\n"
                                                  "layout(location = 0) out mediump vec4 outAlbedo;\nlayout(location = 1) out mediump vec4 outNormal;\n"
                                                  "void main() { outAlbedo = vec4(albedo, 1.0); outNormal = vec4(normalize(n) * 0.5 + 0.5, 1.0); }\n");
        gl.normalsProgram = Program(objectVertex, "#version 300 es\nin highp vec3 n;\nout mediump vec4 outNormal;\n"
                                                  "void main() { outNormal = vec4(normalize(n) * 0.5 + 0.5, 1.0); }\n");
        // Computes the forward shader's formula for the whole screen, with albedo, normal and mask
        // read from textures. No depth is read, so background pixels are shaded too and come out
        // black from the cleared albedo.
        gl.deferredLightProgram = Program(quadVertex, "#version 300 es\nuniform mediump sampler2D albedoTex;\nuniform mediump sampler2D normalTex;\n"
                                                      "uniform mediump sampler2D mask;\nin highp vec2 uv;\nout mediump vec4 color;\nvoid main() {\n"
                                                      "  mediump vec3 n = texture(normalTex, uv).xyz * 2.0 - 1.0;\n"
                                                      "  mediump float ndl = max(0.0, dot(normalize(n), vec3(-0.27, 0.78, 0.56)));\n"
                                                      "  mediump float atten = texture(mask, uv).r;\n"
                                                      "  color = vec4(texture(albedoTex, uv).rgb * (vec3(0.2, 0.22, 0.25) + vec3(0.8, 0.78, 0.7) * ndl * atten), 1.0);\n}\n");
        // Stores the sun's part alone, without albedo or ambient; the final program brings those
        // in.
        gl.prepassLightProgram = Program(quadVertex, "#version 300 es\nuniform mediump sampler2D normalTex;\nuniform mediump sampler2D mask;\n"
                                                     "in highp vec2 uv;\nout mediump vec4 color;\nvoid main() {\n"
                                                     "  mediump vec3 n = texture(normalTex, uv).xyz * 2.0 - 1.0;\n"
                                                     "  mediump float ndl = max(0.0, dot(normalize(n), vec3(-0.27, 0.78, 0.56)));\n"
                                                     "  color = vec4(vec3(0.8, 0.78, 0.7) * ndl * texture(mask, uv).r, 1.0);\n}\n");
        // Adds the ambient to the stored light and multiplies by the albedo, which completes the
        // forward formula in a second geometry pass.
        gl.prepassFinalProgram = Program(objectVertex, "#version 300 es\nuniform mediump sampler2D lightBuffer;\nuniform mediump vec3 albedo;\n"
                                                       "in highp vec3 n;\nout mediump vec4 color;\nvoid main() {\n"
                                                       "  mediump vec3 light = texture(lightBuffer, gl_FragCoord.xy / 64.0).rgb;\n"
                                                       "  color = vec4(albedo * (vec3(0.2, 0.22, 0.25) + light), 1.0);\n}\n");
        device->InvalidateState();
        // A single missing framebuffer or program fails the setup, so the passes can use the names
        // without checks.
        return gl.gbufferFbo != 0 && gl.normalsFbo != 0 && gl.lightFbo != 0 && gl.targetFbo != 0 && gl.gbufferProgram != 0 && gl.normalsProgram != 0
            && gl.deferredLightProgram != 0 && gl.prepassLightProgram != 0 && gl.prepassFinalProgram != 0;
    }
};

// Built on first use and kept until the process ends, so the runs for the three paths share one
// scene and device.
WarmShadowScene* g_WarmShadowScene = nullptr;

WarmShadowScene* TheWarmShadowScene()
{
    if (g_WarmShadowScene == nullptr)
    {
        g_WarmShadowScene = new WarmShadowScene();
        // A failed start keeps the scene object but empties its device. Later calls then return
        // null at once and do not try the setup again.
        if (!g_WarmShadowScene->Init())
            g_WarmShadowScene->device.reset();
    }
    return g_WarmShadowScene->device ? g_WarmShadowScene : nullptr;
}

// One frame as the player runs it, ended by glFinish; its heap allocations are counted.
double WarmEngineFrame(WarmShadowScene& s)
{
    GfxDeviceGLES& device = *s.device;
    // Read before the clock starts, and read again after the time is taken, so the counting is not
    // part of the frame's time.
    const uint64_t before = MemoryManager::GetHeapAllocationCount();
    const auto t0 = std::chrono::steady_clock::now();
    // The flag is true for the light pre-pass, the path whose camera draws into the scene's target
    // texture.
    RunShadowScenePlayerFrame(device, s.path == Camera::kRenderPathPrePass);
    // GL may queue the commands and return early. Waiting here puts the drawing itself into the
    // time and keeps it from spilling into the anchor's frame that follows.
    device.GetApi().gl.glFinish();
    const double seconds = SecondsSince(t0);
    s.heapAllocations += MemoryManager::GetHeapAllocationCount() - before;
    ++s.engineFrames;
    return seconds;
}

// Indexed like the models: the ground first, then the occluder.
const float kWarmAlbedo[2][3] = {{0.75f, 0.8f, 0.7f}, {0.8f, 0.3f, 0.25f}};

// The occluder into both cascades of the map.
void DirectShadowMapPass(const GLESEntryPoints& g, const WarmDirectGL& d)
{
    // States what it needs in full, because an engine frame ran before it and may have left other
    // values. The depth mask must be on before the clear, since glClear skips depth while writing
    // is off.
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthMask(GL_TRUE);
    g.glDisable(GL_BLEND);
    g.glBindVertexArray(d.vao);
    g.glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
    g.glViewport(0, 0, d.shadowSize, d.shadowSize);
    // A clear is not limited by the viewport, so one call empties both cascades' halves.
    g.glClear(GL_DEPTH_BUFFER_BIT);
    g.glUseProgram(d.depthProgram);
    const GLint depthMvp = g.glGetUniformLocation(d.depthProgram, "mvp");
    for (int c = 0; c < 2; ++c)
    {
        // Each cascade gets half the width and the full height: with a map of 1024 they start at x
        // = 0 and x = 512. The mask shader counts on this split.
        g.glViewport(c * d.shadowSize / 2, 0, d.shadowSize / 2, d.shadowSize);
        const WarmMat mvp = WarmMul(d.cascadeViewProj[c], d.models[1]);
        g.glUniformMatrix4fv(depthMvp, 1, GL_FALSE, mvp.m);
        // Thirty-six indices are the box's 12 triangles. The null pointer is an offset into the
        // index buffer that the bound vertex array holds.
        g.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    // The deferred and light pre-pass functions set no viewport before their geometry pass and
    // depend on this line.
    g.glViewport(0, 0, kWarmFrameSize, kWarmFrameSize);
}

// The screen-space mask from the camera's depth texture and the map.
void DirectMaskPass(const GLESEntryPoints& g, const WarmDirectGL& d)
{
    g.glBindFramebuffer(GL_FRAMEBUFFER, d.maskFbo);
    g.glViewport(0, 0, kWarmFrameSize, kWarmFrameSize);
    // The test stays off after this pass. Functions that draw boxes next have to turn it on again;
    // the full-screen light passes profit from it being off.
    g.glDisable(GL_DEPTH_TEST);
    g.glUseProgram(d.maskProgram);
    g.glActiveTexture(GL_TEXTURE0);
    // The depth texture can be sampled here because the mask's framebuffer is bound and not one
    // that has it attached.
    g.glBindTexture(GL_TEXTURE_2D, d.depthTex);
    g.glActiveTexture(GL_TEXTURE1);
    g.glBindTexture(GL_TEXTURE_2D, d.shadowTex);
    g.glUniform1i(g.glGetUniformLocation(d.maskProgram, "depthTex"), 0);
    g.glUniform1i(g.glGetUniformLocation(d.maskProgram, "shadowMap"), 1);
    // Uploads two matrices from consecutive memory, which works because WarmMat is nothing but 16
    // floats.
    g.glUniformMatrix4fv(g.glGetUniformLocation(d.maskProgram, "clipToShadow"), 2, GL_FALSE, d.cascadeViewProj[0].m);
    g.glBindVertexArray(d.quadVao);
    g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Both boxes with program (uniforms "mvp", "model" and, when it has one, "albedo").
void DirectDrawBoxes(const GLESEntryPoints& g, const WarmDirectGL& d, GLuint program)
{
    g.glUseProgram(program);
    g.glBindVertexArray(d.vao);
    // GL returns -1 for a uniform the program does not have. The normals program has no albedo,
    // which is why that location is tested before use.
    const GLint mvpAt = g.glGetUniformLocation(program, "mvp"), modelAt = g.glGetUniformLocation(program, "model"),
                albedoAt = g.glGetUniformLocation(program, "albedo");
    for (int k = 0; k < 2; ++k)
    {
        // Worked out and sent for each box in each frame, so the anchor carries some per-object
        // cost on the CPU as well.
        const WarmMat mvp = WarmMul(d.cameraViewProj, d.models[k]);
        g.glUniformMatrix4fv(mvpAt, 1, GL_FALSE, mvp.m);
        g.glUniformMatrix4fv(modelAt, 1, GL_FALSE, d.models[k].m);
        if (albedoAt >= 0)
            g.glUniform3fv(albedoAt, 1, kWarmAlbedo[k]);
        g.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
}

// The order follows the data: the mask needs the shadow map and the camera depth, and the lit pass
// needs the mask. The boxes are drawn twice for the camera, once for depth and once for colour.
void DirectForwardPasses(const GLESEntryPoints& g, const WarmDirectGL& d)
{
    DirectShadowMapPass(g, d);
    // Both boxes into the camera's depth texture.
    g.glBindFramebuffer(GL_FRAMEBUFFER, d.depthFbo);
    g.glViewport(0, 0, kWarmFrameSize, kWarmFrameSize);
    g.glClear(GL_DEPTH_BUFFER_BIT);
    g.glUseProgram(d.depthProgram);
    const GLint depthMvp = g.glGetUniformLocation(d.depthProgram, "mvp");
    // No vertex array is bound here: the box's is still bound from DirectShadowMapPass, which also
    // left the depth test and depth writing on.
    for (int k = 0; k < 2; ++k)
    {
        const WarmMat mvp = WarmMul(d.cameraViewProj, d.models[k]);
        g.glUniformMatrix4fv(depthMvp, 1, GL_FALSE, mvp.m);
        g.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    DirectMaskPass(g, d);
    // Both boxes lit with the mask.
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // DirectMaskPass turned the test off. Without it the box drawn second would cover the first
    // regardless of distance.
    g.glEnable(GL_DEPTH_TEST);
    g.glClearColor(0, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glUseProgram(d.litProgram);
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTexture(GL_TEXTURE_2D, d.maskTex);
    // Set before DirectDrawBoxes, which selects the same program again. Uniform values belong to
    // the program, so they survive that.
    g.glUniform1i(g.glGetUniformLocation(d.litProgram, "mask"), 0);
    DirectDrawBoxes(g, d, d.litProgram);
}

// One geometry pass fills albedo, normal and depth, so unlike the forward path no separate depth
// pass is needed before the mask.
void DirectDeferredPasses(const GLESEntryPoints& g, const WarmDirectGL& d)
{
    DirectShadowMapPass(g, d);
    // Both boxes into the G-buffer: albedo, normal and the depth texture.
    g.glBindFramebuffer(GL_FRAMEBUFFER, d.gbufferFbo);
    g.glEnable(GL_DEPTH_TEST);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DirectDrawBoxes(g, d, d.gbufferProgram);
    DirectMaskPass(g, d);
    // The sun over the whole screen from the G-buffer and the mask.
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glClearColor(0, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glUseProgram(d.deferredLightProgram);
    const GLuint textures[3] = {d.albedoTex, d.normalTex, d.maskTex};
    const char* names[3] = {"albedoTex", "normalTex", "mask"};
    for (int i = 0; i < 3; ++i)
    {
        // The texture unit and the sampler's value are both i, which ties each name to its
        // texture.
        g.glActiveTexture(GL_TEXTURE0 + i);
        g.glBindTexture(GL_TEXTURE_2D, textures[i]);
        g.glUniform1i(g.glGetUniformLocation(d.deferredLightProgram, names[i]), i);
    }
    g.glBindVertexArray(d.quadVao);
    g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Draws the boxes twice for the camera: normals and depth first, then colour once the light buffer
// is ready. The mask has to come between them, as it reads the depth and the light pass reads the
// mask.
void DirectPrePassPasses(const GLESEntryPoints& g, const WarmDirectGL& d)
{
    DirectShadowMapPass(g, d);
    // Both boxes' normals and depth.
    g.glBindFramebuffer(GL_FRAMEBUFFER, d.normalsFbo);
    g.glEnable(GL_DEPTH_TEST);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DirectDrawBoxes(g, d, d.normalsProgram);
    DirectMaskPass(g, d);
    // The sun's light gathered into the light buffer.
    g.glBindFramebuffer(GL_FRAMEBUFFER, d.lightFbo);
    // Uses the clear colour of zero set above, so the buffer starts without light.
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glUseProgram(d.prepassLightProgram);
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTexture(GL_TEXTURE_2D, d.normalTex);
    g.glUniform1i(g.glGetUniformLocation(d.prepassLightProgram, "normalTex"), 0);
    g.glActiveTexture(GL_TEXTURE1);
    g.glBindTexture(GL_TEXTURE_2D, d.maskTex);
    g.glUniform1i(g.glGetUniformLocation(d.prepassLightProgram, "mask"), 1);
    g.glBindVertexArray(d.quadVao);
    g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Both boxes again into the frame's target, reading the light buffer.
    g.glBindFramebuffer(GL_FRAMEBUFFER, d.targetFbo);
    // Needed again after the mask pass switched it off. This target has its own depth, which
    // starts empty.
    g.glEnable(GL_DEPTH_TEST);
    g.glClearColor(0, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glUseProgram(d.prepassFinalProgram);
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTexture(GL_TEXTURE_2D, d.lightTex);
    g.glUniform1i(g.glGetUniformLocation(d.prepassFinalProgram, "lightBuffer"), 0);
    DirectDrawBoxes(g, d, d.prepassFinalProgram);
    // Ends on the default framebuffer, as the other two anchors do.
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The anchor of the scene's path, ended by glFinish.
double WarmDirectFrame(WarmShadowScene& s)
{
    const GLESEntryPoints& g = s.device->GetApi().gl;
    const WarmDirectGL& d = s.gl;
    const auto t0 = std::chrono::steady_clock::now();
    if (s.path == Camera::kRenderPathDeferred)
        DirectDeferredPasses(g, d);
    else if (s.path == Camera::kRenderPathPrePass)
        DirectPrePassPasses(g, d);
    else
        DirectForwardPasses(g, d);
    // Done before control returns to the engine, whose index buffer bindings could otherwise be
    // recorded into the box's or the quad's vertex array.
    g.glBindVertexArray(0);
    g.glFinish();
    const double seconds = SecondsSince(t0);
    // The direct calls left other programs, textures and framebuffers bound than the device
    // remembers. Dropping its state makes the next engine frame set them anew. It comes after the
    // time is taken, so the anchor does not pay for it.
    s.device->InvalidateState();
    return seconds;
}

// Runs one path per argument on the shared scene: it makes the scene's device current, points the
// camera at the path, warms up, resets the totals and then alternates engine and direct frames.
void BM_WarmShadowedFrame(benchmark::State& state)
{
    WarmShadowScene* scene = TheWarmShadowScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL ES device or scene");
        return;
    }
    WarmShadowScene& s = *scene;
    // Other benchmarks of the program install devices of their own.
    SetGfxDevice(s.device.get());
    SetRealGfxDevice(s.device.get());
    s.device->AcquireThreadOwnership();
    s.path = int(state.range(0));
    // Set on each run, since the camera is shared: passing null clears the target that an earlier
    // light pre-pass run left behind.
    s.eye->SetTargetTexture(s.path == Camera::kRenderPathPrePass ? s.target : nullptr);
    s.eye->SetRenderingPath(s.path);
    // Reads the path back, because a camera that falls back to another one would be timed against
    // the wrong anchor.
    if (s.eye->GetRenderingPath() != s.path)
    {
        state.SkipWithError("the device does not run the path");
        return;
    }
    // Warm: pools, free lists and caches reach the size the frame needs.
    for (int k = 0; k < 10; ++k)
        WarmEngineFrame(s);
    // The ten warm-up frames were counted too, and their first-time allocations would spoil the
    // average of the warm ones.
    s.heapAllocations = 0;
    s.engineFrames = 0;
    RunBestOfAlternation(state, s, WarmEngineFrame, WarmDirectFrame, 5, "engine/direct");
    // Divides by the frames counted in WarmEngineFrame and not by the benchmark's iterations, so
    // the average holds however many engine frames an iteration runs.
    state.counters["heap_allocs_per_frame"] = s.engineFrames != 0 ? double(s.heapAllocations) / double(s.engineFrames) : 0.0;
    state.counters["shadow_map_size"] = double(s.gl.shadowSize);
}
BENCHMARK(BM_WarmShadowedFrame)->Arg(Camera::kRenderPathForward)->Arg(Camera::kRenderPathDeferred)->Arg(Camera::kRenderPathPrePass)->Unit(benchmark::kMicrosecond);
} // namespace
