#pragma once

// The project-wide settings of 2D physics: gravity, solver iterations and tolerances, the query
// and callback switches, the job sizes of the multithreaded step and the 32 x 32 layer collision
// matrix. Applying them (after a load or a change) clamps them, pushes the gravity into the world
// and publishes the solver's tuning values. Entry 14 of the manager context. Main thread.

#include "Modules/Physics2D/PhysicsJobOptions2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

class Physics2DSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(Physics2DSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    enum { kLayerCount = 32, kMaxLayer = kLayerCount - 1 };
    // True when layers a and b do not collide. A layer outside 0..31 is logged and answered false,
    // so such layers collide.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Sets or clears the pair in both rows; layers outside 0..31 are logged and change nothing.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);

    // Writes the solver's process-wide tuning values from these settings.
    void PublishSolverSettings() const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity) { m_Gravity = gravity; }
    const PPtr<PhysicsMaterial2D>& GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PhysicsMaterial2D* material) { m_DefaultMaterial = material; }

    // The fields, read directly by the manager, the queries and the contact code.
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_DefaultContactOffset;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_CallbacksOnDisable;
    bool m_AutoSyncTransforms;
    bool m_AutoSimulation;
    PhysicsJobOptions2D m_JobOptions;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
};

// The settings of the manager context (null when the entry holds none).
Physics2DSettings* GetPhysics2DSettings();
