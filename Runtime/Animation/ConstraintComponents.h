#pragma once

// Constraint components: behaviours that drive their transform from a weighted list of source
// transforms. Each kind turns itself into a ConstraintJobRecord on the main thread; the
// ConstraintManager orders, evaluates and writes them back once a frame. The classes are not in
// the program's registration list: a program that uses them registers them itself.

#include "Runtime/Animation/ConstraintEvaluation.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Transform/Transform.h"

struct ConstraintSource
{
    PPtr<Transform> transform;
    float weight;
};

class ConstraintComponent : public Behaviour
{
    ZOLVA_DECLARE_CLASS(ConstraintComponent, Behaviour)
public:
    ConstraintComponent(MemLabelId label, ObjectCreationMode mode);
    ~ConstraintComponent() override;

    virtual float GetWeight() const { return m_Weight; }
    virtual bool IsConstraintActive() const { return m_Active; }
    virtual bool GetUseOffsetsAndAxes() const { return m_UseOffsetsAndAxes; }
    virtual const dynamic_array<ConstraintSource>& GetSources() const { return m_Sources; }
    // 0: the component's rest values, offsets (with S) and masks (with S); 1: neutral; 2: neutral
    // at full weight; 3: neutral but for the offsets.
    virtual int32_t GetEvaluationMode() const { return m_EvaluationMode; }

    // The record of this kind; the kind is 0 for the abstract base.
    virtual ConstraintJobRecord BuildConstraintJobRecord() const;

    void AddToManager() override;
    void RemoveFromManager() override;
    // Called by the manager's pass: joins the frame's list of constraints.
    void Update() override;

    float m_Weight;
    bool m_Active;
    bool m_UseOffsetsAndAxes;
    int32_t m_EvaluationMode;
    dynamic_array<ConstraintSource> m_Sources;
    BehaviourListNode m_ManagerNode;

protected:
    // The common fields: weight per the mode table, kept sources and their zero offsets, and the
    // constrained transform.
    void FillCommon(ConstraintJobRecord& record, int32_t kind, bool clampWeight) const;
    bool UsesRestValues() const { return GetEvaluationMode() == 0; }
    bool UsesOffsets() const { return GetEvaluationMode() == 3 || (GetEvaluationMode() == 0 && GetUseOffsetsAndAxes()); }
    int32_t Masked(int32_t mask) const { return (GetEvaluationMode() == 0 && GetUseOffsetsAndAxes()) ? (mask & 7) : 7; }
};

class PositionConstraint : public ConstraintComponent
{
    ZOLVA_DECLARE_CLASS(PositionConstraint, ConstraintComponent)
public:
    PositionConstraint(MemLabelId label, ObjectCreationMode mode);
    ConstraintJobRecord BuildConstraintJobRecord() const override;
    Vector3f m_RestTranslation;
    Vector3f m_OffsetTranslation;
    int32_t m_AxisMask;
};

class RotationConstraint : public ConstraintComponent
{
    ZOLVA_DECLARE_CLASS(RotationConstraint, ConstraintComponent)
public:
    RotationConstraint(MemLabelId label, ObjectCreationMode mode);
    ConstraintJobRecord BuildConstraintJobRecord() const override;
    Vector3f m_RestRotation;
    Vector3f m_OffsetRotation;
    int32_t m_AxisMask;
};

class ScaleConstraint : public ConstraintComponent
{
    ZOLVA_DECLARE_CLASS(ScaleConstraint, ConstraintComponent)
public:
    ScaleConstraint(MemLabelId label, ObjectCreationMode mode);
    ConstraintJobRecord BuildConstraintJobRecord() const override;
    Vector3f m_RestScale;
    Vector3f m_OffsetScale;
    int32_t m_AxisMask;
};

class ParentConstraint : public ConstraintComponent
{
    ZOLVA_DECLARE_CLASS(ParentConstraint, ConstraintComponent)
public:
    ParentConstraint(MemLabelId label, ObjectCreationMode mode);
    ConstraintJobRecord BuildConstraintJobRecord() const override;
    Vector3f m_RestTranslation;
    Vector3f m_RestRotation;
    dynamic_array<Vector3f> m_SourceTranslationOffsets;
    dynamic_array<Vector3f> m_SourceRotationOffsets;
    // One axis word: translation axes in bits 0-2, rotation axes in bits 3-5.
    uint32_t m_TranslationAxisMask : 3;
    uint32_t m_RotationAxisMask : 3;
};

class AimConstraint : public ConstraintComponent
{
    ZOLVA_DECLARE_CLASS(AimConstraint, ConstraintComponent)
public:
    AimConstraint(MemLabelId label, ObjectCreationMode mode);
    ConstraintJobRecord BuildConstraintJobRecord() const override;
    Vector3f m_RestRotation;
    Vector3f m_OffsetRotation;
    Vector3f m_AimAxis;
    Vector3f m_UpAxis;
    Vector3f m_WorldUpVector;
    PPtr<Transform> m_WorldUpObject;
    int32_t m_WorldUpMode;
    int32_t m_AxisMask;
};

class LookAtConstraint : public ConstraintComponent
{
    ZOLVA_DECLARE_CLASS(LookAtConstraint, ConstraintComponent)
public:
    LookAtConstraint(MemLabelId label, ObjectCreationMode mode);
    ConstraintJobRecord BuildConstraintJobRecord() const override;
    Vector3f m_RestRotation;
    Vector3f m_OffsetRotation;
    Vector3f m_UpAxis;
    PPtr<Transform> m_WorldUpObject;
    uint8_t m_UpFromObject;
};

// Evaluable: a constraint component, active and with at least one source entry.
bool IsEvaluableConstraint(Behaviour* behaviour);

class ConstraintManager : public BaseBehaviourManager
{
public:
    ConstraintManager();
    ~ConstraintManager() override;
    // The whole per-frame evaluation: order, groups, one job run per group, write-back.
    void Update() override;

    // For tests: how many job runs (groups) and write-backs that changed a transform the last
    // Update made.
    int GetLastGroupCount() const { return m_LastGroupCount; }
    int GetLastChangedCount() const { return m_LastChangedCount; }
    int GetLastMaxRangeCount() const { return m_LastMaxRangeCount; }

    JobFence m_Fence;

private:
    int m_LastGroupCount;
    int m_LastChangedCount;
    int m_LastMaxRangeCount;
};

// The single instance, or null while none exists.
ConstraintManager* GetConstraintManagerPtr();
// Make and drop the instance (the static-init node calls them; tests may too).
void CreateConstraintManager();
void DestroyConstraintManager();
// Constraint components alive now, made or destroyed on any thread.
size_t GetLiveConstraintCount();
// The step "PreLateUpdate/ConstraintManagerUpdate".
void ConstraintManagerUpdateCallback();
