// Set-if-changed setters: what counts as a change, and that an unchanged value is left in place.

#include "Scripts/Engine/CoreModule/PropertySetters.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <cmath>
#include <limits>

namespace PropertySetterTests
{
using ZolvaEngine::Object;

// Allocates the object without running a constructor and sets the native pointer by hand. A
// non-zero value makes it count as live; setting it to 0 later makes it equal to null.
Object* NewObject(intptr_t native)
{
    auto* o = reinterpret_cast<Object*>(kavrin_object_new(ZolvaEngine_Object));
    o->m_CachedPtr = native;
    return o;
}

TEST(ScriptPropertySetters, ReferencesChangeOnlyWhenTheirEqualityDiffers)
{
    Object* current = nullptr;
    EXPECT_FALSE(ZolvaEngine::SetRefIfChanged(current, static_cast<Object*>(nullptr)));
    Object* a = NewObject(0x10);
    EXPECT_TRUE(ZolvaEngine::SetRefIfChanged(current, a));
    EXPECT_EQ(a, current);
    EXPECT_FALSE(ZolvaEngine::SetRefIfChanged(current, a));
    Object* b = NewObject(0x20);
    EXPECT_TRUE(ZolvaEngine::SetRefIfChanged(current, b));
    EXPECT_EQ(b, current);
    // A destroyed object equals null: replacing it by null is no change.
    b->m_CachedPtr = 0;
    EXPECT_FALSE(ZolvaEngine::SetRefIfChanged(current, static_cast<Object*>(nullptr)));
    // Because no change was reported, the destroyed object stays in the field and is not swapped
    // for a real null.
    EXPECT_EQ(b, current);
}

TEST(ScriptPropertySetters, ValuesChangeOnlyWhenUnequal)
{
    int32_t i = 3;
    EXPECT_FALSE(ZolvaEngine::SetStructIfChanged(i, 3));
    EXPECT_TRUE(ZolvaEngine::SetStructIfChanged(i, 4));
    EXPECT_EQ(4, i);
    float f = 0.0f;
    // 0.0f and -0.0f compare equal, so nothing is stored. The sign bit checked next is the one
    // thing that could reveal a store.
    EXPECT_FALSE(ZolvaEngine::SetStructIfChanged(f, -0.0f));
    EXPECT_TRUE(std::signbit(f) == false) << "an equal value is not stored";
    // The default comparer takes two NaNs as equal.
    f = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ZolvaEngine::SetStructIfChanged(f, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(ZolvaEngine::SetStructIfChanged(f, 1.0f));
}

// Gives SetAndDirty an enum to compare, next to the struct and reference cases.
enum class Alignment : int32_t
{
    Left = 0,
    Right = 1,
};

TEST(ScriptPropertySetters, SetAndDirtyMarksTheLayoutOnlyOnAChange)
{
    int dirty = 0;
    // Captures the counter by reference. It is not reset between the three kinds of value, so the
    // expected counts build up: 1 for the enum, 2 for the vector, 3 for the reference.
    auto markDirty = [&] { ++dirty; };
    Alignment alignment = Alignment::Left;
    ZolvaEngine::SetAndDirty(alignment, Alignment::Left, markDirty);
    EXPECT_EQ(0, dirty);
    ZolvaEngine::SetAndDirty(alignment, Alignment::Right, markDirty);
    EXPECT_EQ(1, dirty);
    EXPECT_EQ(Alignment::Right, alignment);

    ZolvaEngine::Vector2 spacing{2.0f, 0.0f};
    // The vector follows the same rule as a single float: a y of -0.0f equals 0.0f, so the layout
    // is not marked.
    ZolvaEngine::SetAndDirty(spacing, ZolvaEngine::Vector2{2.0f, -0.0f}, markDirty);
    EXPECT_EQ(1, dirty);
    ZolvaEngine::SetAndDirty(spacing, ZolvaEngine::Vector2{2.0f, 1.0f}, markDirty);
    EXPECT_EQ(2, dirty);

    Object* padding = nullptr;
    ZolvaEngine::SetAndDirty(padding, static_cast<Object*>(nullptr), markDirty);
    EXPECT_EQ(2, dirty) << "null equals null";
    Object* a = NewObject(0x30);
    ZolvaEngine::SetAndDirty(padding, a, markDirty);
    EXPECT_EQ(3, dirty);
    EXPECT_EQ(a, padding);
}
}
