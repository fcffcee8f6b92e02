// ZolvaEngine.ContactFilter2D: the filter of the 2D queries. The legacy form carries the layer mask
// and depth range of the older overloads; the consistency pass turns unbounded or undefined limits
// into finite ones and orders each pair, so the native query never sees an inverted range.

#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <utility>

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(ContactFilter2D_get_queriesHitTriggers_Native, "ZolvaEngine.Physics2D::get_queriesHitTriggers()", bool());

// The largest angle below a full turn: 359.999908 (bits 0x43B3FFFD).
const float kContactFilterMaxNormalAngle = std::bit_cast<float>(0x43B3FFFDu);

float ClampNormalAngle(float angle) { return std::clamp(angle, 0.0f, kContactFilterMaxNormalAngle); }
}

void ContactFilter2D_CheckConsistency(ContactFilter2D* self)
{
    // Infinities and NaN mean "no limit": the lowest and highest finite depths.
    if (!std::isfinite(self->minDepth))
        self->minDepth = -FLT_MAX;
    if (!std::isfinite(self->maxDepth))
        self->maxDepth = FLT_MAX;
    if (self->maxDepth < self->minDepth)
        std::swap(self->minDepth, self->maxDepth);

    self->minNormalAngle = std::isnan(self->minNormalAngle) ? 0.0f : ClampNormalAngle(self->minNormalAngle);
    self->maxNormalAngle = std::isnan(self->maxNormalAngle) ? kContactFilterMaxNormalAngle : ClampNormalAngle(self->maxNormalAngle);
    if (self->maxNormalAngle < self->minNormalAngle)
        std::swap(self->minNormalAngle, self->maxNormalAngle);
}

ContactFilter2D ContactFilter2D_CreateLegacyFilter(int32_t layerMask, float minDepth, float maxDepth)
{
    ContactFilter2D filter = {};
    filter.hitTriggers = ContactFilter2D_get_queriesHitTriggers_Native();
    filter.layerMask = layerMask;
    filter.filterLayers = true;
    filter.filterDepth = true;
    filter.minDepth = minDepth;
    filter.maxDepth = maxDepth;
    ContactFilter2D_CheckConsistency(&filter);
    return filter;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ContactFilter2D, ZolvaEngine::ContactFilter2D, kPhysics2DModuleAssembly, "public struct ZolvaEngine.ContactFilter2D")
    KAVRIN_FIELD(hitTriggers, "public")
    KAVRIN_FIELD(filterLayers, "public")
    KAVRIN_FIELD(filterDepth, "public")
    KAVRIN_FIELD(useOutsideDepth, "public")
    KAVRIN_FIELD(useNormalAngle, "public")
    KAVRIN_FIELD(useOutsideNormalAngle, "public")
    KAVRIN_FIELD(layerMask, "public")
    KAVRIN_FIELD(minDepth, "public")
    KAVRIN_FIELD(maxDepth, "public")
    KAVRIN_FIELD(minNormalAngle, "public")
    KAVRIN_FIELD(maxNormalAngle, "public")
    KAVRIN_METHOD(ContactFilter2D_CheckConsistency, "internal CheckConsistency()")
    KAVRIN_METHOD(ContactFilter2D_CreateLegacyFilter, "internal static CreateLegacyFilter(layerMask, minDepth, maxDepth)")
KAVRIN_END_CLASS()
