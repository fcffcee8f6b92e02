// Script code creating a texture and reading and replacing a renderer's materials and bounds
// through the script classes and the engine's natives: shared materials as assigned, instances
// made once per slot, arrays of either, null entries, empty lists, and the world box of the game
// object's renderer. Runs in its own process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/RendererTransformInfo.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Calls script properties on a renderer's wrapper and compares the outcome with the native
// renderer behind it. The fixture starts scripting once for the suite, then gives each test a
// fresh game object, its renderer and the renderer's script object. Wrap and Native cross between
// the two sides by instance id, and small helpers hide the property calls. Materials that tests
// create or cause to be instanced go into one list, which TearDown destroys after the game object.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static initialisation is left out of the boot; SetUpTestSuite brings up scripting and the
    // object layer itself.
    options.runStaticInit = false;
    return options;
}

namespace
{
    const char kAssembly[] = "RendererScriptingTests.dll";
    struct RsProbe
    {
        kavrin::Object header;
    };
}

// Registered under the same assembly name that SetUpTestSuite passes to the scripting start, so
// that assembly has a class of its own.
KAVRIN_BEGIN_CLASS(RS_Probe, RsProbe, kAssembly, "public class RS.Probe")
KAVRIN_END_CLASS()

using scripttest::Invoke;
using scripttest::M;

namespace
{
    // Takes the bounds value as the script property returns it: centre x, y, z, then extents x, y,
    // z. The order must match the script struct, as the bytes are read by layout.
    struct ScriptBounds
    {
        float cx, cy, cz, ex, ey, ez;
    };

    // Has static storage because the fake query hands out its address, which must stay valid after
    // the call.
    RendererTransformInfo gTransformInfo;
    int gTransformQueries = 0;
    // Answers with the same record whichever renderer is asked about, and counts the calls so a
    // test can tell that the query was used.
    const RendererTransformInfo* FakeTransformQuery(Renderer&)
    {
        ++gTransformQueries;
        return &gTransformInfo;
    }

    class RendererScripting : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            StartScriptingWithObjectLayerForTests(kAssembly);
            InitializeBuiltinTextures();
        }

        void SetUp() override
        {
            // The null ends the variable list of component names, so it has to stay last.
            gameObject = CreateGameObject("Renderer holder", "Transform", "MeshRenderer", nullptr);
            ASSERT_NE(nullptr, gameObject);
            // Asks for the base class; the MeshRenderer added above satisfies it.
            renderer = gameObject->QueryComponent<Renderer>();
            ASSERT_NE(nullptr, renderer);
            script = ScriptingWrapperFor(renderer);
            ASSERT_NE(nullptr, script);
        }

        void TearDown() override
        {
            // The bounds test leaves its fake query installed. Removing it here keeps it from the
            // next test, and that test itself relies on starting without one.
            SetRendererTransformInfoQuery(nullptr);
            DestroyObjectHighLevel(gameObject);
            // Each material may be in the list only once, or it would be destroyed twice; tests
            // therefore add an instance at the point where it first appears.
            for (::Material* material : materials)
                DestroySingleObject(material);
        }

        ::Material* NewMaterial(const char* name)
        {
            ::Material* material = Material::CreateMaterial(nullptr, 0);
            // The name matters to the instance test, which expects the copy to be called after it:
            // "A" gives "A (Instance)".
            material->SetName(name);
            materials.push_back(material);
            return material;
        }

        kavrin::Object* Wrap(Object* object) { return static_cast<kavrin::Object*>(ScriptingWrapperFor(object)); }
        // Goes through the instance id rather than a stored pointer, so a wrapper whose id names
        // no object is not followed to stale memory. A null wrapper gives null.
        Object* Native(kavrin::Object* wrapper) { return wrapper != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)) : nullptr; }

        // Builds a script Material[] of the list's length. Null entries stay null elements and
        // still take up a slot.
        kavrin::Array* MaterialArray(const std::vector<::Material*>& list)
        {
            kavrin::Array* array = kavrin_array_new(scripttest::CoreClass("Material"), list.size());
            for (size_t i = 0; i < list.size(); ++i)
                kavrin::ArrayElements<kavrin::Object*>(array)[i] = list[i] != nullptr ? Wrap(list[i]) : nullptr;
            return array;
        }

        // A null array and an empty one both come back as an empty vector, so a test that must
        // tell them apart checks the array pointer itself.
        std::vector<Object*> Elements(kavrin::Array* array)
        {
            std::vector<Object*> out;
            if (array == nullptr)
                return out;
            for (size_t i = 0; i < array->length; ++i)
                out.push_back(Native(kavrin::ArrayElements<kavrin::Object*>(array)[i]));
            return out;
        }

        // Reading this property can change the renderer: a slot holding a shared material gets an
        // instance in its place. SharedMaterial below leaves the slots alone.
        kavrin::Object* InstanceMaterial() { return Invoke<kavrin::Object*>(M("Renderer", "get_material", {}), script); }
        kavrin::Object* SharedMaterial() { return Invoke<kavrin::Object*>(M("Renderer", "get_sharedMaterial", {}), script); }
        kavrin::Array* Materials() { return Invoke<kavrin::Array*>(M("Renderer", "get_materials", {}), script); }
        void SetMaterials(kavrin::Array* array) { Invoke<void>(M("Renderer", "set_materials", {"value"}), script, array); }
        void SetSharedMaterial(kavrin::Object* material) { Invoke<void>(M("Renderer", "set_sharedMaterial", {"value"}), script, material); }

        GameObject* gameObject = nullptr;
        Renderer* renderer = nullptr;
        ScriptingObjectPtr script = nullptr;
        std::vector<::Material*> materials;
    };
}

