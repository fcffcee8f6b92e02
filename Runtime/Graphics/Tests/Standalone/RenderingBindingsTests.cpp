// Script code calling the natives of cameras, renderers, meshes, mesh filters, static batching and
// sorting layers through the runtime's binding resolution: the stored values, the argument checks
// and their exception texts, the logged errors, and what each native leaves in the engine objects.
// Runs in its own process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Calls the engine's natives straight through their script signatures and checks what they do to
// the native objects, or sets native state and reads it back through them. Each KAVRIN_EXTERN line
// ties a callable to one signature, and RbRaised turns a managed exception into text that can be
// compared. The fixture starts scripting once, makes sure a tag manager exists, and keeps game
// objects and loose objects in separate lists that TearDown destroys in that order. The render
// test also swaps the global graphics device and render loop, and must put them back before it
// ends.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // The suite's set-up starts scripting and the object layer, so the boot does not run static
    // initialisation.
    options.runStaticInit = false;
    return options;
}

namespace
{
    const char kAssembly[] = "RenderingBindingsTests.dll";
    struct RbProbe
    {
        kavrin::Object header;
    };
}

// Gives the test assembly a class of its own; the assembly name is the one SetUpTestSuite starts
// scripting with.
KAVRIN_BEGIN_CLASS(RB_Probe, RbProbe, kAssembly, "public class RB.Probe")
KAVRIN_END_CLASS()

namespace
{
    // This struct and the ones after it stand in for script value types that the natives read and
    // write by reference. Field order and size must match the script side, because nothing
    // converts between them.
    struct RbRect { float x, y, width, height; };
    struct RbVector3 { float x, y, z; };
    struct RbVector4 { float x, y, z, w; };
    struct RbRay { RbVector3 origin, direction; };
    // The extents are half sizes, measured from the centre.
    struct RbBounds { RbVector3 center, extents; };

    using Obj = kavrin::Object*;

    // ---- Camera ----
    KAVRIN_EXTERN(CamGetNear, "ZolvaEngine.Camera::get_nearClipPlane()", float(Obj));
    KAVRIN_EXTERN(CamGetFar, "ZolvaEngine.Camera::get_farClipPlane()", float(Obj));
    KAVRIN_EXTERN(CamSetNear, "ZolvaEngine.Camera::set_nearClipPlane(System.Single)", void(Obj, float));
    // Script enums cross the boundary as their 32-bit integer value, so a test can also pass a
    // number that the enum does not define.
    KAVRIN_EXTERN(CamSetRenderingPath, "ZolvaEngine.Camera::set_renderingPath(ZolvaEngine.RenderingPath)", void(Obj, int32_t));
    KAVRIN_EXTERN(CamGetDepth, "ZolvaEngine.Camera::get_depth()", float(Obj));
    KAVRIN_EXTERN(CamGetCullingMask, "ZolvaEngine.Camera::get_cullingMask()", int32_t(Obj));
    KAVRIN_EXTERN(CamSetCullingMask, "ZolvaEngine.Camera::set_cullingMask(System.Int32)", void(Obj, int32_t));
    KAVRIN_EXTERN(CamGetEventMask, "ZolvaEngine.Camera::get_eventMask()", int32_t(Obj));
    KAVRIN_EXTERN(CamGetClearFlags, "ZolvaEngine.Camera::get_clearFlags()", int32_t(Obj));
    KAVRIN_EXTERN(CamSetReplacement, "ZolvaEngine.Camera::SetReplacementShader(ZolvaEngine.Shader,System.String)", void(Obj, Obj, kavrin::String*));
    KAVRIN_EXTERN(CamResetReplacement, "ZolvaEngine.Camera::ResetReplacementShader()", void(Obj));
    // A struct result comes back through the trailing reference instead of a return value, which
    // is why the getter is declared void.
    KAVRIN_EXTERN(CamGetRect, "ZolvaEngine.Camera::get_rect_Injected(ZolvaEngine.Rect&)", void(Obj, RbRect&));
    KAVRIN_EXTERN(CamSetRect, "ZolvaEngine.Camera::set_rect_Injected(ZolvaEngine.Rect&)", void(Obj, RbRect&));
    KAVRIN_EXTERN(CamGetPixelRect, "ZolvaEngine.Camera::get_pixelRect_Injected(ZolvaEngine.Rect&)", void(Obj, RbRect&));
    KAVRIN_EXTERN(CamGetTargetTexture, "ZolvaEngine.Camera::get_targetTexture()", Obj(Obj));
    KAVRIN_EXTERN(CamGetTargetDisplay, "ZolvaEngine.Camera::get_targetDisplay()", int32_t(Obj));
    // A static property: there is no self argument and so no self check.
    KAVRIN_EXTERN(CamGetMain, "ZolvaEngine.Camera::get_main()", Obj());
    KAVRIN_EXTERN(CamGetAllCount, "ZolvaEngine.Camera::GetAllCamerasCount()", int32_t());
    // Fills an array the caller supplies and returns how many cameras it wrote; it does not
    // allocate.
    KAVRIN_EXTERN(CamGetAll, "ZolvaEngine.Camera::GetAllCamerasImpl(ZolvaEngine.Camera[])", int32_t(kavrin::Array*));
    KAVRIN_EXTERN(CamRaycast, "ZolvaEngine.Camera::RaycastTry_Injected(ZolvaEngine.Ray&,System.Single,System.Int32)", Obj(Obj, RbRay&, float, int32_t));
    KAVRIN_EXTERN(CamRender, "ZolvaEngine.Camera::Render()", void(Obj));
    KAVRIN_EXTERN(CamRaycast2D, "ZolvaEngine.Camera::RaycastTry2D_Injected(ZolvaEngine.Ray&,System.Single,System.Int32)",
                  Obj(Obj, RbRay&, float, int32_t));

