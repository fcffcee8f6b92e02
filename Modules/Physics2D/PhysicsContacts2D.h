#pragma once

// The records the 2D physics manager keeps of touching collider pairs between steps, the world's
// contact listener and filter that feed them, and the native form of a collision message's
// argument. A pair's records are turned into script messages once per step. Main thread.

#include "Modules/Physics2D/Solver/b2Math.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"

#include <cstdint>

class Collider2D;
class PhysicsManager2D;
class Rigidbody2D;
class b2Contact;
class b2Fixture;

// One recorded solver contact of a pair: its manifold seen from the pair's first collider.
struct ContactSlot2D
{
    bool enabled = false;
    b2Contact* contact = nullptr;
    b2Fixture* fixtures[2] = {nullptr, nullptr};
    int32_t childIndices[2] = {0, 0};
    int32_t pointCount = 0;
    b2Vec2 normal = b2Vec2(0.0f, 0.0f);  // from the second collider toward the first
    b2Vec2 points[2] = {b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f)};
    b2Vec2 relativeVelocities[2] = {b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f)};  // second minus first
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

enum ContactPairState2D : int32_t
{
    kContactPairEntered = 1,
    kContactPairExited = 2,
    kContactPairEnteredAndExited = 3,
    kContactPairStaying = 4
};

struct ContactPair2D
{
    static constexpr int kMaxSlots = 32;

    ContactSlot2D slots[kMaxSlots];
    int32_t slotCount = 0;
    int32_t state = kContactPairEntered;
    int32_t contactCount = 0;
    Collider2D* first = nullptr;
    Collider2D* second = nullptr;
    Rigidbody2D* firstBody = nullptr;
    Rigidbody2D* secondBody = nullptr;
    Collider2D* receiver = nullptr;
    const Collider2D* key[2] = {nullptr, nullptr};
    bool enabled = true;
    bool trigger = false;
    bool reset = false;
    bool swapped = false;
};

// Contact slot indices a solver contact carries besides a slot number.
enum
{
    kContactNoSlot = -1,
    kContactNotRecorded = -2
};

// Pair records in blocks of 255; a free record's first byte holds the next free index of its
// block. Blocks are freed only with the pool.
class ContactPairPool2D
{
public:
    ContactPairPool2D() = default;
    ~ContactPairPool2D();
    ContactPairPool2D(const ContactPairPool2D&) = delete;
    ContactPairPool2D& operator=(const ContactPairPool2D&) = delete;

    ContactPair2D* Allocate();
    void Free(ContactPair2D* record);
    size_t GetBlockCount() const { return m_BlockCount; }

    static constexpr int kRecordsPerBlock = 255;

private:
    struct Block;
    Block* m_Blocks = nullptr;
    size_t m_BlockCount = 0;
};

class WorldContactListener2D : public b2ContactListener
{
public:
    explicit WorldContactListener2D(PhysicsManager2D& manager) : m_Manager(manager) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    PhysicsManager2D& m_Manager;
};

// The native form of the script struct ContactPoint2D.
struct ContactPoint2DData
{
    b2Vec2 point = b2Vec2(0.0f, 0.0f);
    b2Vec2 normal = b2Vec2(0.0f, 0.0f);
    b2Vec2 relativeVelocity = b2Vec2(0.0f, 0.0f);
    float separation = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    int32_t collider = 0;
    int32_t otherCollider = 0;
    int32_t rigidbody = 0;
    int32_t otherRigidbody = 0;
    int32_t enabled = 0;
};

// The native form of the script struct Collision2D.
struct Collision2DData
{
    static constexpr int kMaxContacts = 64;

    int32_t collider = 0;       // the other side's collider
    int32_t otherCollider = 0;  // the receiver's own collider
    int32_t rigidbody = 0;
    int32_t otherRigidbody = 0;
    b2Vec2 relativeVelocity = b2Vec2(0.0f, 0.0f);
    int32_t enabled = 0;
    int32_t contactCount = 0;
    ContactPoint2DData contacts[kMaxContacts];
    uint64_t reserved = 0;
};

// Fills the collision argument for the record's current receiver.
void CreateCollision2D(const ContactPair2D& record, Collision2DData& out);
