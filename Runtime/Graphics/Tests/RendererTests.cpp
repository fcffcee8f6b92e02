/*
 * Checks a renderer in memory: its enabled state, the packed 64-bit sorting key, the material list
 * and the ownership of property sheets. A fixture makes the renderers, and a sheet class that
 * counts its destructions shows when references are let go. The count is global, so the tests that
 * use it reset it first. The sheet setters take over the caller's reference, so a new sheet handed
 * in dies with the renderer unless someone else retained it. A global test environment removes the
 * shared identity transform once the tests have run.
 */
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"

#include <gtest/gtest.h>

namespace
{
// Registration happens while globals are initialised, before the tests run. The test framework
// takes ownership of the environment and deletes it itself, so the pointer must not be deleted
// here.
testing::Environment* const g_RendererIdentityTransformEnvironment = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

    int g_SheetsDestroyed = 0;

    class CountedSheet : public ShaderPropertySheet
    {
    public:
        explicit CountedSheet(MemLabelId label) : ShaderPropertySheet(label) {}
        // The destructor is virtual in the base class, so the count also rises when the last
        // reference is released through a base pointer.
        ~CountedSheet() override { ++g_SheetsDestroyed; }
    };

    CountedSheet* NewSheet() { return NewSharedObject<CountedSheet>(kMemRenderer); }

    class RendererTest : public ObjectOperationsFixture
    {
    protected:
        MeshRenderer& MakeRenderer()
        {
            MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
            // Keeping the id and not the pointer means that a test may destroy the renderer itself
            // without leaving a dangling pointer in the list.
            m_Assets.push_back(renderer->GetInstanceID());
            return *renderer;
        }
    };

    TEST_F(RendererTest, RenderersHaveAnEnabledStateTransformsDoNot)
    {
        MeshRenderer& renderer = MakeRenderer();
        EXPECT_TRUE(renderer.HasEnabledState());
        EXPECT_TRUE(renderer.GetEnabled());
        renderer.SetEnabled(false);
        EXPECT_FALSE(renderer.GetEnabled());
        Transform& transform = MakeTransform("t");
        EXPECT_FALSE(transform.HasEnabledState());
        // A component without an enabled state still answers as enabled, so callers need not ask
        // HasEnabledState first.
        EXPECT_TRUE(transform.GetEnabled());
    }

    TEST_F(RendererTest, TheSortingWordOrdersByLayerThenOrder)
    {
        MeshRenderer& renderer = MakeRenderer();
        // Layer and order are each stored with 0x8000 added, so 0 and 0 give 0x80008000. The upper
        // half holds the group index in its top 20 bits, all ones by default, and the group order
        // in the 12 bits below, zero by default.
        EXPECT_EQ(0x80008000u, (uint32_t)renderer.GetSortingWord());
        EXPECT_EQ(0xFFFFF000u, (uint32_t)(renderer.GetSortingWord() >> 32));
        EXPECT_EQ(0xFFFFFu, renderer.GetSortingGroupIndex(0));
        EXPECT_EQ(0u, renderer.GetSortingGroupOrder(3));
        EXPECT_EQ(1, renderer.GetSortingGroupSlotCount());

        const uint32_t first = BaseRenderer::ComputeSortingWordLow(-1, 5);
        const uint32_t second = BaseRenderer::ComputeSortingWordLow(1, -1);
        // -1 + 0x8000 = 0x7FFF and 5 + 0x8000 = 0x8005. The offset makes an unsigned comparison
        // follow the signed order; without it layer -1 would be 0xFFFF and sort after layer 1.
        EXPECT_EQ(0x7FFF8005u, first);
        EXPECT_EQ(0x80017FFFu, second);
        EXPECT_LT(first, second);
        EXPECT_EQ(0x00000000u, BaseRenderer::ComputeSortingWordLow(-32768, -32768));
        EXPECT_EQ(0xFFFFFFFFu, BaseRenderer::ComputeSortingWordLow(32767, 32767));

        renderer.SetSortingLayerValue(-1);
        renderer.SetSortingOrder(5);
        EXPECT_EQ(0xFFFFF0007FFF8005ull, renderer.GetSortingWord());
    }