    // ---- Renderer, SortingLayer ----
    KAVRIN_EXTERN(RenGetEnabled, "ZolvaEngine.Renderer::get_enabled()", bool(Obj));
    KAVRIN_EXTERN(RenSetEnabled, "ZolvaEngine.Renderer::set_enabled(System.Boolean)", void(Obj, bool));
    KAVRIN_EXTERN(RenIsVisible, "ZolvaEngine.Renderer::get_isVisible()", bool(Obj));
    KAVRIN_EXTERN(RenSortingLayerID, "ZolvaEngine.Renderer::get_sortingLayerID()", int32_t(Obj));
    KAVRIN_EXTERN(RenSortingOrder, "ZolvaEngine.Renderer::get_sortingOrder()", int32_t(Obj));
    KAVRIN_EXTERN(RenSetBatchRoot, "ZolvaEngine.Renderer::set_staticBatchRootTransform(ZolvaEngine.Transform)", void(Obj, Obj));
    KAVRIN_EXTERN(RenBatchIndex, "ZolvaEngine.Renderer::get_staticBatchIndex()", int32_t(Obj));
    KAVRIN_EXTERN(RenSetBatchInfo, "ZolvaEngine.Renderer::SetStaticBatchInfo(System.Int32,System.Int32)", void(Obj, int32_t, int32_t));
    // The second argument picks the lightmap kind. In the tests 0 reads the plain index and 1 the
    // dynamic one.
    KAVRIN_EXTERN(RenLightmapIndex, "ZolvaEngine.Renderer::GetLightmapIndex(ZolvaEngineInternal.LightmapType)", int32_t(Obj, int32_t));
    KAVRIN_EXTERN(RenLightmapST, "ZolvaEngine.Renderer::GetLightmapST_Injected(ZolvaEngineInternal.LightmapType,ZolvaEngine.Vector4&)",
                  void(Obj, int32_t, RbVector4&));
    KAVRIN_EXTERN(RenSetMaterial, "ZolvaEngine.Renderer::SetMaterial(ZolvaEngine.Material)", void(Obj, Obj));
    KAVRIN_EXTERN(RenSetMaterialArray, "ZolvaEngine.Renderer::SetMaterialArray(ZolvaEngine.Material[])", void(Obj, kavrin::Array*));
    KAVRIN_EXTERN(RenSharedMaterials, "ZolvaEngine.Renderer::GetSharedMaterialArray()", kavrin::Array*(Obj));
    KAVRIN_EXTERN(LayerValueFromID, "ZolvaEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t));

    // ---- Mesh, MeshFilter, MeshRenderer ----
    KAVRIN_EXTERN(MeshCreate, "ZolvaEngine.Mesh::Internal_Create(ZolvaEngine.Mesh)", void(Obj));
    KAVRIN_EXTERN(MeshGetTriangles, "ZolvaEngine.Mesh::GetTrianglesImpl(System.Int32,System.Boolean)", kavrin::Array*(Obj, int32_t, bool));
    KAVRIN_EXTERN(MeshGetIndices, "ZolvaEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)", kavrin::Array*(Obj, int32_t, bool));
    // The first integer is the sub-mesh, the second the topology; the integer after the array is
    // the index count. A sub-mesh of -1 replaces the whole list with a single sub-mesh.
    KAVRIN_EXTERN(MeshSetIndices,
                  "ZolvaEngine.Mesh::SetIndicesImpl(System.Int32,ZolvaEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)",
                  bool(Obj, int32_t, int32_t, kavrin::Array*, int32_t, bool, int32_t));
    KAVRIN_EXTERN(MeshPrintError, "ZolvaEngine.Mesh::PrintErrorCantAccessChannel(ZolvaEngine.Mesh/InternalShaderChannel)", void(Obj, int32_t));
    KAVRIN_EXTERN(MeshHasChannel, "ZolvaEngine.Mesh::HasChannel(ZolvaEngine.Mesh/InternalShaderChannel)", bool(Obj, int32_t));
    // The integers before the array are channel, value type and number of components per vertex;
    // the last one is the count of vertices asked for, which the array's storage limits.
    KAVRIN_EXTERN(MeshSetArray,
                  "ZolvaEngine.Mesh::SetArrayForChannelImpl(ZolvaEngine.Mesh/InternalShaderChannel,ZolvaEngine.Mesh/InternalVertexChannelType,"
                  "System.Int32,System.Array,System.Int32)",
                  void(Obj, int32_t, int32_t, int32_t, kavrin::Array*, int32_t));
    KAVRIN_EXTERN(MeshGetArray,
                  "ZolvaEngine.Mesh::GetAllocArrayFromChannelImpl(ZolvaEngine.Mesh/InternalShaderChannel,ZolvaEngine.Mesh/InternalVertexChannelType,"
                  "System.Int32)",
                  kavrin::Array*(Obj, int32_t, int32_t, int32_t));
    KAVRIN_EXTERN(MeshCanAccess, "ZolvaEngine.Mesh::get_canAccess()", bool(Obj));
    KAVRIN_EXTERN(MeshVertexCount, "ZolvaEngine.Mesh::get_vertexCount()", int32_t(Obj));
    KAVRIN_EXTERN(MeshSubMeshCount, "ZolvaEngine.Mesh::get_subMeshCount()", int32_t(Obj));
    KAVRIN_EXTERN(MeshSetBounds, "ZolvaEngine.Mesh::set_bounds_Injected(ZolvaEngine.Bounds&)", void(Obj, RbBounds&));
    KAVRIN_EXTERN(MeshClear, "ZolvaEngine.Mesh::ClearImpl(System.Boolean)", void(Obj, bool));
    KAVRIN_EXTERN(MeshRecalculateBounds, "ZolvaEngine.Mesh::RecalculateBoundsImpl()", void(Obj));
    KAVRIN_EXTERN(MeshRecalculateNormals, "ZolvaEngine.Mesh::RecalculateNormalsImpl()", void(Obj));
    KAVRIN_EXTERN(FilterGetShared, "ZolvaEngine.MeshFilter::get_sharedMesh()", Obj(Obj));
    KAVRIN_EXTERN(FilterSetShared, "ZolvaEngine.MeshFilter::set_sharedMesh(ZolvaEngine.Mesh)", void(Obj, Obj));
    KAVRIN_EXTERN(FilterSetMesh, "ZolvaEngine.MeshFilter::set_mesh(ZolvaEngine.Mesh)", void(Obj, Obj));
    // Declared with an array of records; the batching test hands over a byte array with the same
    // memory layout.
    KAVRIN_EXTERN(CombineVertices,
                  "ZolvaEngine.StaticBatchingHelper::InternalCombineVertices(ZolvaEngine.MeshSubsetCombineUtility/MeshInstance[],System.String)",
                  Obj(kavrin::Array*, kavrin::String*));
    KAVRIN_EXTERN(CombineIndices,
                  "ZolvaEngine.StaticBatchingHelper::InternalCombineIndices(ZolvaEngine.MeshSubsetCombineUtility/SubMeshInstance[],ZolvaEngine.Mesh)",
                  void(kavrin::Array*, Obj));
    KAVRIN_EXTERN(StreamsGet, "ZolvaEngine.MeshRenderer::get_additionalVertexStreams()", Obj(Obj));
    KAVRIN_EXTERN(StreamsSet, "ZolvaEngine.MeshRenderer::set_additionalVertexStreams(ZolvaEngine.Mesh)", void(Obj, Obj));

    // "Class: message (param)" of the exception the call raised; "" when none.
    std::string RbRaised(const std::function<void()>& call)
    {
        // Only managed exceptions are caught. Anything else leaves the function and fails the
        // test.
        try
        {
            call();
            return "";
        }
        catch (const kavrin::ManagedException& thrown)
        {
            kavrin::Object* exception = thrown.exception();
            // The class name comes without its namespace, and the parameter name is added only
            // when the exception has one. A null camera array thus gives "ArgumentNullException
            // (cam)", and a null self gives just "NullReferenceException". The exception's message
            // is not part of the text.
            std::string text = kavrin_class_get_name(kavrin_object_get_class(exception));
            if (kavrin::String* param = kavrin_exception_get_param_name(exception))
                text += " (" + scripttest::Utf8(param) + ")";
            return text;
        }
    }

    class RenderingBindings : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            StartScriptingWithObjectLayerForTests(kAssembly);
            // Tags and sorting layers are looked up through this manager. It is created only when
            // the context has none, so an existing one is not replaced.
            if (!GetTagManager())
                SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        }