TEST_F(RendererScripting, AScriptCreatesATextureAndSetsTheRenderersMaterials)
{
    // The texture, made by the script constructor.
    kavrin::Object* texture = kavrin_object_new(scripttest::CoreClass("Texture2D"));
    // Allocating the object does not run its constructor. The explicit call creates the native
    // texture and ties it to the wrapper, so Native can find it only afterwards.
    Invoke<void>(M("Texture2D", ".ctor", {"width", "height"}), texture, int32_t(4), int32_t(2));
    Texture2D* made = dynamic_zolva_cast<Texture2D>(Native(texture));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(4, made->GetDataWidth());
    ::Material* a = NewMaterial("A");
    ::Material* b = NewMaterial("B");

    // The null in the middle shows that entries are not compacted: b must land in slot 2, not slot
    // 1.
    SetMaterials(MaterialArray({a, nullptr, b}));
    ASSERT_EQ(3, renderer->GetMaterialCount());
    EXPECT_EQ(a->GetInstanceID(), renderer->GetMaterialPPtr(0).GetInstanceID());
    EXPECT_EQ(kInstanceIDNone, renderer->GetMaterialPPtr(1).GetInstanceID()) << "a null entry is stored as id 0";
    EXPECT_EQ(b->GetInstanceID(), renderer->GetMaterialPPtr(2).GetInstanceID());
    EXPECT_EQ(a, Native(SharedMaterial()));

    // The shared setter replaces slot 0 and keeps the others.
    SetSharedMaterial(Wrap(b));
    EXPECT_EQ(3, renderer->GetMaterialCount());
    EXPECT_EQ(b->GetInstanceID(), renderer->GetMaterialPPtr(0).GetInstanceID());
    // Null clears slot 0 but does not remove it.
    SetSharedMaterial(nullptr);
    EXPECT_EQ(kInstanceIDNone, renderer->GetMaterialPPtr(0).GetInstanceID());
    EXPECT_EQ(nullptr, SharedMaterial());
}

