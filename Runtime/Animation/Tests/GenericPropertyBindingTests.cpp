#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // A light-like table: its values live in the test asset's fields.
    float GetIntensity(Object& target) { return (float)static_cast<OpsAsset&>(target).m_Value / 100.0f; }
    void SetIntensity(Object& target, float value) { static_cast<OpsAsset&>(target).m_Value = (int32_t)(value * 100.0f); }
    float GetHalo(Object& target) { return BoolToAnimatedFloat(static_cast<OpsAsset&>(target).m_Value != 0); }
    void SetHalo(Object& target, float value) { static_cast<OpsAsset&>(target).m_Value = AnimatedFloatToBool(value) ? 1 : 0; }

    uint32_t Crc(const char* text) { return ComputeCRC32(text, strlen(text)); }

    class GenericPropertyBindingTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            m_Light.AddProperty("m_Color.r", &ValueTypeRecord::Float, &GetIntensity, &SetIntensity);
            m_Light.AddProperty("m_DrawHalo", &ValueTypeRecord::Bool, &GetHalo, &SetHalo);
            m_Light.AddProperty("m_Intensity", &ValueTypeRecord::Float, &GetIntensity, &SetIntensity);
        }
        GenericPropertyBinding m_Light;
    };

    TEST_F(GenericPropertyBindingTest, GeneratingABindingStoresTheHashAndTheIntegerFlag)
    {
        GenericBinding binding = {};
        EXPECT_TRUE(m_Light.GenerateBinding("m_Intensity", false, binding));
        EXPECT_EQ(Crc("m_Intensity"), binding.attribute);
        EXPECT_EQ(0, binding.isIntCurve);
        EXPECT_EQ(0xCBF43926u, Crc("123456789"));

        GenericBinding untouched = {};
        untouched.attribute = 77;
        EXPECT_FALSE(m_Light.GenerateBinding("m_Unknown", false, untouched));
        EXPECT_FALSE(m_Light.GenerateBinding("m_Intensity", true, untouched));
        EXPECT_EQ(77u, untouched.attribute);
    }

    TEST_F(GenericPropertyBindingTest, BindingResolvesTheEntryAndRefusesObjectReferenceCurves)
    {
        OpsAsset& light = MakeAsset<OpsAsset>("light");
        GenericBinding binding = {};
        ASSERT_TRUE(m_Light.GenerateBinding("m_DrawHalo", false, binding));
        BoundCurve bound = {};
        bound.targetObject = &light;
        EXPECT_EQ(&ValueTypeRecord::Bool, m_Light.BindValue(light, binding, bound));
        EXPECT_EQ(1, bound.customBoundIndex);

        binding.isPPtrCurve = 1;
        EXPECT_EQ(nullptr, m_Light.BindValue(light, binding, bound));
        GenericBinding unknown = {};
        unknown.attribute = Crc("m_Range");
        EXPECT_EQ(nullptr, m_Light.BindValue(light, unknown, bound));
        EXPECT_EQ(kInstanceIDNone, m_Light.GetPPtrValue(bound));
        EXPECT_EQ(core::string(), m_Light.SerializedPropertyPathToCurveAttribute(light, "m_DrawHalo"));
    }

    TEST_F(GenericPropertyBindingTest, BoolPropertiesSwitchOutsideTheDeadBand)
    {
        OpsAsset& light = MakeAsset<OpsAsset>("light");
        GenericBinding binding = {};
        ASSERT_TRUE(m_Light.GenerateBinding("m_DrawHalo", false, binding));
        BoundCurve bound = {};
        bound.targetObject = &light;
        ASSERT_NE(nullptr, m_Light.BindValue(light, binding, bound));
        const struct
        {
            float value;
            float expected;
        } cases[] = {{0.5f, 1.0f}, {0.0005f, 0.0f}, {-0.5f, 1.0f}, {-0.0005f, 0.0f}, {0.0011f, 1.0f}};
        for (const auto& c : cases)
        {
            m_Light.SetFloatValue(bound, c.value);
            EXPECT_EQ(c.expected, m_Light.GetFloatValue(bound)) << c.value;
        }
        EXPECT_EQ(3, AnimatedFloatToInt(2.5f));
        EXPECT_EQ(-2, AnimatedFloatToInt(-2.5f));
        EXPECT_EQ(2, AnimatedFloatToInt(2.49f));
    }

    TEST_F(GenericPropertyBindingTest, TheTableHoldsAtMostSixteenProperties)
    {
        GenericPropertyBinding table;
        for (int i = 0; i < 17; ++i)
            table.AddProperty(("p" + std::to_string(i)).c_str(), &ValueTypeRecord::Float, &GetIntensity, &SetIntensity);
        EXPECT_EQ(16u, table.GetPropertyCount());
        GenericBinding binding = {};
        EXPECT_TRUE(table.GenerateBinding("p15", false, binding));
        EXPECT_FALSE(table.GenerateBinding("p16", false, binding));
    }

    class FakeAnimation : public IAnimation
    {
    public:
        void RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding) override
        {
            registeredType = &type;
            index = bindingType;
        }
        const RTTI* registeredType = nullptr;
        int index = -1;
    };

    TEST_F(GenericPropertyBindingTest, TheRendererTableFlagsTheSortingOrderAsInteger)
    {
        FakeAnimation module;
        SetAnimationInterface(&module);
        Renderer::CleanupClass();
        Renderer::InitializeClass();
        GenericPropertyBinding* table = GetRendererAnimationBinding();
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(TypeOf<Renderer>(), module.registeredType);
        EXPECT_EQ(26, module.index);

        GenericBinding order = {};
        EXPECT_TRUE(table->GenerateBinding("m_SortingOrder", false, order));
        EXPECT_EQ(Crc("m_SortingOrder"), order.attribute);
        EXPECT_EQ(1, order.isIntCurve);

        GameObject& go = MakeObject("go");
        MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
        go.AddComponentInternal(renderer);
        BoundCurve bound = {};
        bound.targetObject = renderer;
        EXPECT_EQ(&ValueTypeRecord::Int, table->BindValue(*renderer, order, bound));
        table->SetFloatValue(bound, 4.5f);
        EXPECT_EQ(5, renderer->GetSortingOrder());
        EXPECT_EQ(0x80008005u, (uint32_t)renderer->GetSortingWord());

        GenericBinding shadows = {};
        EXPECT_TRUE(table->GenerateBinding("m_ReceiveShadows", false, shadows));
        EXPECT_EQ(0, shadows.isIntCurve);
        BoundCurve shadowBound = {};
        shadowBound.targetObject = renderer;
        EXPECT_EQ(&ValueTypeRecord::Bool, table->BindValue(*renderer, shadows, shadowBound));
        table->SetFloatValue(shadowBound, 0.0f);
        EXPECT_FALSE(renderer->GetReceiveShadows());

        Renderer::CleanupClass();
        SetAnimationInterface(nullptr);
        EXPECT_EQ(nullptr, GetRendererAnimationBinding());
    }
}