        // Game objects go first, and their components with them, so cameras and renderers are gone
        // before the textures, meshes and materials they refer to.
        void TearDown() override
        {
            for (GameObject* gameObject : m_GameObjects)
                DestroyObjectHighLevel(gameObject);
            for (Object* object : m_Objects)
                DestroySingleObject(object);
        }

        // The component may be null. The name list then ends right after "Transform", and the
        // object gets nothing but its transform.
        GameObject& MakeGameObject(const char* name, const char* component)
        {
            GameObject* gameObject = CreateGameObject(name, "Transform", component, nullptr);
            m_GameObjects.push_back(gameObject);
            return *gameObject;
        }

        // Registers a loose object for destruction in TearDown and returns it, so creation and
        // registration fit in one expression. An object destroyed earlier by a test must be taken
        // off the list again.
        template<class T>
        T& Own(T* object)
        {
            m_Objects.push_back(object);
            return *object;
        }

        static Obj Wrap(Object* object) { return static_cast<Obj>(ScriptingWrapperFor(object)); }
        // Looks the object up by the id its wrapper carries; null in, null out.
        static Object* Native(Obj wrapper) { return wrapper != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)) : nullptr; }

        // A script Mesh object made by the script constructor path.
        Mesh& ScriptMesh(Obj& wrapper)
        {
            wrapper = kavrin_object_new(scripttest::CoreClass("Mesh"));
            // Creates the native mesh and binds it to the wrapper allocated above. Before this
            // call the wrapper has no native object that Native could find.
            MeshCreate(wrapper);
            Mesh* mesh = dynamic_zolva_cast<Mesh>(Native(wrapper));
            // An EXPECT, because the ASSERT form returns without a value and cannot be used in a
            // function that returns a reference.
            EXPECT_NE(nullptr, mesh);
            return Own(mesh);
        }

        std::vector<GameObject*> m_GameObjects;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(RenderingBindings, CameraPropertiesAreTheStoredFields)
{
    Camera& camera = *MakeGameObject("Eye", "Camera").QueryComponent<Camera>();
    Obj script = Wrap(&camera);
    // These values are set natively and read through the bindings further down; the near plane
    // goes the other way and is checked on both sides.
    camera.SetFar(250.0f);
    camera.SetDepth(-2.0f);
    camera.SetClearFlags(3);
    camera.SetEventMask(0x70);
    CamSetNear(script, 0.75f);
    EXPECT_EQ(0.75f, camera.GetNear());
    EXPECT_EQ(0.75f, CamGetNear(script));
    EXPECT_EQ(250.0f, CamGetFar(script));
    EXPECT_EQ(-2.0f, CamGetDepth(script));
    EXPECT_EQ(3, CamGetClearFlags(script));
    EXPECT_EQ(0x70, CamGetEventMask(script));
    // The mask is signed in script and unsigned in the engine. The bits pass unchanged: -8 is
    // stored as 0xFFFFFFF8 and reads back as -8.
    CamSetCullingMask(script, -8);
    EXPECT_EQ(0xFFFFFFF8u, camera.GetCullingMask());
    EXPECT_EQ(-8, CamGetCullingMask(script));
    CamSetRenderingPath(script, 17);
    EXPECT_EQ(17, camera.GetSerializedRenderingPath()) << "stored without a range check";
    // A new camera starts on display 0 and without a target texture.
    EXPECT_EQ(0, CamGetTargetDisplay(script));
    EXPECT_EQ(nullptr, CamGetTargetTexture(script));

    // The normalized rect and the pixel rect of a 64x32 target.
    RenderTexture& target = Own(CreateObjectFromCode<RenderTexture>());
    target.SetWidth(64);
    target.SetHeight(32);
    // The camera refers to its target by instance id; the getter below has to resolve that id to
    // the texture's script object.
    camera.SetTargetTextureID(target.GetInstanceID());
    EXPECT_EQ(&target, Native(CamGetTargetTexture(script)));
    RbRect rect = {0.25f, 0.5f, 0.5f, 0.5f};
    CamSetRect(script, rect);
    RbRect back = {};
    CamGetRect(script, back);
    EXPECT_EQ(0.25f, back.x);
    EXPECT_EQ(0.5f, back.height);
    RbRect pixels = {};
    CamGetPixelRect(script, pixels);
    // The normalized rect is scaled by the 64x32 target: x is 0.25 * 64 = 16, y is 0.5 * 32 = 16,
    // the width 0.5 * 64 = 32 and the height 0.5 * 32 = 16.
    EXPECT_EQ(16.0f, pixels.x);
    EXPECT_EQ(16.0f, pixels.y);
    EXPECT_EQ(32.0f, pixels.width);
    EXPECT_EQ(16.0f, pixels.height);
    // 32 pixels wide by 16 high gives 2.
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect()) << "the aspect follows the new rect";

    // The replacement shader and its tag; reset clears both.
    Shader& shader = Own(CreateObjectFromCode<Shader>());
    CamSetReplacement(script, Wrap(&shader), kavrin_string_new("RenderType"));
    EXPECT_EQ(shader.GetInstanceID(), camera.GetReplacementShaderID());
    EXPECT_EQ(core::string("RenderType"), camera.GetReplacementTag());
    CamResetReplacement(script);
    EXPECT_EQ(kInstanceIDNone, camera.GetReplacementShaderID());
    EXPECT_TRUE(camera.GetReplacementTag().empty());
    // A null shader is accepted without an exception and stored as no shader.
    CamSetReplacement(script, nullptr, kavrin_string_new("Tag"));
    EXPECT_EQ(kInstanceIDNone, camera.GetReplacementShaderID());

    // The self check comes first.
    EXPECT_EQ("NullReferenceException", RbRaised([] { CamSetNear(nullptr, 1.0f); }));
    EXPECT_EQ("NullReferenceException", RbRaised([] { CamGetTargetDisplay(nullptr); }));
}

