/*
 * Turns a collider's geometry into fixtures on the world's ground body and remakes or removes them
 * as its state changes. Create has the subclass make temporary shapes for the current placement,
 * makes one fixture from each and gives the shapes back. DestroyShapes undoes this, and its kind
 * decides what becomes of the contact pairs held by the manager. Recreate runs the two in turn for
 * a new trigger flag or offset, while a new material is written straight into the live fixtures.
 * The placement used is remembered, so that NeedsShapeRebuild can tell when it no longer fits.
 */
#include "Modules/Physics2D/Collider2D.h"

#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(Collider2D, 53, kClassAbstract)
IMPLEMENT_OBJECT_SERIALIZE(Collider2D)
INSTANTIATE_TEMPLATE_TRANSFER(Collider2D)

namespace
{
const float kCollider2DMaxDensity = 1000000.0f;

// Temporary shapes go back to the block allocator by the size their type was made with.
void DestroyCollider2DTemporaryShape(b2Shape* shape, b2BlockAllocator& allocator)
{
    int32 size = 0;
    switch (shape->GetType())
    {
        case b2Shape::e_circle: size = (int32)sizeof(b2CircleShape); break;
        case b2Shape::e_edge: size = (int32)sizeof(b2EdgeShape); break;
        case b2Shape::e_polygon: size = (int32)sizeof(b2PolygonShape); break;
        case b2Shape::e_chain: size = (int32)sizeof(b2ChainShape); break;
        default: return;
    }
    // The block allocator deals in raw memory, so the destructor has to be called by hand before
    // the block goes back.
    shape->~b2Shape();
    allocator.Free(shape, size);
}

// A static body is put to rest instead of woken.
void WakeCollider2DBody(b2Body* body)
{
    // The test is made here so that callers can pass both bodies of a contact without looking at
    // their types.
    if (body->GetType() == b2_staticBody)
    {
        body->m_linearVelocity.SetZero();
        body->m_angularVelocity = 0.0f;
        body->SetAwake(false);
        return;
    }
    body->SetAwake(true);
}
}

// A new collider is enabled but has no fixtures. The creation state still starts at kShapesMade:
// it tells how the last attempt failed, if it did, and not that shapes exist.
Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Offset(0.0f, 0.0f),
      m_Density(1.0f),
      m_IsTrigger(false),
      m_UsedByEffector(false),
      m_UsedByComposite(false),
      m_ShapeCreationState(kShapesMade),
      m_Shapes(kMemPhysics2D),
      m_ShapeMatrix(Matrix4x4f::kIdentity),
      m_ShapeBodyScale(0.0f, 0.0f, 0.0f)
{
    m_Enabled = 1;
}

Collider2D::~Collider2D()
{
    // The world and the manager were let go of on the main thread (MainThreadCleanup): the
    // destructor may run on the deletion thread.
    m_Shapes.clear_dealloc();
}

void Collider2D::MainThreadCleanup()
{
    // Normally deactivation has removed both already; a collider destroyed without it must not
    // leave fixtures pointing at it or a registration behind.
    if (!m_Shapes.empty() && GetPhysicsManager2D().GetWorld() != nullptr)
    {
        // The fixtures of one collider all sit on the same body, so the first one's body serves
        // for the whole loop.
        b2Body* body = m_Shapes[0]->GetBody();
        for (b2Fixture* fixture : m_Shapes)
            body->DestroyFixture(fixture, false);
    }
    m_Shapes.clear_dealloc();
    // Done even when no fixtures were left, since the manager may still hold this pointer, which
    // is about to become invalid.
    GetPhysicsManager2D().ForgetCollider(this);
    GetPhysicsManager2D().RemoveContactPairs(this);
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Density);
    TRANSFER(m_Material);
    TRANSFER(m_IsTrigger);
    TRANSFER(m_UsedByEffector);
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", kTransferMetaFlag0x800000);
    // Pads after the run of one-byte flags so that the offset starts aligned. The order of these
    // calls is the stored layout.
    transfer.Align();
    // The vector travels as a serializable copy, which is put back into the member only when
    // reading.
    SerializedVector2f offset(m_Offset);
    transfer.Transfer(offset, "m_Offset");
    if (transfer.IsReading())
        m_Offset = offset.Get();
}

