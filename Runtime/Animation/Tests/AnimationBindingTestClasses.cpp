/*
 * Implements a probe component that records its awake calls and serializes one field per value
 * kind, and a fixture that swaps the global binding context around each test.
 */
#include "Runtime/Animation/Tests/AnimationBindingTestClasses.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Serialization/TransferUtility.h"

ZOLVA_IMPLEMENT_CLASS(AnimBindProbe, 915601, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(AnimBindProbe, "Test");
IMPLEMENT_OBJECT_SERIALIZE(AnimBindProbe)

AnimBindProbe::AnimBindProbe(MemLabelId label, ObjectCreationMode mode)
    : Zolva::Component(label, mode), m_Speed(0.0f), m_Count(0), m_Visible(false), m_Flagged(0), m_Plain(0), m_Hidden(0.0f),
      m_Tint(0.0f, 0.0f, 0.0f, 0.0f)
{
}

void AnimBindProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Kept in call order, so a test can see how often and in which mode the object was awakened.
    m_AwakeModes.push_back((int)mode);
}

template<class TransferFunction>
void AnimBindProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Speed);
    TRANSFER(m_Count);
    TRANSFER(m_Visible);
    transfer.Transfer(m_Flagged, "m_Flagged", kAnimatedBoolMetaFlag);
    TRANSFER(m_Plain);
    // Three one-byte fields precede this, so one padding byte follows them and m_Hidden starts on
    // a 4-byte boundary.
    transfer.Align();
    transfer.Transfer(m_Hidden, "m_Hidden", kNotAnimatableMetaFlag);
    TRANSFER(m_Tint);
}

void AnimationBindingFixture::SetUp()
{
    ObjectOperationsFixture::SetUp();
    // The base fixture is set up first and torn down last, so the context is replaced while the
    // base set-up is in force.
    DestroyGenericBindingContext();
    CreateGenericBindingContext();
}

void AnimationBindingFixture::TearDown()
{
    // Later tests find a context, as they would after start-up, without this test's tables.
    DestroyGenericBindingContext();
    CreateGenericBindingContext();
    ObjectOperationsFixture::TearDown();
}