// Two cameras share the tag that the main camera lookup searches for, and only one is enabled.
// That shows both how the lookup skips a disabled camera and that the camera list leaves it out.
TEST_F(RenderingBindings, MainCameraAndTheListOfAllCameras)
{
    GameObject& first = MakeGameObject("First", "Camera");
    GameObject& second = MakeGameObject("Second", "Camera");
    first.SetTag(5);
    second.SetTag(5);
    first.QueryComponent<Camera>()->SetEnabled(false);
    EXPECT_EQ(second.QueryComponent<Camera>(), Native(CamGetMain())) << "the first tagged camera is disabled";
    // With the tag removed, the only candidate left is the disabled first camera, so the lookup
    // returns null.
    second.SetTag(0);
    EXPECT_EQ(nullptr, CamGetMain());

    RenderManager* manager = GetRenderManagerPtr();
    ASSERT_NE(nullptr, manager);
    const int32_t count = CamGetAllCount();
    // On-screen and off-screen cameras are kept in two lists; the script count is their sum.
    EXPECT_EQ((int32_t)(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size()), count);
    ASSERT_GE(count, 1) << "the enabled camera is registered";
    // Two slots more than there are cameras, to see what happens to the surplus.
    kavrin::Array* all = kavrin_array_new(scripttest::CoreClass("Camera"), (size_t)count + 2);
    // Puts a live object in the last slot. A new array is already null there, so without this the
    // check below could not tell a written null from an untouched slot.
    kavrin::ArrayElements<Obj>(all)[count + 1] = Wrap(&first);
    // Returns the number of cameras, not the array's length.
    EXPECT_EQ(count, CamGetAll(all));
    // The enabled camera comes first in the array, as the disabled one is not registered.
    EXPECT_EQ(second.QueryComponent<Camera>(), Native(kavrin::ArrayElements<Obj>(all)[0]));
    EXPECT_EQ(nullptr, kavrin::ArrayElements<Obj>(all)[count + 1]) << "slots past the cameras are written as null";
    // A shorter array is filled and never overrun.
    kavrin::Array* none = kavrin_array_new(scripttest::CoreClass("Camera"), 0);
    EXPECT_EQ(0, CamGetAll(none));
    // The method is static, so a null array is reported as a null argument named "cam" and not as
    // a null self.
    EXPECT_EQ("ArgumentNullException (cam)", RbRaised([] { CamGetAll(nullptr); }));
}