void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN is tested first because it fails both of clamp's comparisons and would pass through
    // unchanged. A density of -2 becomes 0, and 5000000 or infinity becomes 1000000.
    m_Density = std::isnan(m_Density) ? 0.0f : std::clamp(m_Density, 0.0f, kCollider2DMaxDensity);
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    // The flag may have been loaded for a subclass that cannot take part in a composite, so it is
    // dropped here.
    if (GetCompositeCapability() == 0)
        m_UsedByComposite = false;
}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    // The first group of bits tears down and makes again directly, and leaves it to Create to
    // refuse a disabled collider. Otherwise mode 0 or bit 0x10 goes through Recreate, which also
    // wakes touching bodies, or takes a disabled collider out. A mode with both kinds of bit goes
    // the first way, and one with neither changes no fixtures here.
    const int bits = (int)mode;
    if ((bits & (kAwakeFromLoadAfterClone | kAwakeFromLoadActivation | 0x1 | 0x2)) != 0)
    {
        if (!m_Shapes.empty())
            DestroyShapes(kDestroyRebuild, true);
        Create(nullptr);
    }
    else if (bits == 0 || (bits & 0x10) != 0)
    {
        if (GetEnabled())
            Recreate(nullptr);
        else
            DestroyShapes(kDestroyDisable, true);
    }
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    // The flag must change before Create runs, because Create makes nothing while GetEnabled is
    // false.
    Super::SetEnabled(enabled);
    if (!enabled)
        DestroyShapes(kDestroyDisable, true);
    else if (m_GameObject != nullptr && m_GameObject->IsActive())
        Create(nullptr);
}

void Collider2D::Deactivate(int deactivateMode)
{
    // Unlike disabling, this kind drops the contact pairs without asking the settings about
    // callbacks.
    DestroyShapes(kDestroyDeactivate, deactivateMode != 2);
    GetPhysicsManager2D().RemoveIgnoredCollisions(this);
    Super::Deactivate(deactivateMode);
}

void Collider2D::AddToManager()
{
    GetPhysicsManager2D().AddCollider(this);
}

void Collider2D::RemoveFromManager()
{
    GetPhysicsManager2D().RemoveCollider(this);
}

// Fills the matrix and returns the body that goes with it. World space is taken as the ground
// body's own space, so the local-to-world matrix is used as it is; without a Transform it is the
// identity.
b2Body* Collider2D::ComputeShapeMatrix(Matrix4x4f& matrix) const
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    if (transform != nullptr)
        transform->GetLocalToWorldMatrix(matrix);
    else
        matrix.SetIdentity();
    return GetPhysicsManager2D().GetGroundBody();
}

