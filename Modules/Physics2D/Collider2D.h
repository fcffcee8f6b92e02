#pragma once

// The abstract component that puts a game object into the 2D world. It owns the solver fixtures
// made from its subclass's geometry (CreateShapes) and keeps them in step with its enabled state,
// its game object's activity, its material, its trigger flag and its offset. No rigid-body
// component exists in this program, so every collider's fixtures sit on the world's ground body.
// Main thread.

#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class b2Body;
class b2Fixture;
class b2Shape;
class Rigidbody2D;

class Collider2D : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Collider2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider2D(MemLabelId label, ObjectCreationMode mode);
    ~Collider2D() override;
    void MainThreadCleanup() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    enum DestroyKind { kDestroyRebuild = 0, kDestroyDeactivate = 1, kDestroyDisable = 2, kDestroyRebuildExcluding = 3 };
    enum ShapeCreationState { kShapesMade = 0, kNoShape = 1, kPiecesDropped = 2 };

    virtual void DestroyShapes(int kind, bool flag);
    virtual void Recreate(Rigidbody2D* excluded);
    virtual void SetOffset(const Vector2f& offset);
    // 0: cannot be used by a composite; 1: gives polygon shapes; 2: gives integer paths.
    virtual int GetCompositeCapability() const = 0;
    // Appends newly made solver shapes (in the world's block allocator) for the collider placed by
    // matrix; false when none could be made.
    virtual bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix) = 0;

    // Makes the fixtures; false (and none) on an inactive object, a disabled collider or geometry
    // that yields no shape.
    bool Create(Rigidbody2D* excluded);

    void SetIsTrigger(bool value);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetMaterial(InstanceID material);
    void ApplyMaterial();
    // The collider's material, else the settings' default material, else 0.4 and 0.
    void GetMaterialValues(float& friction, float& bounciness) const;
    // Refilters the fixtures, wakes their body and mixes the friction and restitution of every
    // contact of that body again.
    void RefreshShapes();
    b2Body* GetAttachedBody() const;
    // After an automatic transform sync: whether any fixture's shape holds the point.
    bool OverlapPoint(const Vector2f& point) const;
    // Whether the placement now differs from the one the shapes were made for: a body scale
    // further than 1e-5 away, or a matrix element differing by more than 1e-5.
    bool NeedsShapeRebuild() const;
    // Always null: no rigid-body component exists in this program.
    Rigidbody2D* FindAttachedRigidbody(bool search) const;
    Collider2D* FindCompositeCollider(Rigidbody2D* rigidbody) const;

    const Vector2f& GetOffset() const { return m_Offset; }
    float GetDensity() const { return m_Density; }
    void SetDensity(float density) { m_Density = density; }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    void SetUsedByComposite(bool value) { m_UsedByComposite = value; }
    const PPtr<PhysicsMaterial2D>& GetMaterial() const { return m_Material; }
    int GetShapeCreationState() const { return m_ShapeCreationState; }
    const dynamic_array<b2Fixture*>& GetShapes() const { return m_Shapes; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }
    const Vector3f& GetShapeBodyScale() const { return m_ShapeBodyScale; }

    // Two offsets closer than this (squared) are the same offset.
    static constexpr float kOffsetTolerance2 = 1e-10f;

protected:
    PPtr<PhysicsMaterial2D> m_Material;
    Vector2f m_Offset;
    float m_Density;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    bool m_UsedByComposite;
    int32_t m_ShapeCreationState;
    dynamic_array<b2Fixture*> m_Shapes;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_ShapeBodyScale;

private:
    // The body the fixtures go on (the ground body) and the collider-to-body matrix.
    b2Body* ComputeShapeMatrix(Matrix4x4f& matrix) const;
    void WakeTouchingBodies();
};