    TEST_F(RendererTest, SortingGroupFieldsChangeOnlyTheirBits)
    {
        MeshRenderer& renderer = MakeRenderer();
        renderer.SetSortingOrder(7);
        // The low 44 bits are the group order, layer and order, that is, everything below the
        // group index.
        const uint64_t low44 = renderer.GetSortingWord() & 0xFFFFFFFFFFFull;
        renderer.SetSortingGroupIndex(0x12345678u, 3);
        // The index is cut to 20 bits, so 0x12345678 becomes 0x45678. There is a single slot, so
        // the value set through slot 3 is read back through slots 0 and 9.
        EXPECT_EQ(0x45678u, renderer.GetSortingGroupIndex(0));
        EXPECT_EQ(0x45678u, renderer.GetSortingGroupIndex(9));
        EXPECT_EQ(low44, renderer.GetSortingWord() & 0xFFFFFFFFFFFull);
        renderer.SetSortingGroupOrder(0xABCDu, 0);
        EXPECT_EQ(0xBCDu, renderer.GetSortingGroupOrder(0));
        EXPECT_EQ(0x45678u, renderer.GetSortingGroupIndex(0));
        // Only the low 32 bits are compared now, because the group order just written, cut from
        // 0xABCD to 0xBCD, sits in bits 32 to 43.
        EXPECT_EQ((uint32_t)low44, (uint32_t)renderer.GetSortingWord());
        renderer.SetSortingWord(0x0123456789ABCDEFull);
        EXPECT_EQ(0x0123456789ABCDEFull, renderer.GetSortingWord());
        EXPECT_EQ(kInstanceIDNone, renderer.GetStaticBatchIndex());
    }

    TEST_F(RendererTest, MaterialAccessorsAndTheDestructorReleaseTheSheets)
    {
        Material& a = MakeAsset<Material>("a");
        Material& b = MakeAsset<Material>("b");
        MeshRenderer& renderer = MakeRenderer();
        renderer.SetMaterialCount(3);
        renderer.SetMaterial(PPtr<Material>(&a), 0);
        renderer.SetMaterial(PPtr<Material>(&b), 2);
        EXPECT_EQ(3, renderer.GetMaterialCount());
        EXPECT_EQ(a.GetInstanceID(), renderer.GetMaterialPPtr(0).GetInstanceID());
        EXPECT_EQ(kInstanceIDNone, renderer.GetMaterialPPtr(1).GetInstanceID());
        EXPECT_EQ(b.GetInstanceID(), renderer.GetMaterialPPtr(2).GetInstanceID());
        // Through the data interface too.
        BaseRenderer& base = renderer;
        EXPECT_EQ(3, base.GetMaterialCount());
        EXPECT_EQ(b.GetInstanceID(), base.GetMaterialPPtr(2).GetInstanceID());

        // Three materials, no per-material sheets: only the renderer-wide sheet is released.
        g_SheetsDestroyed = 0;
        CountedSheet* wide = NewSheet();
        wide->Retain();     // a render node's reference
        renderer.SetCustomProperties(wide);
        DestroySingleObject(&renderer);
        // The sheet had two references, one handed to the renderer and one from Retain. Destroying
        // the renderer drops exactly one, so the sheet lives until the Release below.
        EXPECT_EQ(1, wide->GetRefCount());
        EXPECT_EQ(0, g_SheetsDestroyed);
        wide->Release();
        EXPECT_EQ(1, g_SheetsDestroyed);
    }

    TEST_F(RendererTest, PerMaterialSheetsAreReleasedInOrderAndOnShrinking)
    {
        g_SheetsDestroyed = 0;
        MeshRenderer& renderer = MakeRenderer();
        renderer.SetMaterialCount(3);
        renderer.SetMaterialProperties(0, NewSheet());
        renderer.SetMaterialProperties(2, NewSheet());
        EXPECT_EQ(3u, renderer.GetMaterialPropertiesCount());
        renderer.SetMaterialCount(1);
        // Shrinking to one slot drops slots 1 and 2. Slot 1 never had a sheet, so only one is
        // destroyed.
        EXPECT_EQ(1, g_SheetsDestroyed);
        EXPECT_EQ(1u, renderer.GetMaterialPropertiesCount());
        renderer.SetCustomProperties(NewSheet());
        DestroySingleObject(&renderer);
        // The renderer's end adds the sheet of slot 0 and the renderer-wide one to the count: 1 +
        // 2 = 3.
        EXPECT_EQ(3, g_SheetsDestroyed);
    }

    TEST_F(RendererTest, MaterialsSurviveACopyThroughTheirSerializedForm)
    {
        Material& a = MakeAsset<Material>("a");
        MeshRenderer& source = MakeRenderer();
        source.SetMaterialCount(1);
        source.SetMaterial(PPtr<Material>(&a), 0);
        // Order -3 and the disabled state differ from a new renderer's values, so finding them in
        // the target proves that they came from the data.
        source.SetSortingOrder(-3);
        source.SetEnabled(false);
        WrittenData data;
        WriteObject(source, data);
        MeshRenderer& target = MakeRenderer();
        ReadObject(target, data);
        EXPECT_EQ(1, target.GetMaterialCount());
        EXPECT_EQ(a.GetInstanceID(), target.GetMaterialPPtr(0).GetInstanceID());
        EXPECT_EQ(-3, target.GetSortingOrder());
        EXPECT_EQ(source.GetSortingWord(), target.GetSortingWord());
        EXPECT_FALSE(target.GetEnabled());
    }
}