bool Collider2D::Create(Rigidbody2D* excluded)
{
    // Set before any return, so that a failure recorded by an earlier attempt does not linger.
    // CreateShapes changes it again when the geometry gives nothing.
    m_ShapeCreationState = kShapesMade;
    if (m_GameObject == nullptr || !m_GameObject->IsActive() || !GetEnabled())
        return false;
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    b2Body* body = ComputeShapeMatrix(matrix);
    b2World* world = GetPhysicsManager2D().GetWorld();
    if (body == nullptr || world == nullptr)
        return false;
    // A collider used by a composite would hand its geometry over instead of making fixtures; with
    // no composite collider class here the lookup finds none and every collider makes its own.
    Collider2D* composite = excluded != nullptr ? FindCompositeCollider(excluded) : nullptr;
    (void)composite;

    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    if (!CreateShapes(shapes, matrix))
    {
        // Some shapes may have been appended before the failure; they belong to this method and
        // must go back to the allocator.
        for (b2Shape* shape : shapes)
            DestroyCollider2DTemporaryShape(shape, world->m_blockAllocator);
        return false;
    }
    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    // Without a rigid body the fixtures sit on the ground body, whose density is never used.
    const float density = 1.0f;

    // The loop fills every slot, so the list needs no initial values. It overwrites what was
    // there: callers must have destroyed the old fixtures first, or those would stay in the world
    // with nothing left to remove them.
    m_Shapes.resize_uninitialized(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        b2FixtureDef def;
        def.shape = shapes[i];
        // The way back from a fixture to its collider, and the reason why no fixture may outlive
        // it.
        def.userData = this;
        def.friction = friction;
        def.restitution = bounciness;
        def.density = density;
        def.isSensor = m_IsTrigger;
        def.filter.categoryBits = 0x0001;
        def.filter.maskBits = 0xFFFF;
        def.filter.groupIndex = 0;
        m_Shapes[i] = body->CreateFixture(&def, false);
    }
    // Called once after the loop, so that the mass data takes in all the new fixtures. Each
    // fixture has its own clone of the shape, which is why the temporaries can be freed next.
    body->ResetMassData();
    for (b2Shape* shape : shapes)
        DestroyCollider2DTemporaryShape(shape, world->m_blockAllocator);

    // Stored only on success: NeedsShapeRebuild compares against the placement that the live
    // fixtures were made with.
    m_ShapeMatrix = matrix;
    m_ShapeBodyScale = Vector3f(1.0f, 1.0f, 1.0f);
    return true;
}

// A rebuild resets the pairs of existing fixtures and returns early, a disable reports them if the
// settings ask for callbacks, and the other two kinds remove them. The part after the fixtures
// runs even when there were none.
void Collider2D::DestroyShapes(int kind, bool flag)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    if (!m_Shapes.empty())
    {
        // Rebuilt in place: the pairs survive the fixtures' end as staying.
        if (kind == kDestroyRebuild)
            manager.ResetContactPairs(this);
        // Fetched before the loop, because the fixture it is read from is gone afterwards.
        b2Body* body = m_Shapes[0]->GetBody();
        for (b2Fixture* fixture : m_Shapes)
            body->DestroyFixture(fixture, false);
        body->ResetMassData();
        m_Shapes.clear_dealloc();
        GetPhysicsManager2D().ResetContactsOutsidePlay();
    }
    m_ShapeCreationState = kShapesMade;
    m_ShapeMatrix.SetIdentity();
    if (kind == kDestroyRebuild)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (kind == kDestroyDisable)
    {
        if (settings != nullptr && settings->m_CallbacksOnDisable)
            manager.ReportContacts(this, flag);
    }
    else
        manager.RemoveContactPairs(this);
}

void Collider2D::WakeTouchingBodies()
{
    if (m_Shapes.empty())
        return;
    // The list belongs to the body and not to this collider, so on the shared ground body it also
    // reaches contacts of other colliders.
    for (b2ContactEdge* edge = m_Shapes[0]->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if ((contact->m_flags & b2Contact::e_heldDisabledFlag) != 0)
            continue;
        WakeCollider2DBody(contact->GetFixtureA()->GetBody());
        WakeCollider2DBody(contact->GetFixtureB()->GetBody());
    }
}

void Collider2D::Recreate(Rigidbody2D* excluded)
{
    // Must come first: destroying the fixtures ends their contacts, and a sleeping body that
    // rested on this collider could then no longer be found and woken.
    WakeTouchingBodies();
    DestroyShapes(excluded != nullptr ? kDestroyRebuildExcluding : kDestroyRebuild, true);
    // A plain rebuild keeps the pairs for the new fixtures to carry on. When none are made, the
    // pairs have to go, or they would count as touching with nothing there.
    if (!Create(excluded))
        GetPhysicsManager2D().RemoveContactPairs(this);
}