// Each raycast has to come back as null rather than raise or crash when no physics module is
// present. The mask -1 has every layer bit set, so the layer filter cannot be the reason for a
// miss.
TEST_F(RenderingBindings, RaycastsFromACameraHitNothingWithoutPhysics)
{
    Camera& camera = *MakeGameObject("Picker", "Camera").QueryComponent<Camera>();
    RbRay ray = {{0, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(nullptr, CamRaycast(Wrap(&camera), ray, 0.0f, -1)) << "distance 0";
    EXPECT_EQ(nullptr, CamRaycast(Wrap(&camera), ray, 100.0f, -1)) << "no 3D physics module";
    EXPECT_EQ(nullptr, CamRaycast2D(Wrap(&camera), ray, 100.0f, -1)) << "no 2D physics module";
    // The self check applies even though no ray could hit anything.
    EXPECT_EQ("NullReferenceException", RbRaised([&] { CamRaycast(nullptr, ray, 1.0f, 0); }));
}

namespace
{
    // What the camera's render loop saw during a script render.
    struct RbLoopCall
    {
        // A copy of the name, so the record does not depend on the camera still existing when it
        // is checked.
        std::string camera;
        bool resultsValid;
        bool replacement;
        RectInt viewport;
    };
    // Filled by the loop function and read by the test. It is global because the render loop is a
    // plain function pointer that cannot carry state.
    std::vector<RbLoopCall> gRbLoopCalls;
    // The camera to render again from inside the loop; null means no nested render.
    Obj gRbRenderAgain = nullptr;
    void RbRecordingLoop(Camera& camera, ShaderPassContext&, const CullResults& results)
    {
        // Everything is captured while the loop runs, since the viewport is device state that may
        // change once the render is over.
        gRbLoopCalls.push_back({camera.GetName(), results.m_IsValid, results.m_ReplacementShader != nullptr, GetGfxDevice().GetViewport()});
        // A script that renders the camera from inside its own render.
        if (gRbRenderAgain != nullptr)
            CamRender(gRbRenderAgain);
    }
}

// Renders a camera on request from script with a recording device and a recording loop in place of
// the real ones. The loop only notes what it was given, so the checks cover the work done before
// it: culling, the viewport and the guard against nested renders.
TEST_F(RenderingBindings, RenderFromScriptDrawsTheCameraOnceThroughItsLoop)
{
    // Both start-up steps run only if their state is missing, so they are not repeated when
    // something earlier in the process has done them.
    if (GetShaderKeywordCount() == 0)
        InitializeShaderRuntime();
    if (GetGlobalShaderRenderStatePtr() == nullptr)
        InitializeGlobalShaderRenderState();
    // Lives on the stack, so the global device pointers must be set back before the test returns.
    RecordingGfxDevice device;
    GfxDevice* saved = GetGfxDevicePtr();
    // Both the current and the real device pointer are redirected, and both are restored at the
    // end.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    SetCameraRenderLoopFunction(&RbRecordingLoop);
    gRbLoopCalls.clear();

    Camera& camera = *MakeGameObject("Shot", "Camera").QueryComponent<Camera>();
    RenderTexture& target = Own(CreateObjectFromCode<RenderTexture>());
    target.SetWidth(64);
    target.SetHeight(32);
    camera.SetTargetTextureID(target.GetInstanceID());
    // On the 64x32 target this rect starts at x = 0.5 * 64 = 32 and is 32 wide and 0.5 * 32 = 16
    // high, the numbers checked below.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 0.5f));
    Obj script = Wrap(&camera);

    // Disabled cameras render too: the script asked for this one. A render asked from inside the
    // render is ignored, so the loop runs once per call.
    camera.SetEnabled(false);
    // Makes the loop ask for the same camera again while it is still rendering.
    gRbRenderAgain = script;
    CamRender(script);
    // Cleared at once, so the second render below runs without a nested request.
    gRbRenderAgain = nullptr;
    // Had the nested request been carried out, the loop would have recorded a second call. The
    // ASSERT also guards the element access that follows.
    ASSERT_EQ(1u, gRbLoopCalls.size());
    EXPECT_EQ("Shot", gRbLoopCalls[0].camera);
    EXPECT_TRUE(gRbLoopCalls[0].resultsValid) << "culled before the loop";
    EXPECT_FALSE(gRbLoopCalls[0].replacement) << "no replacement shader";
    EXPECT_EQ(32, gRbLoopCalls[0].viewport.x) << "the viewport comes from the camera's rectangle";
    EXPECT_EQ(32, gRbLoopCalls[0].viewport.width);
    EXPECT_EQ(16, gRbLoopCalls[0].viewport.height);
    // Both flags must be down again after the render; one left set could make the next request
    // look like a nested one.
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_FALSE(camera.IsStandaloneRendering());
    CamRender(script);
    EXPECT_EQ(2u, gRbLoopCalls.size()) << "a later render runs again";

    EXPECT_EQ("NullReferenceException", RbRaised([] { CamRender(nullptr); }));
    // The failed call raised before it reached the loop, so the count has not moved.
    EXPECT_EQ(2u, gRbLoopCalls.size());

    // The loop function and device pointers are global and outlive the test; left in place, the
    // device pointers would refer to a destroyed object.
    SetCameraRenderLoopFunction(nullptr);
    camera.SetTargetTextureID(kInstanceIDNone);
    SetGfxDevice(saved);
    SetRealGfxDevice(saved);
}

// Guards against a listed signature without a native behind it. Such a gap would otherwise show
// only when a script makes the call.
TEST_F(RenderingBindings, NoBindingOfCamerasRenderersOrMeshesIsLeftUnimplemented)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings(
        {"ZolvaEngine.Camera", "ZolvaEngine.CullingGroup", "ZolvaEngine.Light", "ZolvaEngine.MeshFilter", "ZolvaEngine.Renderer",
         "ZolvaEngine.MeshRenderer", "ZolvaEngine.Mesh", "ZolvaEngine.StaticBatchingHelper", "ZolvaEngine.SortingLayer"});
    // One term for each class, in the order of the names above: 26 for Camera, 2 for CullingGroup
    // and so on, 69 in all. Adding or removing a binding means changing that class's term.
    EXPECT_EQ(26 + 2 + 1 + 3 + 17 + 2 + 15 + 2 + 1, coverage.listed);
    // Compared with an empty list instead of by size, so a failure prints the missing signatures.
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
}

TEST_F(RenderingBindings, RendererStateSortingBatchingAndLightmaps)
{
    GameObject& holder = MakeGameObject("Part", "MeshRenderer");
    MeshRenderer& renderer = *holder.QueryComponent<MeshRenderer>();
    Obj script = Wrap(&renderer);
    EXPECT_TRUE(RenGetEnabled(script));
    RenSetEnabled(script, false);
    EXPECT_FALSE(renderer.GetEnabled());
    // Disabling a renderer also takes it out of the scene, and enabling it puts it back.
    EXPECT_FALSE(renderer.IsInScene());
    RenSetEnabled(script, true);
    EXPECT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(RenIsVisible(script));
    // Nothing is culled in this test, so the visibility notice is given by hand.
    renderer.BecameVisible();
    EXPECT_TRUE(RenIsVisible(script));
    // Visibility was true just before, so the false result must come from leaving the scene.
    RenSetEnabled(script, false);
    EXPECT_FALSE(RenIsVisible(script)) << "out of the scene: not visible";

    // A negative order shows that the sign survives. A 16-bit value widened without its sign would
    // read 65236 instead of -300.
    renderer.SetSortingOrder(-300);
    EXPECT_EQ(-300, RenSortingOrder(script)) << "sign-extended";
    TagManager* tags = GetTagManager();
    ASSERT_NE(nullptr, tags);
    // The unique id is unsigned in the engine and signed in script, hence the cast; the bits are
    // the same.
    EXPECT_EQ((int32_t)tags->GetSortingLayerUniqueIDFromValue(0), RenSortingLayerID(script));
    // The way back: the id of the layer with value 0 has to lead to 0 again.
    EXPECT_EQ(0, LayerValueFromID((int32_t)tags->GetSortingLayerUniqueIDFromValue(0)));

    Transform& root = *MakeGameObject("Root", nullptr).QueryComponent<Transform>();
    RenSetBatchRoot(script, Wrap(&root));
    EXPECT_EQ(root.GetInstanceID(), renderer.GetStaticBatchRoot().GetInstanceID());
    RenSetBatchRoot(script, nullptr);
    EXPECT_EQ(kInstanceIDNone, renderer.GetStaticBatchRoot().GetInstanceID());
    // Both numbers are wider than the fields that store them. 0x12345 keeps its low 16 bits,
    // 0x2345, and 0x10002 keeps 2.
    RenSetBatchInfo(script, 0x12345, 0x10002);
    EXPECT_EQ(0x2345, renderer.GetStaticBatchInfo().firstSubMesh) << "truncated to 16 bits";
    EXPECT_EQ(2, renderer.GetStaticBatchInfo().subMeshCount);
    // The batch info set above is not enough by itself: without a mesh the index stays 0.
    EXPECT_EQ(0, RenBatchIndex(script)) << "no mesh: no static batch";

    // No lightmap reads -1; other indices as stored.
    renderer.SetLightmapIndex(0xFFFF);
    renderer.SetLightmapIndexDynamic(7);
    renderer.SetLightmapSTDynamic(Vector4f(2, 3, 4, 5));
    // The stored 0xFFFF stands for no lightmap and must reach script as -1, not as 65535.
    EXPECT_EQ(-1, RenLightmapIndex(script, 0));
    EXPECT_EQ(7, RenLightmapIndex(script, 1));
    RbVector4 st = {};
    // Kind 1 reads the dynamic scale and offset. The four components differ, so y = 3 and w = 5
    // also prove their order.
    RenLightmapST(script, 1, st);
    EXPECT_EQ(3.0f, st.y);
    EXPECT_EQ(5.0f, st.w);
}

TEST_F(RenderingBindings, RendererMaterialListsFromScript)
{
    MeshRenderer& renderer = *MakeGameObject("Part", "MeshRenderer").QueryComponent<MeshRenderer>();
    Obj script = Wrap(&renderer);
    Material& a = Own(Material::CreateMaterial(nullptr, 0));
    Material& b = Own(Material::CreateMaterial(nullptr, 0));
    // Slot 0 is left empty and slots 1 and 2 get the same material, so a setter that touched more
    // than the first slot would be noticed.
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(PPtr<Material>(&a), 1);
    renderer.SetMaterial(PPtr<Material>(&a), 2);
    RenSetMaterial(script, Wrap(&b));
    EXPECT_EQ(3, renderer.GetMaterialCount()) << "only the first slot is replaced";
    EXPECT_EQ(b.GetInstanceID(), renderer.GetMaterialID(0));
    EXPECT_EQ(a.GetInstanceID(), renderer.GetMaterialID(2));

    // A default pointer empties the slot but keeps it in the list, so b, null and a are what
    // script should see.
    renderer.SetMaterial(PPtr<Material>(), 1);
    kavrin::Array* shared = RenSharedMaterials(script);
    ASSERT_NE(nullptr, shared);
    // The length counts slots, not materials, so the empty one is included.
    ASSERT_EQ(3u, shared->length);
    EXPECT_EQ(&b, Native(kavrin::ArrayElements<Obj>(shared)[0]));
    EXPECT_EQ(nullptr, kavrin::ArrayElements<Obj>(shared)[1]) << "an empty slot";
    EXPECT_EQ(&a, Native(kavrin::ArrayElements<Obj>(shared)[2]));
    EXPECT_EQ(3, renderer.GetMaterialCount());

    // The exception names the native's own parameter, "m". The count checked next shows that the
    // list was left as it was.
    EXPECT_EQ("ArgumentNullException (m)", RbRaised([&] { RenSetMaterialArray(script, nullptr); }));
    EXPECT_EQ(3, renderer.GetMaterialCount());
}

// Takes one mesh through its whole life in script: created, given vertices and indices, read back,
// bounded, given normals and cleared. The steps build on each other, so their order matters; the
// quad set early on is what the later expectations are computed from.
TEST_F(RenderingBindings, MeshesMadeAndFilledFromScript)
{
    Obj script = nullptr;
    Mesh& mesh = ScriptMesh(script);
    // Wrapping the native mesh must give back the object it was created for, not a second wrapper.
    EXPECT_EQ(script, Wrap(&mesh)) << "the script object is the mesh's wrapper";
    EXPECT_TRUE(MeshCanAccess(script));

    // Four vertices, a normal channel left out, two sub-mesh index lists.
    RbVector3 positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    kavrin::Array* vertices = kavrin_array_new(scripttest::CoreClass("Vector3"), 4);
    // Copied as raw memory, which works because RbVector3 has the layout of the script's Vector3
    // elements.
    std::memcpy(kavrin::ArrayElements<RbVector3>(vertices), positions, sizeof(positions));
    // Six positions asked from an array of four 8-byte Vector2 values: only the two whole
    // positions its storage holds are read.
    kavrin::Array* small = kavrin_array_new(scripttest::CoreClass("Vector2"), 4);
    // The array holds 4 * 8 = 32 bytes and a position takes 12, so two fit and the remaining 8
    // bytes are ignored.
    MeshSetArray(script, 0, 0, 3, small, 6);
    EXPECT_EQ(2, MeshVertexCount(script)) << "never read past the array";
    // Replaces the two vertices from before: 99 are asked for, but 48 bytes hold only four.
    MeshSetArray(script, 0, 0, 3, vertices, 99);
    EXPECT_EQ(4, MeshVertexCount(script)) << "the count is bounded by the array";
    EXPECT_TRUE(MeshHasChannel(script, 0));
    // Channel 1 holds the normals, which have not been set yet. An index outside the channels,
    // such as -1 below, answers false without raising.
    EXPECT_FALSE(MeshHasChannel(script, 1));
    EXPECT_FALSE(MeshHasChannel(script, -1));

    // Two triangles that share the diagonal from vertex 0 to vertex 2.
    int32_t quad[6] = {0, 1, 2, 0, 2, 3};
    kavrin::Array* indices = kavrin_array_new(System_Int32, 6);
    std::memcpy(kavrin::ArrayElements<int32_t>(indices), quad, sizeof(quad));
    // Starts from three sub-meshes so that the drop to one can be seen.
    mesh.SetSubMeshCount(3);
    EXPECT_EQ(3, MeshSubMeshCount(script));
    EXPECT_TRUE(MeshSetIndices(script, -1, 0, indices, 6, true, 0));
    EXPECT_EQ(1, MeshSubMeshCount(script)) << "sub-mesh -1 leaves one sub-mesh";
    kavrin::Array* triangles = MeshGetTriangles(script, 0, true);
    ASSERT_NE(nullptr, triangles);
    ASSERT_EQ(6u, triangles->length);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(quad[i], kavrin::ArrayElements<int32_t>(triangles)[i]) << i;
    kavrin::Array* listed = MeshGetIndices(script, 0, true);
    ASSERT_NE(nullptr, listed);
    EXPECT_EQ(6u, listed->length);

    // Read back as Vector3; a uv dimension of 5 has no array.
    kavrin::Array* read = MeshGetArray(script, 0, 0, 3);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(4u, read->length);
    // Element 2 is the corner (1, 1, 0), so its y is 1.
    EXPECT_EQ(1.0f, kavrin::ArrayElements<RbVector3>(read)[2].y);
    EXPECT_EQ(nullptr, MeshGetArray(script, 4, 0, 5));

    // Bounds: stored, then recalculated from the vertices.
    RbBounds bounds = {{5, 5, 5}, {1, 1, 1}};
    MeshSetBounds(script, bounds);
    // The stored box has nothing to do with the vertices, which proves that it is kept as given
    // until it is recalculated.
    EXPECT_EQ(5.0f, mesh.GetBounds().GetCenter().x);
    MeshRecalculateBounds(script);
    // The quad runs from x = 0 to x = 1, so its centre is at 0.5.
    EXPECT_FLOAT_EQ(0.5f, mesh.GetBounds().GetCenter().x);
    MeshRecalculateNormals(script);
    // The channel was absent earlier; recalculating the normals adds it.
    EXPECT_TRUE(MeshHasChannel(script, 1));
    kavrin::Array* normals = MeshGetArray(script, 1, 0, 3);
    ASSERT_NE(nullptr, normals);
    ASSERT_EQ(4u, normals->length);
    // The absolute value leaves open which side the normal points to, as that depends on the
    // winding.
    EXPECT_FLOAT_EQ(1.0f, std::fabs(kavrin::ArrayElements<RbVector3>(normals)[0].z)) << "a flat quad's normals face along z";

    // Channel errors are logged with the channel's and the mesh's names.
    mesh.SetName("Quad");
    {
        LogCapture log;
        // Channel 4 appears in the message as "uv", and the mesh by the name set just above.
        MeshPrintError(script, 4);
        EXPECT_EQ(1u, log.Count(LogExpectation()
                                    .Type(kLogTypeError)
                                    .Message("Not allowed to access uv on mesh 'Quad' (isReadable is false; Read/Write must be enabled in import settings)")));
    }
    {
        LogCapture log;
        // A channel that cannot be set is reported in the log; the call returns without raising.
        MeshSetArray(script, 12, 0, 4, vertices, 4);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Mesh component setting not implemented")));
    }
    MeshClear(script, false);
    EXPECT_EQ(0, MeshVertexCount(script));
    EXPECT_EQ("NullReferenceException", RbRaised([] { MeshVertexCount(nullptr); }));
}

TEST_F(RenderingBindings, MeshFiltersHandTheirMeshToTheRenderer)
{
    GameObject& holder = MakeGameObject("Model", "MeshFilter");
    // Added after the filter, so the object has both components before a mesh is assigned.
    AddComponentByName(holder, "MeshRenderer");
    MeshFilter& filter = *holder.QueryComponent<MeshFilter>();
    MeshRenderer& renderer = *holder.QueryComponent<MeshRenderer>();
    Obj mesh = nullptr;
    Mesh& native = ScriptMesh(mesh);
    FilterSetShared(Wrap(&filter), mesh);
    EXPECT_EQ(native.GetInstanceID(), filter.GetSharedMesh().GetInstanceID());
    EXPECT_EQ(native.GetInstanceID(), renderer.GetFilterMesh().GetInstanceID()) << "handed to the renderer";
    // Script gets back the very object it assigned, not a new wrapper.
    EXPECT_EQ(mesh, FilterGetShared(Wrap(&filter)));
    // Clearing the filter has to reach the renderer as well, or it would go on using the old mesh.
    FilterSetShared(Wrap(&filter), nullptr);
    EXPECT_EQ(kInstanceIDNone, renderer.GetFilterMesh().GetInstanceID());

    StreamsSet(Wrap(&renderer), mesh);
    EXPECT_EQ(&native, renderer.GetAdditionalVertexStreams());
    EXPECT_EQ(mesh, StreamsGet(Wrap(&renderer)));
    StreamsSet(Wrap(&renderer), nullptr);
    EXPECT_EQ(nullptr, StreamsGet(Wrap(&renderer)));

    // set_mesh takes the native mesh's id: a destroyed mesh gives 0 (its script object no longer
    // carries an id in this runtime, so set_sharedMesh stores 0 as well).
    Obj gone = nullptr;
    Mesh& destroyed = ScriptMesh(gone);
    // ScriptMesh has just put this mesh at the end of the list. It is taken off because it is
    // destroyed here, and TearDown would otherwise destroy it again.
    m_Objects.pop_back();
    DestroySingleObject(&destroyed);
    // A live mesh is assigned first, so that the id of none afterwards can only come from
    // assigning the destroyed one.
    FilterSetMesh(Wrap(&filter), mesh);
    FilterSetMesh(Wrap(&filter), gone);
    EXPECT_EQ(kInstanceIDNone, filter.GetSharedMesh().GetInstanceID());
    FilterSetShared(Wrap(&filter), mesh);
    FilterSetShared(Wrap(&filter), gone);
    EXPECT_EQ(kInstanceIDNone, filter.GetSharedMesh().GetInstanceID());
}

// Runs both halves of static batching on one triangle used twice. The vertices are combined first,
// which creates the batch mesh; the indices are then written into that mesh, with offsets that
// refer to the vertices laid down in the first step.
TEST_F(RenderingBindings, StaticBatchesCombineTheRecordsScriptsHandOver)
{
    // A triangle mesh made from script, combined twice: once in place, once moved by +10 in x.
    Obj script = nullptr;
    Mesh& source = ScriptMesh(script);
    RbVector3 positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    kavrin::Array* vertices = kavrin_array_new(scripttest::CoreClass("Vector3"), 3);
    std::memcpy(kavrin::ArrayElements<RbVector3>(vertices), positions, sizeof(positions));
    MeshSetArray(script, 0, 0, 3, vertices, 3);
    int32_t triangle[3] = {0, 1, 2};
    kavrin::Array* indices = kavrin_array_new(System_Int32, 3);
    std::memcpy(kavrin::ArrayElements<int32_t>(indices), triangle, sizeof(triangle));
    ASSERT_TRUE(MeshSetIndices(script, 0, 0, indices, 3, true, 0));

    // The records as the script's structs lay them out, in a byte array of their size.
    struct MeshInstanceBytes { int32_t mesh, renderer, streams; float transform[16]; float lightmap[4], realtime[4]; };
    struct SubMeshInstanceBytes { int32_t mesh, vertexOffset, gameObject, subMesh; float transform[16]; };
    // The sums are 3 * 4 + 64 + 32 = 108 and 4 * 4 + 64 = 80 bytes. Padding or a changed field
    // would shift every record after the first, so it stops the build here.
    static_assert(sizeof(MeshInstanceBytes) == 108 && sizeof(SubMeshInstanceBytes) == 80, "the script records' sizes");
    // Zeroed, so the ids of renderer, streams and game object stay 0 and only the fields set below
    // carry data.
    MeshInstanceBytes instances[2] = {};
    SubMeshInstanceBytes subMeshes[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        instances[i].mesh = source.GetInstanceID();
        subMeshes[i].mesh = source.GetInstanceID();
        // Each copy adds three vertices, so the second one's begin at 3.
        subMeshes[i].vertexOffset = 3 * i;
        for (float* m : {instances[i].transform, subMeshes[i].transform})
        {
            // The diagonal of the 4x4 matrix is at 0, 5, 10 and 15, which makes the transform the
            // identity before the translation is added.
            m[0] = m[5] = m[10] = m[15] = 1.0f;
            m[12] = 10.0f * (float)i;   // column-major translation
        }
        instances[i].lightmap[0] = instances[i].lightmap[1] = 1.0f;
    }
    // 216 bytes stand for two records of 108 bytes each, though the array's own length is 216.
    kavrin::Array* instanceBytes = kavrin_array_new(System_Byte, sizeof(instances));
    std::memcpy(kavrin::ArrayElements<uint8_t>(instanceBytes), instances, sizeof(instances));
    Obj combined = CombineVertices(instanceBytes, kavrin_string_new("Batch"));
    Mesh* batch = dynamic_zolva_cast<Mesh>(Native(combined));
    ASSERT_NE(nullptr, batch);
    // The native made this mesh, so the test has to register it for destruction.
    Own(batch);
    EXPECT_EQ(std::string("Batch"), batch->GetName());
    EXPECT_EQ(6u, batch->GetVertexCount());
    // The vertices are read back before the indices are combined, because the finished batch is no
    // longer readable for scripts.
    kavrin::Array* read = MeshGetArray(Wrap(batch), 0, 0, 3);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(6u, read->length);
    // Vertices 3 to 5 belong to the second copy, so number 4 is the source's vertex 1: x = 1 + 10
    // = 11.
    EXPECT_EQ(11.0f, kavrin::ArrayElements<RbVector3>(read)[4].x) << "the second copy is moved";

    kavrin::Array* subMeshBytes = kavrin_array_new(System_Byte, sizeof(subMeshes));
    std::memcpy(kavrin::ArrayElements<uint8_t>(subMeshBytes), subMeshes, sizeof(subMeshes));
    CombineIndices(subMeshBytes, combined);
    ASSERT_EQ(2u, batch->GetSubMeshCount());
    dynamic_array<uint32_t> second(kMemTempAlloc);
    // Read through the native mesh, as the batch is closed to scripts by now. Sub-mesh 1 is the
    // second copy.
    ASSERT_TRUE(batch->GetTriangles(second, 1, true));
    ASSERT_EQ(3u, second.size());
    // The source's first index 0 plus the vertex offset 3.
    EXPECT_EQ(3u, second[0]) << "the second sub-mesh's indices follow its vertex offset";
    EXPECT_FALSE(batch->IsReadable()) << "a static batch keeps no CPU copy for scripts";

    // The records are valid, so the exception comes from the missing target mesh alone.
    EXPECT_EQ("ArgumentNullException (combinedMesh)", RbRaised([&] { CombineIndices(subMeshBytes, nullptr); }));
}
