#pragma once

// A component whose serialized fields cover the value kinds bindings write, and a fixture that
// gives each test a fresh binding context (class ids 915601-915699).

#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Math/Color.h"

#include <vector>

class AnimBindProbe : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(AnimBindProbe, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimBindProbe(MemLabelId label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    float m_Speed;
    int32_t m_Count;
    bool m_Visible;
    // Stored as a byte; animated as a boolean.
    uint8_t m_Flagged;
    // A byte without the boolean flag.
    uint8_t m_Plain;
    // Marked not animatable.
    float m_Hidden;
    ColorRGBAf m_Tint;
    std::vector<int> m_AwakeModes;
};

class AnimationBindingFixture : public ObjectOperationsFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    GenericBindingContext& Context() { return *GetGenericBindingContext(); }
};
