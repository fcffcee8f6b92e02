// ZolvaEngine.Hash128: four unsigned words ordered lexicographically; the text form is native.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Gives the four-word hash value its ordering, equality, hash code and text. Ordering and equality
// all go through Compare, so CompareTo, Equals and the operators cannot disagree. The forms that
// take an object unbox it first and handle a null result themselves.
KAVRIN_EXTERN(Hash128_Internal_Hash128ToString_Injected,
              "ZolvaEngine.Hash128::Internal_Hash128ToString_Injected(ZolvaEngine.Hash128&)", kavrin::String*(Hash128&));

// The first differing word decides, u0 weighing most. For {1, 0, 0, 9} and {1, 0, 2, 0} the words
// u0 and u1 match, then 0 < 2 at u2 gives -1 and u3 is not reached.
int32_t Compare(const Hash128& a, const Hash128& b)
{
    const uint32_t left[4] = {a.u0, a.u1, a.u2, a.u3};
    const uint32_t right[4] = {b.u0, b.u1, b.u2, b.u3};
    for (int i = 0; i < 4; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

int32_t Hash128_CompareTo_Hash(Hash128* self, Hash128 rhs) { return Compare(*self, rhs); }

int32_t Hash128_CompareTo(Hash128* self, kavrin::Object* obj)
{
    const Hash128* other = UnboxAs<Hash128>(obj, ZolvaEngine_Hash128);
    // Without a Hash128 to compare with, self counts as the greater.
    return other == nullptr ? 1 : Compare(*self, *other);
}

bool Hash128_op_Equality(Hash128 a, Hash128 b) { return Compare(a, b) == 0; }
bool Hash128_Equals_Hash(Hash128* self, Hash128 other) { return Compare(*self, other) == 0; }

bool Hash128_Equals(Hash128* self, kavrin::Object* obj)
{
    const Hash128* other = UnboxAs<Hash128>(obj, ZolvaEngine_Hash128);
    return other != nullptr && Compare(*self, *other) == 0;
}

bool Hash128_op_LessThan(Hash128 a, Hash128 b) { return Compare(a, b) < 0; }
bool Hash128_op_GreaterThan(Hash128 a, Hash128 b) { return Compare(a, b) > 0; }
// Equal hashes give equal codes, but the reverse does not hold, as XOR ignores word order: {1, 2,
// 0, 0} and {2, 1, 0, 0} both give 3.
int32_t Hash128_GetHashCode(Hash128* self) { return static_cast<int32_t>(self->u0 ^ self->u1 ^ self->u2 ^ self->u3); }

kavrin::String* Hash128_ToString(Hash128* self)
{
    // The native takes a non-const reference; the copy keeps it away from the caller's value.
    Hash128 copy = *self;
    return Hash128_Internal_Hash128ToString_Injected(copy);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Hash128, Hash128, kCoreModuleAssembly, "public struct ZolvaEngine.Hash128")
    KAVRIN_FIELD(u0, "private")
    KAVRIN_FIELD(u1, "private")
    KAVRIN_FIELD(u2, "private")
    KAVRIN_FIELD(u3, "private")
    KAVRIN_METHOD(Hash128_CompareTo_Hash, "public CompareTo(rhs)")
    KAVRIN_METHOD(Hash128_CompareTo, "public CompareTo(obj)")
    KAVRIN_METHOD(Hash128_Equals_Hash, "public Equals(obj)")
    KAVRIN_METHOD(Hash128_Equals, "public override Equals(obj)")
    KAVRIN_METHOD(Hash128_op_Equality, "public static op_Equality(hash1, hash2)")
    KAVRIN_METHOD(Hash128_op_LessThan, "public static op_LessThan(x, y)")
    KAVRIN_METHOD(Hash128_op_GreaterThan, "public static op_GreaterThan(x, y)")
    KAVRIN_METHOD(Hash128_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Hash128_ToString, "public override ToString()")
    KAVRIN_METHOD(Hash128_Internal_Hash128ToString_Injected, "private static Internal_Hash128ToString_Injected(ref hash)")
KAVRIN_END_CLASS()
