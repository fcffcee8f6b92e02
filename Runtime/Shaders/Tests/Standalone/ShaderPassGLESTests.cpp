// Shaders built from our source text, parsed into their runtime form and applied to the OpenGL ES
// device on llvmpipe: the pixels read back are compared with the colours the test itself expects
// from the shader text and the property values. Runs in its own process: it installs the main
// device and the process-wide keyword, tag and property-name registries.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include "Runtime/Camera/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

using namespace glestest;

namespace
{
    // One pass with two variants of the same text: the plain one draws _Color, and the one with
    // RED defined draws a fixed red. The vertex stage passes the position straight through, so
    // quad corners are clip-space coordinates.
    const char* kSolidColorSource = R"(Shader "Test/SolidColor"
Property _Color Color 1 1 1 1
SubShader
Pass
Name FORWARD
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
State Blend 1 0
Variant
Variant RED
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main()
{
#ifdef RED
    fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#else
    fragColor = _Color;
#endif
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // A grab of the screen, then a pass drawing the grabbed texture over the whole target.
    const char* kGrabSource = R"(Shader "Test/Grab"
SubShader
GrabPass
EndPass
Pass
Name SHOW
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec2 uv;
void main() { gl_Position = in_POSITION0; uv = in_POSITION0.xy * 0.5 + 0.5; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _GrabTexture;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = texture(_GrabTexture, uv); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // A named grab: copied once per camera render, then shown.
    const char* kNamedGrabSource = R"(Shader "Test/NamedGrab"
SubShader
GrabPass _Named
EndPass
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec2 uv;
void main() { gl_Position = in_POSITION0; uv = in_POSITION0.xy * 0.5 + 0.5; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _Named;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = texture(_Named, uv); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // GLSL that no driver compiles.
    const char* kBrokenSource = R"(Shader "Test/Broken"
SubShader
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0 + undefinedThing; }
#endif
#ifdef FRAGMENT
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // The player data as the content builder writes it, with the built-in resources mapped;
    // built once per process.
    const std::string* BuildPlayerDataOnce()
    {
        // The folder pointer doubles as the mark that a build was tried. A later call gives the
        // stored outcome, so a failed build returns null again and is not repeated.
        static TemporaryFolder* folder = nullptr;
        static bool built = false;
        if (folder != nullptr)
            return built ? &folder->Path() : nullptr;
        folder = TemporaryFolder::NewForProcess();
        // The redirect and the loading below need a persistent manager; one that is already there
        // is kept.
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        // Writing a file does not create its directory, so this comes first. The two streams are
        // temporaries that close at the end of their statements, so the text is on disk before the
        // builder reads it.
        std::filesystem::create_directories(*folder / "src");
        std::ofstream(*folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/A.zolva\n";
        std::ofstream(*folder / "src/level0.txt") << "A - 0 0 0\n";
        std::string error;
        built = ContentBuilder::BuildPlayerData(*folder / "src", *folder / "Data", &error);
        // An EXPECT, because an ASSERT returns without a value and cannot be used in a function
        // that returns a pointer.
        EXPECT_TRUE(built) << error;
        // The redirect has to stand before the built-in resources are registered, so that the
        // library's path already leads to the file just built.
        GetPersistentManager().SetPathRedirect("library/zolva default resources", (*folder / "Data/zolva default resources").c_str());
        GetBuiltinResourceManager().RegisterBuiltinResources();
        return built ? &folder->Path() : nullptr;
    }

    // Adds to the pixel fixture a pass-applying helper and a teardown that lets go of built-in
    // shaders and grab textures, which outlive a single test unless they are released.
    class ShaderPassGLESTest : public PixelTestGLES
    {
    protected:
        void TearDown() override
        {
            DestroyMadeObjects();
            // Built-in shaders hold programs of this test's device: they go with it.
            if (Shader::GetDefaultIfLoaded() != nullptr)
                Shader::UnloadDefaultShaders();
            for (const char* resource : {"Internal-ErrorShader.shader", "Internal-Clear.shader"})
                GetBuiltinResourceManager().UnloadResource(TypeOf<Shader>(), resource);
            ReleaseGrabTextures();
            // The base teardown comes last, after the programs and textures belonging to this
            // test's device have been released.
            PixelTestGLES::TearDown();
        }

        // Draws the quad between the two halves of x given in clip space.
        void DrawQuad(float left = -1.0f, float right = 1.0f)
        {
            // With the defaults the quad spans -1 to 1 and covers the whole target; -1 to 0 covers
            // the left half.
            quad->SetCorners(left, -1, right, 1);
            quad->Draw();
        }

        // Applies one pass of the active subshader and returns what ApplyToDevice returns; the
        // selected programs go to out when it is given. A shader without a runtime form gives -2,
        // which is distinct from the -1 of a pass that draws nothing. No GrabPasses is handed on,
        // so tests of named grabs call ApplyToDevice themselves.
        int Apply(Shader* shader, int passIndex, const ShaderPropertySheet* local, ShaderRenderState& state, Glimra::SubProgram** out = nullptr)
        {
            Glimra::RuntimeShader* runtime = shader->GetRuntimeShader();
            EXPECT_NE(nullptr, runtime);
            if (runtime == nullptr)
                return -2;
            Glimra::SubShader& subShader = runtime->GetActiveSubShader();
            return subShader.m_Passes[(size_t)passIndex]->ApplyToDevice(0, local, &state, shader, passIndex, nullptr, out, nullptr);
        }
    };
}

TEST_F(ShaderPassGLESTest, ColorFromTheSheetAndAKeywordPickingTheOtherVariant)
{
    Shader* shader = LoadShader(kSolidColorSource);
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_EQ(1, shader->GetRuntimeShader()->GetSubShaderCount());

    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(PropertyNameToID("_Color"), color, 0);
    ShaderRenderState state(kMemTempAlloc);

    // The target is cleared before each draw in this test, so that a draw that did nothing leaves
    // black and not the colour of the draw before.
    Clear(0, 0, 0);
    Glimra::SubProgram* selected[6] = {};
    EXPECT_NE(-1, Apply(shader, 0, &sheet, state, selected));
    ASSERT_NE(nullptr, selected[Glimra::kStageVertex]);
    // With no keyword enabled the plain variant must be chosen, the one whose keyword set is
    // empty.
    EXPECT_EQ(0, selected[Glimra::kStageVertex]->GetKeywords().Count());
    DrawQuad();
    const std::array<uint8_t, 4> expected = {Unorm8(color[0]), Unorm8(color[1]), Unorm8(color[2]), Unorm8(color[3])};
    ExpectPixelNear(expected, PixelAt(kSize / 2, kSize / 2), "_Color");
    // A pixel near a corner shows that the quad covers the target and not just its middle.
    ExpectPixelNear(expected, PixelAt(1, kSize - 2), "_Color corner");

    // The RED keyword selects the variant compiled with it, which ignores _Color.
    state.keywords.Enable(GetShaderKeywordIndex("RED"));
    Clear(0, 0, 0);
    EXPECT_NE(-1, Apply(shader, 0, &sheet, state, selected));
    ASSERT_NE(nullptr, selected[Glimra::kStageVertex]);
    // Checks the selected program itself, so a wrong choice of variant is told apart from a wrong
    // colour.
    EXPECT_TRUE(selected[Glimra::kStageVertex]->GetKeywords().IsEnabled(GetShaderKeywordIndex("RED")));
    DrawQuad();
    ExpectPixelNear({255, 0, 0, 255}, PixelAt(kSize / 2, kSize / 2), "RED variant");

    // Back without the keyword: the cached plain variant draws the sheet's colour again.
    state.keywords.Disable(GetShaderKeywordIndex("RED"));
    Clear(0, 0, 0);
    // The same sheet is used throughout, so the colour must return once the keyword is gone:
    // choosing RED must leave nothing behind in the shader or the state.
    Apply(shader, 0, &sheet, state);
    DrawQuad();
    ExpectPixelNear(expected, PixelAt(kSize / 2, kSize / 2), "_Color again");
    EXPECT_TRUE(device->CheckErrors("solid colour"));
}

TEST_F(ShaderPassGLESTest, GrabPassCopiesTheScreenForTheNextPass)
{
    Shader* solid = LoadShader(kSolidColorSource);
    Shader* grab = LoadShader(kGrabSource);
    ASSERT_TRUE(grab->IsSupported());
    Glimra::SubShader& subShader = grab->GetRuntimeShader()->GetActiveSubShader();
    ASSERT_EQ(2u, subShader.m_Passes.size());
    EXPECT_EQ((int)Glimra::Pass::kKindGrab, subShader.m_Passes[0]->m_Kind);

    // The screen: blue, with the left half drawn green.
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(PropertyNameToID("_Color"), green, 0);
    ShaderRenderState state(kMemTempAlloc);
    // Blue everywhere and then green on the left half gives the grab two colours, so a copy that
    // is shifted or mirrored sideways would show.
    Clear(0, 0, 1);
    Apply(solid, 0, &sheet, state);
    DrawQuad(-1.0f, 0.0f);

    Glimra::SubProgram* selected[6];
    // Filled with a pointer value that is not null, so that the nulls found afterwards must have
    // been written by the grab pass. The pointers are compared and never followed.
    std::fill(selected, selected + 6, reinterpret_cast<Glimra::SubProgram*>(1));
    EXPECT_EQ(-1, Apply(grab, 0, nullptr, state, selected)) << "a grab pass draws nothing";
    for (Glimra::SubProgram* s : selected)
        EXPECT_EQ(nullptr, s);
    EXPECT_GE(state.sheet.GetTextureValueOffset(PropertyNameToID("_GrabTexture")), 0) << "the grab is bound under its name";
    // Reads the texel size from the state's sheet. The -99 values stay when the property is
    // missing, so absence shows as a mismatch and not as a plausible zero.
    auto texelSize = [&state]() {
        std::vector<float> value(4, -99.0f);
        const int index = state.sheet.FindVectorIndex(PropertyNameToID("_GrabTexture_TexelSize"));
        if (index >= 0)
            state.sheet.GetVector(index, value.data());
        return value;
    };
    const float texel = 1.0f / (float)kSize;
    // The four values are 1 / width, 1 / height, width and height of the grab, which here is
    // square.
    EXPECT_EQ(texelSize(), std::vector<float>({texel, texel, (float)kSize, (float)kSize})) << "bottom-up: no flip";
    // A device addressing render textures top-down samples the grab with a negative vertical step.
    GetGraphicsCaps().flipsRenderTexturesVertically = true;
    Apply(grab, 0, nullptr, state);
    GetGraphicsCaps().flipsRenderTexturesVertically = false;
    EXPECT_EQ(texelSize(), std::vector<float>({texel, -texel, (float)kSize, (float)kSize}));
    Apply(grab, 0, nullptr, state);
    EXPECT_EQ(texelSize(), std::vector<float>({texel, texel, (float)kSize, (float)kSize})) << "a new default grab takes the device's direction again";

    // Wipe the screen, then show the grabbed copy over all of it.
    Clear(1, 1, 1);
    // The grab was bound in the state's sheet, so the same state must be passed on to the second
    // pass for it to find the texture.
    EXPECT_NE(-1, Apply(grab, 1, nullptr, state));
    DrawQuad();
    // The columns at one and three quarters of the width lie well inside the two halves, away from
    // the edge between the colours.
    ExpectPixelNear({0, 255, 0, 255}, PixelAt(kSize / 4, kSize / 2), "left half from the grab");
    ExpectPixelNear({0, 0, 255, 255}, PixelAt(3 * kSize / 4, kSize / 2), "right half from the grab");
    EXPECT_TRUE(device->CheckErrors("grab"));
}

TEST_F(ShaderPassGLESTest, BuiltinShadersAreFoundByNameAndRunOnTheDevice)
{
    const std::string* folder = BuildPlayerDataOnce();
    ASSERT_NE(nullptr, folder);
    // Begins after the player data is built, so the error count at the end covers the loading and
    // parsing of shaders and not the build.
    LogCapture log;
    const std::string managers = *folder + "/Data/globalgamemanagers";
    // A manager's id in the file is its index in ManagerContext plus 1.
    Object* loaded = PPtrDereference(GetPersistentManager().GetInstanceIDFromPathAndPathID(managers.c_str(), ManagerContext::kScriptMapper + 1));
    ASSERT_NE(nullptr, loaded);
    // The object comes from a file, so its type is checked before the cast, which checks nothing
    // itself.
    ASSERT_TRUE(loaded->IsDerivedFrom(TypeOf<ScriptMapper>()));
    ScriptMapper& mapper = *static_cast<ScriptMapper*>(loaded);
    for (const char* name : {"Hidden/InternalErrorShader", "Hidden/InternalClear", "Hidden/BlitCopy", "Hidden/Internal-GUITexture",
                             "Hidden/Internal-StencilWrite", "Standard", "Hidden/Internal-DeferredShading"})
    {
        Shader* shader = mapper.FindShader(name);
        ASSERT_NE(nullptr, shader) << name;
        EXPECT_STREQ(name, shader->GetName());
        EXPECT_TRUE(shader->IsSupported()) << name;
        ASSERT_NE(nullptr, shader->GetRuntimeShader()) << name;
        EXPECT_EQ(1, shader->GetRuntimeShader()->GetSubShaderCount()) << name;
    }
    ASSERT_NE(nullptr, Shader::GetClearShader());
    EXPECT_STREQ("Hidden/InternalClear", Shader::GetClearShader()->GetName());
    EXPECT_TRUE(Shader::GetClearShader()->IsSupported());
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    // Unloaded, not forgotten: a later test may read them again from the files.
    for (const char* name : {"Hidden/BlitCopy", "Hidden/Internal-GUITexture", "Hidden/Internal-StencilWrite", "Standard", "Hidden/Internal-DeferredShading"})
        DeleteObjectLocked(mapper.FindShader(name));
    // The mapper goes last, since the loop above still asks it for the shaders.
    DeleteObjectLocked(loaded);
}

TEST_F(ShaderPassGLESTest, TheBuiltPlayersFeatureSlotsNameTheirBuiltinShaders)
{
    const std::string* folder = BuildPlayerDataOnce();
    ASSERT_NE(nullptr, folder);
    const std::string managers = *folder + "/Data/globalgamemanagers";
    Object* loaded = PPtrDereference(GetPersistentManager().GetInstanceIDFromPathAndPathID(managers.c_str(), ManagerContext::kGraphicsSettings + 1));
    ASSERT_NE(nullptr, loaded);
    ASSERT_TRUE(loaded->IsDerivedFrom(TypeOf<GraphicsSettings>()));
    GraphicsSettings& graphics = *static_cast<GraphicsSettings*>(loaded);
    // The expected shader for each feature slot. A slot with null must still be in built-in mode;
    // it just has no shader to refer to.
    const struct
    {
        int slot;
        const char* shader; // null: no built-in shader serves the feature
    } kSlots[] = {
        {GraphicsSettings::kDeferredShading, "Hidden/Internal-DeferredShading"},
        {GraphicsSettings::kDeferredReflections, nullptr},
        {GraphicsSettings::kLegacyDeferredLighting, "Hidden/Internal-PrePassLighting"},
        {GraphicsSettings::kScreenSpaceShadows, "Hidden/Internal-ScreenSpaceShadows"},
        {GraphicsSettings::kDepthNormals, nullptr},
        {GraphicsSettings::kMotionVectors, "Hidden/Internal-MotionVectors"},
        {GraphicsSettings::kLightHalo, "Hidden/Internal-Halo"},
        {GraphicsSettings::kLensFlare, "Hidden/Internal-Flare"},
    };
    std::vector<Shader*> shaders;
    for (const auto& entry : kSlots)
    {
        const BuiltinShaderSettings& setting = graphics.GetBuiltinShaderSettings(entry.slot);
        EXPECT_EQ(int(BuiltinShaderSettings::kModeBuiltin), setting.m_Mode) << entry.slot;
        // Resolves the stored reference, so the shader itself has to be found and usable, not
        // merely named in the settings.
        Shader* shader = setting.m_Shader.Get();
        if (entry.shader == nullptr)
        {
            EXPECT_EQ(nullptr, shader) << entry.slot;
            continue;
        }
        ASSERT_NE(nullptr, shader) << entry.shader;
        EXPECT_STREQ(entry.shader, shader->GetName());
        EXPECT_TRUE(shader->IsSupported()) << entry.shader;
        shaders.push_back(shader);
    }
    // The shaders are collected during the loop and deleted after the checks, before the settings
    // object that refers to them.
    for (Shader* shader : shaders)
        DeleteObjectLocked(shader);
    DeleteObjectLocked(loaded);
}

TEST_F(ShaderPassGLESTest, NamedGrabCopiesOncePerCameraRender)
{
    Shader* solid = LoadShader(kSolidColorSource);
    Shader* grab = LoadShader(kNamedGrabSource);
    ASSERT_TRUE(grab->IsSupported());
    Glimra::SubShader& subShader = grab->GetRuntimeShader()->GetActiveSubShader();
    ASSERT_EQ(2u, subShader.m_Passes.size());
    Glimra::Pass& grabPass = *subShader.m_Passes[0];
    const int name = PropertyNameToID("_Named");
    EXPECT_EQ(name, grabPass.GetGrabTextureName());

    // Holds the records of named grabs for one camera render. The same object goes to both grab
    // calls below, and that is what makes the second one count as a repeat.
    GrabPasses grabs(kMemTempAlloc);
    // The camera's rectangle is clipped to the texture: negative x shrinks the width.
    const RectInt cameraRect{-4, 0, kSize + 10, kSize};
    ASSERT_TRUE(grabs.Prepare(grabPass, cameraRect));
    ASSERT_NE(nullptr, grabs.Find(name));
    EXPECT_EQ(0, grabs.Find(name)->rect.x);
    // The width left after cutting at 0 is kSize + 10 - 4 = kSize + 6, which is still more than
    // the texture has, so it is cut to kSize.
    EXPECT_EQ(std::min(cameraRect.width + cameraRect.x, kSize), grabs.Find(name)->rect.width);
    EXPECT_EQ(kSize, grabs.Find(name)->rect.height);
    EXPECT_TRUE(grabs.Prepare(grabPass, cameraRect)) << "a second preparation finds the record";

    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(PropertyNameToID("_Color"), green, 0);
    ShaderRenderState state(kMemTempAlloc);
    Clear(0, 0, 1);
    Apply(solid, 0, &sheet, state);
    DrawQuad(-1.0f, 0.0f);
    // Called directly because Apply hands on no GrabPasses. Like the unnamed grab, it returns -1,
    // as there is nothing to draw.
    EXPECT_EQ(-1, grabPass.ApplyToDevice(0, nullptr, &state, grab, 0, &grabs, nullptr, nullptr));
    // The screen changes; the named grab is not taken again in this camera render.
    Clear(1, 0, 0);
    grabPass.ApplyToDevice(0, nullptr, &state, grab, 0, &grabs, nullptr, nullptr);

    Clear(1, 1, 1);
    EXPECT_NE(-1, Apply(grab, 1, nullptr, state));
    DrawQuad();
    ExpectPixelNear({0, 255, 0, 255}, PixelAt(kSize / 4, kSize / 2), "left half of the first copy");
    ExpectPixelNear({0, 0, 255, 255}, PixelAt(3 * kSize / 4, kSize / 2), "right half of the first copy");
    EXPECT_TRUE(device->CheckErrors("named grab"));
}

TEST_F(ShaderPassGLESTest, GlslThatFailsToCompileLogsTheDriverTextAndDrawsWithTheErrorShader)
{
    // The error shader comes from the built-in resources, so the player data has to be built and
    // mapped before it is asked for.
    ASSERT_TRUE(BuildPlayerDataOnce());
    Shader* errorShader = Shader::GetDefault();
    ASSERT_NE(nullptr, errorShader);
    ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());
    EXPECT_STREQ("Hidden/InternalErrorShader", errorShader->GetName());

    // Starts after the error shader is loaded, so the text captured is that of the broken shader
    // alone.
    LogCapture log;
    Shader* shader = LoadShader(kBrokenSource);
    EXPECT_NE(std::string::npos, log.ConsoleText().find("undefinedThing")) << "the driver's text: " << log.ConsoleText();
    ASSERT_TRUE(shader->IsSupported()) << "the failure shows when the variant is first used";

    // The error shader transforms by the device's matrices: the view-projection product is
    // made when the view is set, after the projection.
    device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    ShaderRenderState state(kMemTempAlloc);
    Clear(0, 0, 0);
    Glimra::SubProgram* selected[6] = {};
    // The first use of the variant finds that it did not compile, and the pass applies the error
    // shader's program in its place, so out receives a program that belongs to another shader.
    Apply(shader, 0, nullptr, state, selected);
    Glimra::Pass* errorPass = Shader::GetDefaultRuntimeShader()->GetActiveSubShader().m_Passes[0];
    EXPECT_EQ(errorPass->m_State.m_Programs[Glimra::kStageVertex]->GetSubPrograms()[0], selected[Glimra::kStageVertex]) << "the error shader's variant";
    DrawQuad();
    ExpectPixelNear({255, 0, 255, 255}, PixelAt(kSize / 2, kSize / 2), "error shader");

    // At the next drain the shader itself is handed over to the error shader.
    Shader::ProcessPendingSupportChanges();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
    // The shader is cleaned up and destroyed here, while the error shader whose runtime form it
    // shares is still loaded.
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
    // The shader was the last one made. Its entry is removed so that DestroyMadeObjects in
    // TearDown does not destroy it a second time.
    made.shaders.pop_back();
    EXPECT_TRUE(device->CheckErrors("error shader"));
}
