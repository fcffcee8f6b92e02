/*
 * Feeds the 2D physics tuning values to the running solver and answers which layers collide.
 * Values come from the constructor, Reset or Transfer; AwakeFromLoad then clamps them, copies the
 * gravity into the world and calls PublishSolverSettings, which fills the solver's global b2_
 * variables. Those globals are copies, so a field assigned directly reaches the solver at the next
 * publish. The layer matrix takes no part in publishing: it is read in place, one bit per pair of
 * layers, a set bit meaning that they collide. InitializeClass and CleanupClass create and destroy
 * the world that these settings act on.
 */
#include "Modules/Physics2D/Physics2DSettings.h"

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2Settings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(Physics2DSettings, 19, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)
INSTANTIATE_TEMPLATE_TRANSFER(Physics2DSettings)

namespace
{
const float kSettings2DDegreesToRadians = 0.017453292f;
const int32_t kSettings2DMaxJobItems = 1000000;
// The lower bound is above zero, so a tolerance loaded as 0 or as a negative number becomes
// 0.0001.
const float kSettings2DMinTolerance = 0.0001f;
const float kSettings2DMaxTolerance = 1000000.0f;
const float kSettings2DMaxContactOffset = 1.0f;

// Brings a value into 0.0001..upper. With an upper of 1, an input of 5 gives 1 and an input of -2
// gives 0.0001.
float ClampSettings2DFloat(float value, float upper)
{
    // NaN compares false both ways and would slip through a clamp into the solver.
    if (std::isnan(value))
        return kSettings2DMinTolerance;
    return std::clamp(value, kSettings2DMinTolerance, upper);
}
}

// The cast yields null for an entry of another type as well as for an empty one, so callers have
// to test the result.
Physics2DSettings* GetPhysics2DSettings()
{
    return dynamic_zolva_cast<Physics2DSettings>(GetManagerFromContext(ManagerContext::kPhysics2DSettings));
}

void PhysicsJobOptions2D::ClampToLimits()
{
    // Integers() exposes the options as one run of kIntegerCount integers, so a single loop bounds
    // them all: 0 becomes 1 and 2000000 becomes 1000000.
    int32_t* values = Integers();
    for (int i = 0; i < kIntegerCount; ++i)
        values[i] = std::clamp(values[i], (int32_t)1, kSettings2DMaxJobItems);
}

// Leaves the layer matrix empty; Reset or a load gives it rows, and until then
// GetIgnoreLayerCollision answers that layers collide. The numbers are repeated in Reset, so a
// changed default belongs in both places.
Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Gravity(0.0f, -9.81f),
      m_VelocityIterations(8),
      m_PositionIterations(3),
      m_VelocityThreshold(1.0f),
      m_MaxLinearCorrection(0.2f),
      m_MaxAngularCorrection(8.0f),
      m_MaxTranslationSpeed(100.0f),
      m_MaxRotationSpeed(360.0f),
      m_DefaultContactOffset(0.01f),
      m_BaumgarteScale(0.2f),
      m_BaumgarteTimeOfImpactScale(0.75f),
      m_TimeToSleep(0.5f),
      m_LinearSleepTolerance(0.01f),
      m_AngularSleepTolerance(2.0f),
      m_QueriesHitTriggers(true),
      m_QueriesStartInColliders(true),
      m_CallbacksOnDisable(true),
      m_AutoSyncTransforms(true),
      m_AutoSimulation(true),
      m_LayerCollisionMatrix(label)
{
}

Physics2DSettings::~Physics2DSettings()
{
    m_LayerCollisionMatrix.clear_dealloc();
}