void Collider2D::SetIsTrigger(bool value)
{
    if (value == m_IsTrigger)
        return;
    // The flag reaches the solver through the fixture definition in Create, hence the rebuild.
    m_IsTrigger = value;
    Recreate(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    // The tolerance is a squared distance, so a move must exceed 0.00001: 0.001 gives 0.000001 and
    // rebuilds, while 0.000001 gives 1e-12 and is ignored. An ignored move leaves the stored
    // offset alone, so small steps add up until they count.
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    if (dx * dx + dy * dy <= kOffsetTolerance2)
        return;
    m_Offset = offset;
    Recreate(nullptr);
}

void Collider2D::SetMaterial(InstanceID material)
{
    m_Material.SetInstanceID(material);
    ApplyMaterial();
}

void Collider2D::GetMaterialValues(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material;
    if (material == nullptr)
    {
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = settings->m_DefaultMaterial;
    }
    friction = material != nullptr ? material->GetFriction() : 0.4f;
    bounciness = material != nullptr ? material->GetBounciness() : 0.0f;
}

void Collider2D::ApplyMaterial()
{
    if (m_Shapes.empty())
        return;
    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    for (b2Fixture* fixture : m_Shapes)
    {
        fixture->m_friction = friction;
        fixture->m_restitution = bounciness;
    }
    // Contacts carry values mixed earlier from both fixtures, so without this they would keep the
    // old material.
    RefreshShapes();
}

void Collider2D::RefreshShapes()
{
    if (m_Shapes.empty())
        return;
    for (b2Fixture* fixture : m_Shapes)
        fixture->Refilter();
    b2Body* body = m_Shapes[0]->GetBody();
    WakeCollider2DBody(body);
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        const b2Fixture* a = contact->GetFixtureA();
        const b2Fixture* b = contact->GetFixtureB();
        // Friction is the geometric mean: 0.4 against 0.9 gives the root of 0.36, which is 0.6,
        // and a side with 0 makes the contact frictionless. Restitution takes the larger side, so
        // 0 against 0.5 gives 0.5.
        contact->m_friction = std::sqrt(a->m_friction * b->m_friction);
        contact->m_restitution = std::max(a->m_restitution, b->m_restitution);
    }
}

bool Collider2D::NeedsShapeRebuild() const
{
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    ComputeShapeMatrix(matrix);
    // The ground body has no rigid body: its scale is one.
    const Vector3f bodyScale(1.0f, 1.0f, 1.0f);
    // Before the first successful Create the stored scale is zero, so the sum is 3 and a rebuild
    // is asked for.
    const float sx = bodyScale.x - m_ShapeBodyScale.x, sy = bodyScale.y - m_ShapeBodyScale.y, sz = bodyScale.z - m_ShapeBodyScale.z;
    if (sx * sx + sy * sy + sz * sz > kOffsetTolerance2)
        return true;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (std::fabs(matrix.Get(row, column) - m_ShapeMatrix.Get(row, column)) > 1e-5f)
                return true;
    return false;
}

b2Body* Collider2D::GetAttachedBody() const
{
    return m_Shapes.empty() ? nullptr : m_Shapes[0]->GetBody();
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    // The sync comes before the loop because moved transforms can change the fixtures that the
    // loop walks.
    GetPhysicsManager2D().AutoSyncTransforms();
    for (const b2Fixture* fixture : m_Shapes)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->m_xf, b2Vec2(point.x, point.y)))
            return true;
    return false;
}

Rigidbody2D* Collider2D::FindAttachedRigidbody(bool search) const
{
    (void)search;
    return nullptr;
}

Collider2D* Collider2D::FindCompositeCollider(Rigidbody2D* rigidbody) const
{
    // Only a rigid body's composite collider could be found, and neither class exists here.
    (void)rigidbody;
    return nullptr;
}