TEST_F(RendererScripting, InstancesAreMadeOncePerSlotFromTheSharedMaterial)
{
    ::Material* a = NewMaterial("A");
    ::Material* b = NewMaterial("B");
    SetMaterials(MaterialArray({a, b}));

    kavrin::Object* first = InstanceMaterial();
    ::Material* instance = static_cast<::Material*>(Native(first));
    ASSERT_NE(nullptr, instance);
    // The getter created this material, so the test must hand it to TearDown's list.
    materials.push_back(instance);
    EXPECT_NE(a, instance);
    EXPECT_EQ(std::string("A (Instance)"), instance->GetName());
    EXPECT_EQ(renderer->GetInstanceID(), instance->GetOwner());
    EXPECT_EQ(instance->GetInstanceID(), renderer->GetMaterialPPtr(0).GetInstanceID()) << "the instance replaces the shared material";
    // Compares the script objects themselves, so the wrapper has to be the same one too, not just
    // the native material behind it.
    EXPECT_EQ(first, InstanceMaterial()) << "asked again: the same instance";
    EXPECT_EQ(instance, Native(SharedMaterial())) << "the slot now holds the instance";

    // Slot 0 already holds an instance and is returned as it is; slot 1 still holds b, so this
    // read instances it.
    const std::vector<Object*> all = Elements(Materials());
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(instance, all[0]);
    ASSERT_NE(nullptr, all[1]);
    EXPECT_NE(b, all[1]) << "every slot gets its own instance";
    // Only the second element is added, since the first is the instance already in the list.
    materials.push_back(static_cast<::Material*>(all[1]));
    EXPECT_EQ(std::string("B (Instance)"), all[1]->GetName());
    EXPECT_EQ(all[1]->GetInstanceID(), renderer->GetMaterialPPtr(1).GetInstanceID());
    EXPECT_EQ(all, Elements(Materials())) << "no new instances on the second read";
}

TEST_F(RendererScripting, EmptyListsNullsAndTheInstanceOfNothing)
{
    // A renderer added at run time starts with one empty slot; this one has none.
    EXPECT_EQ(1, renderer->GetMaterialCount());
    // Drops the single starting slot so that the reads below meet a list of length zero.
    renderer->SetMaterialCount(0);
    EXPECT_EQ(0, renderer->GetMaterialCount());
    EXPECT_EQ(nullptr, SharedMaterial());
    EXPECT_EQ(0, renderer->GetMaterialCount()) << "reading the shared material changes nothing";
    kavrin::Array* none = Materials();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->length);

    // Asking for the instance of a renderer without materials makes one slot and a new material.
    kavrin::Object* made = InstanceMaterial();
    ASSERT_NE(nullptr, made);
    // Kept for TearDown, because emptying the renderer's list further down does not destroy the
    // material.
    materials.push_back(static_cast<::Material*>(Native(made)));
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(made), renderer->GetMaterialPPtr(0).GetInstanceID());

    SetMaterials(MaterialArray({}));
    EXPECT_EQ(0, renderer->GetMaterialCount()) << "an empty array empties the list";
    // A null array is refused by name and changes nothing.
    renderer->SetMaterialCount(2);
    const scripttest::Raised refused = scripttest::RaisedBy([&] { SetMaterials(nullptr); });
    EXPECT_EQ("System.ArgumentNullException", refused.type);
    // The count was set to 2 beforehand so that a list emptied or resized by the refused call
    // would show.
    EXPECT_EQ(2, renderer->GetMaterialCount());
    // Back to no slots, so the next call has to grow the list from 0 to 1 even though the material
    // it sets is null.
    SetMaterials(MaterialArray({}));
    SetSharedMaterial(nullptr);
    EXPECT_EQ(1, renderer->GetMaterialCount()) << "setting a material makes room for it";
}

TEST_F(RendererScripting, BoundsAreTheWorldBoxOfTheGameObjectsRenderer)
{
    auto bounds = [this] { return Invoke<ScriptBounds>(M("Renderer", "get_bounds", {}), script); };
    ScriptBounds none = bounds();
    EXPECT_EQ(0.0f, none.cx);
    EXPECT_EQ(0.0f, none.ex) << "no transform data: the zero box";

    // The box is given as centre and extents. All six numbers differ, so a swapped or misplaced
    // component cannot pass unnoticed.
    gTransformInfo.worldAABB = AABB(Vector3f(1.0f, -2.0f, 3.5f), Vector3f(0.5f, 4.0f, 2.0f));
    gTransformQueries = 0;
    SetRendererTransformInfoQuery(&FakeTransformQuery);
    // Read exactly once after the counter was reset, as the next check expects one query.
    const ScriptBounds box = bounds();
    EXPECT_EQ(1, gTransformQueries) << "the renderer's transform data is brought up to date first";
    const float expected[6] = {1.0f, -2.0f, 3.5f, 0.5f, 4.0f, 2.0f};
    const float got[6] = {box.cx, box.cy, box.cz, box.ex, box.ey, box.ez};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], got[i]) << i;
}