void Physics2DSettings::InitializeClass()
{
    // The name conversions are registered once per process, even if the class is initialized again
    // after a cleanup.
    static bool s_RenamesRegistered = false;
    if (!s_RenamesRegistered)
    {
        s_RenamesRegistered = true;
        // Data saved under the three old names is read into the fields that now carry the new
        // ones.
        RegisterAllowNameConversion("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
        RegisterAllowNameConversion("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
        RegisterAllowNameConversion("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    }
    // The IsRegistered test keeps a second initialization from adding the callback twice.
    CallbackArray& afterUnload = GlobalCallbacks::Get().afterGameSceneUnload;
    if (!afterUnload.IsRegistered(&PhysicsManager2D::ResetWorldIfEmpty))
        afterUnload.Register(&PhysicsManager2D::ResetWorldIfEmpty);
    // The world starts without gravity; AwakeFromLoad puts in the configured vector once the
    // settings are loaded.
    GetPhysicsManager2D().CreateWorld(b2Vec2(0.0f, 0.0f));
    PhysicsManager2D::InstallPlayerLoopSteps();
    PhysicsManager2D::InstallCameraRaycast();
    // An interface that is already set stays in place; CleanupClass likewise withdraws the
    // interface only if it is this manager.
    if (GetPhysics2DInterface() == nullptr)
        SetPhysics2DInterface(&GetPhysicsManager2D());
}

void Physics2DSettings::CleanupClass()
{
    GetPhysicsManager2D().DestroyWorld();
    if (GetPhysics2DInterface() == &GetPhysicsManager2D())
        SetPhysics2DInterface(nullptr);
}

// The order of the calls is the order of the serialized data, so moving a line changes the layout
// for formats that store no names. Reading does no range checks; CheckConsistency does them
// afterwards.
template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Gravity travels through a serializable wrapper, so a read has to copy the result back into
    // the field. On a write the wrapper already holds the current value.
    SerializedVector2f gravity(m_Gravity);
    transfer.Transfer(gravity, "m_Gravity");
    if (transfer.IsReading())
        m_Gravity = gravity.Get();
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_VelocityIterations);
    TRANSFER(m_PositionIterations);
    TRANSFER(m_VelocityThreshold);
    TRANSFER(m_MaxLinearCorrection);
    TRANSFER(m_MaxAngularCorrection);
    TRANSFER(m_MaxTranslationSpeed);
    TRANSFER(m_MaxRotationSpeed);
    TRANSFER(m_BaumgarteScale);
    TRANSFER(m_BaumgarteTimeOfImpactScale);
    TRANSFER(m_TimeToSleep);
    TRANSFER(m_LinearSleepTolerance);
    TRANSFER(m_AngularSleepTolerance);
    TRANSFER(m_DefaultContactOffset);
    transfer.Transfer(m_JobOptions, "m_JobOptions", kTransferMetaFlag0x800000);
    transfer.Align();
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_QueriesStartInColliders);
    TRANSFER(m_CallbacksOnDisable);
    TRANSFER(m_AutoSyncTransforms);
    // The five one-byte switches end at an uneven offset, so the stream is padded before the
    // matrix begins.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kTransferMetaFlag0x1);
    transfer.Align();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_JobOptions.ClampToLimits();
    // Iteration counts have a lower bound of 1 but no upper one, so a large count is kept and
    // costs time in each step.
    m_VelocityIterations = std::max(m_VelocityIterations, (int32_t)1);
    m_PositionIterations = std::max(m_PositionIterations, (int32_t)1);
    float* const tolerances[] = {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection,
                                 &m_MaxTranslationSpeed, &m_MaxRotationSpeed, &m_BaumgarteScale,
                                 &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance,
                                 &m_AngularSleepTolerance};
    for (float* value : tolerances)
        *value = ClampSettings2DFloat(*value, kSettings2DMaxTolerance);
    // The contact offset is clamped apart from the other tolerances because its ceiling is 1, not
    // 1000000.
    m_DefaultContactOffset = ClampSettings2DFloat(m_DefaultContactOffset, kSettings2DMaxContactOffset);
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_DefaultContactOffset = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_CallbacksOnDisable = true;
    m_AutoSyncTransforms = true;
    m_AutoSimulation = true;
    m_JobOptions = PhysicsJobOptions2D();
    // The resize leaves the rows with undefined contents, so the loop must fill them all. All bits
    // set means that each layer collides with each of the 32 layers.
    m_LayerCollisionMatrix.resize_uninitialized(kLayerCount);
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = 0xFFFFFFFFu;
    // Publishes the defaults to the solver at once; the world's gravity is left as it was until
    // AwakeFromLoad runs.
    PublishSolverSettings();
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Must come before publishing, since PublishSolverSettings copies the fields without checking
    // them.
    CheckConsistency();
    if (b2World* world = GetPhysicsManager2D().GetWorld())
    {
        world->m_gravity = b2Vec2(m_Gravity.x, m_Gravity.y);
        // Bodies asleep under the old gravity would hang in the air under the new one.
        if (m_Gravity.x != 0.0f || m_Gravity.y != 0.0f)
        {
            for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
            {
                // Only dynamic bodies with a nonzero gravity scale respond to gravity, so static,
                // kinematic and unscaled bodies may go on sleeping.
                if (body->GetType() == b2_dynamicBody && body->m_gravityScale != 0.0f && !body->IsAwake())
                    body->SetAwake(true);
            }
        }
    }
    PublishSolverSettings();
    if (m_AutoSimulation && GetPhysics2DInterface() != nullptr)
        GetPhysicsManager2D().ResetContactsOutsidePlay();
}

void Physics2DSettings::PublishSolverSettings() const
{
    b2_defaultContactOffset = m_DefaultContactOffset;
    b2_velocityThreshold = m_VelocityThreshold;
    b2_maxLinearCorrection = m_MaxLinearCorrection;
    // Angles are set in degrees but the solver works in radians: the default 8 becomes about
    // 0.1396.
    b2_maxAngularCorrection = m_MaxAngularCorrection * kSettings2DDegreesToRadians;
    b2_maxTranslation = m_MaxTranslationSpeed;
    b2_maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    b2_maxRotation = m_MaxRotationSpeed * kSettings2DDegreesToRadians;
    // Squares the converted radians, not the degrees: 360 gives about 6.283 and a square of about
    // 39.48. The squares are stored beside the limits and must change together with them.
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_baumgarte = m_BaumgarteScale;
    b2_toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    b2_timeToSleep = m_TimeToSleep;
    b2_linearSleepTolerance = m_LinearSleepTolerance;
    b2_angularSleepTolerance = m_AngularSleepTolerance * kSettings2DDegreesToRadians;
    b2_jobOptions = m_JobOptions;
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA > kMaxLayer || layerB < 0 || layerB > kMaxLayer)
    {
        ErrorStringFormat("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", (int)kMaxLayer);
        return false;
    }
    // A matrix loaded short counts its missing rows as colliding.
    if ((size_t)layerA >= m_LayerCollisionMatrix.size())
        return false;
    // Reads the row of layerA alone, which is enough for pairs set by IgnoreLayerCollision because
    // it writes both rows. For layers 3 and 5 it tests bit 5 (0x20) of row 3; a clear bit means
    // ignored.
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

void Physics2DSettings::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (layerA < 0 || layerA > kMaxLayer || layerB < 0 || layerB > kMaxLayer)
    {
        ErrorStringFormat("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", (int)kMaxLayer);
        return;
    }
    // Both rows are indexed below, so a matrix that was loaded short is first grown to 32 rows.
    // The new rows are all ones, which keeps the answer that GetIgnoreLayerCollision gave for them
    // while they were missing.
    if (m_LayerCollisionMatrix.size() < (size_t)kLayerCount)
    {
        const size_t old = m_LayerCollisionMatrix.size();
        m_LayerCollisionMatrix.resize_uninitialized(kLayerCount);
        for (size_t i = old; i < (size_t)kLayerCount; ++i)
            m_LayerCollisionMatrix[i] = 0xFFFFFFFFu;
    }
    // Ignoring layers 3 and 5 clears 0x20 in row 3 and 0x08 in row 5. With equal layers both
    // statements touch the same bit, which does no harm.
    const uint32_t bitB = 1u << layerB, bitA = 1u << layerA;
    if (ignore)
    {
        m_LayerCollisionMatrix[layerA] &= ~bitB;
        m_LayerCollisionMatrix[layerB] &= ~bitA;
    }
    else
    {
        m_LayerCollisionMatrix[layerA] |= bitB;
        m_LayerCollisionMatrix[layerB] |= bitA;
    }
}
