// Animation of script objects, in their own process (the scripting runtime starts once): field
// paths resolved to accessors and written, the property evaluator over a clip's float curves,
// script-field bindings with enumeration fields, and clips created and filled from script.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimatedScriptFields.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Boot leaves static initialisation out here. The fixture's SetUpTestSuite starts scripting,
// together with the object layer, for this process.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// The assembly name ties the class registrations below to the start-up in SetUpTestSuite; both
// have to use the same one.
const char kAssembly[] = "AnimatedScriptFieldTests.dll";

// The underlying type is fixed to 32 bits to match the registered "enum : int"; a binding writes
// this field as an integer.
enum class AnimFieldMood : int32_t
{
    Calm = 0,
    Angry = 1,
};

// A value type without an object header. Stored inside another object, its fields add 0, 4 and 8
// to the offset of the field that holds it.
struct AnimFieldVec
{
    float x;
    float y;
    float z;
};

// A class, so it begins with an object header and its owner holds just a pointer to it. Its fields
// therefore have no fixed offset within the owner.
struct AnimFieldHolder
{
    kavrin::Object header;
    float inner;
};

// Mirrors the memory of a scripted behaviour: object header, native pointer, then the first script
// field. The pointer sits at offset 16, directly after the header, and the struct must keep that
// order to match the registered class.
struct AnimFieldBase
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    float inherited;
};

// The base comes first, so a field of the base has the same offset in both structs. The tests rely
// on this when they compare the offset of inherited, taken from AnimFieldBase, with a result for
// the derived class.
struct AnimFieldTarget
{
    AnimFieldBase base;
    float speed;
    AnimFieldVec position;
    bool visible;
    double precise;
    int32_t count;
    AnimFieldMood mood;
    AnimFieldHolder* holder;
    kavrin::Object* follow;
};

// Has the same start as AnimFieldBase but is registered below ScriptableObject, which makes the
// field search end at a different place.
struct AnimFieldAsset
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    float level;
};

// Shared by two registered classes that add no fields of their own: a behaviour without a script
// asset and a wrapper for clips.
struct AnimFieldPlainObject
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};
}

// Each registration ties a struct to the declaration of a script class, and its first argument is
// the name by which the tests pass the class on. The field m_CachedPtr is in none of these lists,
// so a search that finds it must have gone up into an engine class.
KAVRIN_BEGIN_CLASS(AnimTests_Mood, AnimFieldMood, kAssembly, "public enum AnimTests.Mood : int")
    KAVRIN_ENUM_VALUE(Calm, 0)
    KAVRIN_ENUM_VALUE(Angry, 1)
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AnimTests_Vec, AnimFieldVec, kAssembly, "[System.Serializable] public struct AnimTests.Vec")
    KAVRIN_FIELD(x, "public float")
    KAVRIN_FIELD(y, "public float")
    KAVRIN_FIELD(z, "public float")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AnimTests_Holder, AnimFieldHolder, kAssembly, "[System.Serializable] public class AnimTests.Holder")
    KAVRIN_FIELD(inner, "public float")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AnimTests_Base, AnimFieldBase, kAssembly, "public class AnimTests.Base : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(inherited, "public float")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AnimTests_Target, AnimFieldTarget, kAssembly, "public class AnimTests.Target : AnimTests.Base")
    KAVRIN_FIELD(speed, "public float")
    KAVRIN_FIELD(position, "public AnimTests.Vec")
    KAVRIN_FIELD(visible, "public bool")
    KAVRIN_FIELD(precise, "public double")
    KAVRIN_FIELD(count, "public int")
    KAVRIN_FIELD(mood, "public AnimTests.Mood")
    KAVRIN_FIELD(holder, "public AnimTests.Holder")
    KAVRIN_FIELD(follow, "public ZolvaEngine.Transform")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AnimTests_Asset, AnimFieldAsset, kAssembly, "public class AnimTests.Asset : ZolvaEngine.ScriptableObject")
    KAVRIN_FIELD(level, "public float")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AnimTests_NoAsset, AnimFieldPlainObject, kAssembly, "public class AnimTests.NoAsset : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AnimTests_ClipWrapper, AnimFieldPlainObject, kAssembly, "public class AnimTests.ClipWrapper : ZolvaEngine.Object")
KAVRIN_END_CLASS()

namespace
{
// The offset counts the object header even for a value type, as if the value were boxed: y of
// AnimTests_Vec gives 16 + 4 = 20.
int32_t BoxedFieldOffset(ScriptingClassPtr klass, const char* name)
{
    return kavrin_field_get_offset(kavrin_class_get_field_from_name(klass, name));
}

// Starts scripting once for the whole suite and destroys the recorded engine objects after each
// test. Script objects made with kavrin_object_new are not recorded.
class AnimatedScriptFields : public testing::Test
{
protected:
    // Runs once before the first test of the suite, not per test, because the scripting runtime
    // can start only once in a process.
    static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(kAssembly); }

    void TearDown() override
    {
        // The list holds IDs, not pointers, so an object that a test or an earlier pass of this
        // loop has already destroyed looks up as null and is skipped.
        for (InstanceID id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        m_Created.clear();
    }

    // The class is set before the component is added. Only the game object is in m_Created; the
    // behaviour is not recorded on its own.
    MonoBehaviour& AttachTarget(GameObject& go)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(AnimTests_Target);
        go.AddComponentInternal(behaviour);
        return *behaviour;
    }
    // The object is created with a Transform, which the reference binding test later looks up and
    // stores in a field.
    GameObject& NewGameObject()
    {
        GameObject* go = CreateGameObject("Holder", "Transform", nullptr);
        m_Created.push_back(go->GetInstanceID());
        return *go;
    }
    // The cast isn't checked: it holds only for a behaviour whose class is AnimTests_Target.
    // Callers test the result for null before they use it.
    AnimFieldTarget* TargetOf(MonoBehaviour& behaviour) { return reinterpret_cast<AnimFieldTarget*>(behaviour.GetInstance()); }
    // Clips made here are marked as legacy, in contrast to a clip created from script, which must
    // not be.
    AnimationClip& NewClip()
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetLegacy(true);
        m_Created.push_back(clip->GetInstanceID());
        return *clip;
    }

    std::vector<InstanceID> m_Created;
};

TEST_F(AnimatedScriptFields, PathsResolveToTypeCodesAndOffsets)
{
    ScriptingObjectPtr target = kavrin_object_new(AnimTests_Target);
    ASSERT_NE(nullptr, target);
    const int32_t kHeader = 16;
    // Confirms that nested offsets include a header. The resolver must take those 16 bytes off
    // again: position.y is the offset of position plus 20 - 16 = 4.
    ASSERT_EQ(kHeader + 4, BoxedFieldOffset(AnimTests_Vec, "y"));
    const struct
    {
        const char* path;
        bool resolves;
        // The rows show the codes in use: 12 for float, 13 for double, 2 for bool and 8 for int.
        int32_t typeCode;
        int32_t offset;
    } cases[] = {
        {"speed", true, 12, (int32_t)offsetof(AnimFieldTarget, speed)},
        {"position.x", true, 12, (int32_t)offsetof(AnimFieldTarget, position)},
        {"position.y", true, 12, (int32_t)(offsetof(AnimFieldTarget, position) + 4)},
        {"position.z", true, 12, (int32_t)(offsetof(AnimFieldTarget, position) + 8)},
        {"visible", true, 2, (int32_t)offsetof(AnimFieldTarget, visible)},
        {"precise", true, 13, (int32_t)offsetof(AnimFieldTarget, precise)},
        {"inherited", true, 12, (int32_t)offsetof(AnimFieldBase, inherited)},
        // An int field resolves to its type code but cannot be animated.
        {"count", false, 8, (int32_t)offsetof(AnimFieldTarget, count)},
    };
    for (const auto& c : cases)
    {
        // The accessor starts with sevens so that a member left unwritten is noticed. The resolver
        // has to fill in all three even for count, where it returns false.
        ScriptFieldAccessor accessor = {7, 7, 7};
        EXPECT_EQ(c.resolves, ResolveScriptField(c.path, target, accessor)) << c.path;
        EXPECT_EQ(c.typeCode, accessor.typeCode) << c.path;
        EXPECT_EQ(c.offset, accessor.offset) << c.path;
        EXPECT_EQ(0, accessor.reserved) << c.path;
    }

    // Long input must fail cleanly too: a name of 2^20 characters, the same number of dots, and a
    // path that descends 100000 times. A resolver that recursed for each part could exhaust the
    // stack on the last one.
    const std::string huge(1 << 20, 'p');
    const std::string dots(1 << 20, '.');
    std::string chain = "position";
    for (int i = 0; i < 100000; ++i)
        chain += ".x";
    // A path has to end at a field that can be animated. "position" stops at a struct, "speed.x"
    // tries to enter a float, "holder.inner" would cross a reference and "Speed" differs in case.
    const char* const failures[] = {"missing", "position", "position.w", "speed.x", "", ".", "position.", ".speed",
                                    "holder.inner", "Speed", huge.c_str(), dots.c_str(), chain.c_str()};
    for (const char* path : failures)
    {
        ScriptFieldAccessor accessor;
        // The message is cut to 20 characters, as some of these paths are up to a million long.
        EXPECT_FALSE(ResolveScriptField(path, target, accessor)) << std::string(path).substr(0, 20);
    }
    ScriptFieldAccessor accessor;
    EXPECT_FALSE(ResolveScriptField("speed", nullptr, accessor));
    EXPECT_FALSE(ResolveScriptField(nullptr, target, accessor));
}

TEST_F(AnimatedScriptFields, TheSearchStopsBeforeTheCoreScriptClasses)
{
    // ZolvaEngine.Object declares the native pointer field: below a behaviour it is found (and
    // refused for its type); below a scriptable object the search never reaches it.
    ScriptFieldAccessor accessor;
    // False has two meanings, which the type code separates: nonzero here says that the field was
    // found but its type can't be animated.
    EXPECT_FALSE(ResolveScriptFieldOnClass("m_CachedPtr", AnimTests_Target, accessor));
    EXPECT_NE(0, accessor.typeCode);
    EXPECT_EQ(16, accessor.offset);

    EXPECT_TRUE(ResolveScriptFieldOnClass("level", AnimTests_Asset, accessor));
    EXPECT_EQ((int32_t)offsetof(AnimFieldAsset, level), accessor.offset);
    // The accessor still holds the result for level, so a type code of 0 also shows that a failed
    // search clears it. The class does have the pointer in memory, but the search ends before
    // reaching its declaration.
    EXPECT_FALSE(ResolveScriptFieldOnClass("m_CachedPtr", AnimTests_Asset, accessor));
    EXPECT_EQ(0, accessor.typeCode);
}

TEST_F(AnimatedScriptFields, WritesStoreFloatsDoublesAndThresholdBooleans)
{
    // A plain struct on the stack is enough, since a write needs only an address with the layout
    // of the object.
    AnimFieldTarget target = {};
    target.precise = 1e300;
    ScriptFieldAccessor precise;
    ASSERT_TRUE(ResolveScriptFieldOnClass("precise", AnimTests_Target, precise));
    WriteScriptField(precise, &target, 0.25f);
    // All eight bytes: a four-byte store would leave most of 1e300 behind.
    EXPECT_EQ(0.25, target.precise);
    WriteScriptField(precise, &target, -3.5f);
    EXPECT_EQ(-3.5, target.precise);

    ScriptFieldAccessor speed;
    // Despite the variable's name this resolves position.y, the middle of three floats, so that a
    // write that is misplaced or too wide shows up in x or z.
    ASSERT_TRUE(ResolveScriptFieldOnClass("position.y", AnimTests_Target, speed));
    WriteScriptField(speed, &target, 1.5f);
    EXPECT_EQ(1.5f, target.position.y);
    EXPECT_EQ(0.0f, target.position.x);
    EXPECT_EQ(0.0f, target.position.z);

    ScriptFieldAccessor visible;
    ASSERT_TRUE(ResolveScriptFieldOnClass("visible", AnimTests_Target, visible));
    // A value is stored as true when its distance from zero is more than 0.001; exactly 0.001 on
    // either side is still false. After the first row the expected result changes with every row,
    // so a write that did nothing would be noticed.
    const struct
    {
        float value;
        bool stored;
    } bools[] = {{0.0005f, false}, {-0.002f, true}, {0.001f, false}, {0.0011f, true}, {-0.001f, false}, {-0.0011f, true}};
    for (const auto& c : bools)
    {
        WriteScriptField(visible, &target, c.value);
        EXPECT_EQ(c.stored, target.visible) << c.value;
    }

    ScriptFieldAccessor count;
    // Resolving fails but leaves the int type code in the accessor. Writing through it must leave
    // the field alone, so count keeps its 9.
    EXPECT_FALSE(ResolveScriptFieldOnClass("count", AnimTests_Target, count));
    target.count = 9;
    WriteScriptField(count, &target, 4.0f);
    EXPECT_EQ(9, target.count);
}

TEST_F(AnimatedScriptFields, TheEvaluatorWritesEveryResolvedCurve)
{
    AnimationClip& clip = NewClip();
    // The ramp rises from 0 to 10 over one second, which gives the 5 expected at its middle and
    // the 10 at its end.
    const Keyframe ramp[] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 10.0f)};
    clip.AddFloatCurve(AnimationCurve(ramp, 2), core::string(""), TypeOf<MonoBehaviour>(), core::string("speed"));
    // No field has this name. The curve is dropped when the evaluator is created, which is why
    // three of the four curves count as bound.
    clip.AddFloatCurve(AnimationCurve(ramp, 2), core::string(""), TypeOf<MonoBehaviour>(), core::string("missing"));
    const Keyframe on[] = {Keyframe(0.5f, -0.002f)};
    clip.AddFloatCurve(AnimationCurve(on, 1), core::string(""), TypeOf<MonoBehaviour>(), core::string("visible"));
    const Keyframe wide[] = {Keyframe(0.25f, 2.5f)};
    clip.AddFloatCurve(AnimationCurve(wide, 1), core::string(""), TypeOf<MonoBehaviour>(), core::string("precise"));

    ScriptingObjectPtr object = kavrin_object_new(AnimTests_Target);
    AnimFieldTarget* target = reinterpret_cast<AnimFieldTarget*>(object);
    AnimatedPropertyEvaluator* evaluator = CreateAnimatedPropertyEvaluator(&clip, object);
    ASSERT_NE(nullptr, evaluator);
    EXPECT_EQ(3u, evaluator->GetBoundCurveCount());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One time on a key, one far before, one far after, then not-a-number and infinity: a curve
    // with a single key has to give that key's value for all of them.
    const float times[] = {0.5f, -4.0f, 7.0f, nan, std::numeric_limits<float>::infinity()};
    for (float time : times)
    {
        // Both fields are cleared before each time, so a value left by the previous pass can't
        // satisfy the checks.
        target->precise = 0.0;
        target->visible = false;
        evaluator->Evaluate(object, time);
        // One-key curves write their key at every time.
        EXPECT_EQ(2.5, target->precise) << time;
        EXPECT_TRUE(target->visible) << time;
    }
    evaluator->Evaluate(object, 0.5f);
    // Index 0 is the speed curve, as it was added first. The evaluator has to agree with the
    // clip's own evaluation as well as with the number worked out by hand.
    EXPECT_NEAR(clip.GetFloatCurves()[0].curve.Evaluate(0.5f), target->speed, 1e-6f);
    EXPECT_NEAR(5.0f, target->speed, 1e-5f);
    evaluator->Evaluate(object, 1.0f);
    EXPECT_NEAR(10.0f, target->speed, 1e-5f);
    // There is no expectation here: the test passes this step if evaluating without an object
    // returns.
    evaluator->Evaluate(nullptr, 1.0f);
    DestroyAnimatedPropertyEvaluator(evaluator);

    // 0.0005 is inside the dead band.
    AnimationClip& off = NewClip();
    const Keyframe small[] = {Keyframe(0.0f, 0.0005f)};
    off.AddFloatCurve(AnimationCurve(small, 1), core::string(""), TypeOf<MonoBehaviour>(), core::string("visible"));
    AnimatedPropertyEvaluator* offEvaluator = CreateAnimatedPropertyEvaluator(&off, object);
    // Starts as true, so that false afterwards proves a write and not an untouched field.
    target->visible = true;
    offEvaluator->Evaluate(object, 0.0f);
    EXPECT_FALSE(target->visible);
    DestroyAnimatedPropertyEvaluator(offEvaluator);

    // Curves with non-finite key times evaluate without harm.
    AnimationClip& odd = NewClip();
    AnimationCurve broken;
    // The keys go straight into the curve's array, with times that give it no usable range:
    // not-a-number first, then infinity.
    broken.m_Curve.push_back(Keyframe(nan, 1.0f));
    broken.m_Curve.push_back(Keyframe(std::numeric_limits<float>::infinity(), 2.0f));
    odd.AddFloatCurve(broken, core::string(""), TypeOf<MonoBehaviour>(), core::string("speed"));
    AnimatedPropertyEvaluator* oddEvaluator = CreateAnimatedPropertyEvaluator(&odd, object);
    // Any value but zero will do here; the 0 expected below then shows that the curve was
    // evaluated and written.
    target->speed = 7.0f;
    oddEvaluator->Evaluate(object, 0.5f);
    // A curve without a finite range evaluates to zero.
    EXPECT_EQ(0.0f, target->speed);
    DestroyAnimatedPropertyEvaluator(oddEvaluator);

    // A missing clip and a missing object differ: without a clip there is no evaluator at all,
    // while without an object there is one that has no bound curves and must still be destroyed.
    EXPECT_EQ(nullptr, CreateAnimatedPropertyEvaluator(nullptr, object));
    AnimatedPropertyEvaluator* unbound = CreateAnimatedPropertyEvaluator(&clip, nullptr);
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ(0u, unbound->GetBoundCurveCount());
    DestroyAnimatedPropertyEvaluator(unbound);
}

TEST_F(AnimatedScriptFields, ScriptFieldBindingsTellEnumerationsIntsAndReferences)
{
    // The engine's start-up made the binding context and the muscle table.
    ASSERT_NE(nullptr, GetGenericBindingContext());
    // Muscle curves are looked up by the checksum of their name; 16 is the length of "Spine
    // Front-Back".
    EXPECT_EQ(42, FindClipMuscleCurveIndex(ComputeCRC32("Spine Front-Back", 16)));
    GenericBindingContext& context = *GetGenericBindingContext();
    // The script asset has to exist first, since each binding refers to it by instance ID and is
    // later resolved through that ID.
    MonoScript* script = CreateRuntimeMonoScript(AnimTests_Target);
    ASSERT_NE(nullptr, script);
    GameObject& go = NewGameObject();
    MonoBehaviour& behaviour = AttachTarget(go);
    AnimFieldTarget* target = TargetOf(behaviour);
    ASSERT_NE(nullptr, target);

    // Only the enumeration is marked as an int curve when the binding is created. An ordinary int
    // field is not, yet it still binds as an int, so the mark and the bind type have to be checked
    // separately.
    const struct
    {
        const char* attribute;
        uint8_t isIntCurve;
        const RTTI* result;
        int32_t bindType;
        const void* address;
    } cases[] = {
        {"mood", 1, &ValueTypeRecord::Int, kBindEnum, &target->mood},
        {"count", 0, &ValueTypeRecord::Int, kBindInt, &target->count},
        {"speed", 0, &ValueTypeRecord::Float, kBindFloat, &target->speed},
        {"visible", 0, &ValueTypeRecord::Bool, kBindBool, &target->visible},
        {"inherited", 0, &ValueTypeRecord::Float, kBindFloat, &target->base.inherited},
        {"missing", 0, nullptr, kBindUnbound, nullptr},
    };
    for (const auto& c : cases)
    {
        GenericBinding binding = {};
        CreateGenericBinding(context, core::string(""), TypeOf<MonoBehaviour>(), script->GetInstanceID(), core::string(c.attribute), false, binding);
        EXPECT_EQ(c.isIntCurve, binding.isIntCurve) << c.attribute;
        EXPECT_EQ(script->GetInstanceID(), binding.script);
        BoundCurve bound = {};
        EXPECT_EQ(c.result, BindCurve(context, binding, go, bound)) << c.attribute;
        EXPECT_EQ(c.bindType, bound.bindType) << c.attribute;
        // The bound address must point into the live script instance, at the field itself, so that
        // a later write needs no further lookup.
        EXPECT_EQ(c.address, bound.targetPtr) << c.attribute;
        // An unbound result must name no object either; "missing" expects null for type, address
        // and object.
        EXPECT_EQ(c.result != nullptr ? &behaviour : nullptr, bound.targetObject) << c.attribute;
    }

    GenericBinding mood = {};
    CreateGenericBinding(context, core::string(""), TypeOf<MonoBehaviour>(), script->GetInstanceID(), core::string("mood"), false, mood);
    BoundCurve bound = {};
    ASSERT_NE(nullptr, BindCurve(context, mood, go, bound));
    // The float is rounded, not cut off: 0.6 becomes 1, which is Angry, where truncation would
    // give 0 and leave Calm.
    EXPECT_TRUE(SetBoundCurveFloatValue(bound, 0.6f));
    EXPECT_EQ(AnimFieldMood::Angry, target->mood);

    // Without a live script asset nothing is bound.
    GenericBinding orphan = mood;
    // Everything else in the binding is still valid, so the failure comes from the script ID
    // alone.
    orphan.script = 0;
    EXPECT_EQ(nullptr, BindCurve(context, orphan, go, bound));
    // The variable still held the successful mood binding, so this shows that a failed bind resets
    // it.
    EXPECT_EQ(kBindUnbound, bound.bindType);

    // A field holding an engine object binds as an object reference.
    GenericBinding follow = {};
    // The true argument asks for a reference curve and comes back as isPPtrCurve, which has to
    // agree with the function used to bind.
    CreateGenericBinding(context, core::string(""), TypeOf<MonoBehaviour>(), script->GetInstanceID(), core::string("follow"), true, follow);
    EXPECT_EQ(1, follow.isPPtrCurve);
    // The result is the engine type of the field's declaration, found while the field itself is
    // still empty.
    ASSERT_EQ(TypeOf<Transform>(), BindPPtrCurve(context, follow, go, bound));
    EXPECT_EQ(kBindScriptObjectReference, bound.bindType);
    EXPECT_EQ(&target->follow, bound.targetPtr);
    EXPECT_EQ(&behaviour, bound.targetObject);

    Transform* transform = go.QueryComponent<Transform>();
    ASSERT_NE(nullptr, transform);
    // The value of a reference curve is an instance ID. Writing it looks up the object and stores
    // its script wrapper in the field; reading goes back from the wrapper to the ID.
    EXPECT_TRUE(SetBoundCurveIntValue(bound, transform->GetInstanceID()));
    EXPECT_EQ(ScriptingWrapperFor(transform), target->follow);
    EXPECT_EQ(transform->GetInstanceID(), GetBoundCurveIntValue(bound));
    // The return value tells whether the field changed, so writing the same ID a second time gives
    // false.
    EXPECT_FALSE(SetBoundCurveIntValue(bound, transform->GetInstanceID()));
    // The ID for no object sets the field to null and counts as a change.
    EXPECT_TRUE(SetBoundCurveIntValue(bound, kInstanceIDNone));
    EXPECT_EQ(nullptr, target->follow);
    EXPECT_EQ(kInstanceIDNone, GetBoundCurveIntValue(bound));

    // The same field as a float curve, and a float field as a reference curve, bind nothing.
    GenericBinding asFloat = follow;
    // Only the flag differs from the binding that worked above, so the refusal comes from asking
    // for a float where the field holds a reference.
    asFloat.isPPtrCurve = 0;
    EXPECT_EQ(nullptr, BindCurve(context, asFloat, go, bound));
    GenericBinding speed = {};
    CreateGenericBinding(context, core::string(""), TypeOf<MonoBehaviour>(), script->GetInstanceID(), core::string("speed"), true, speed);
    EXPECT_EQ(nullptr, BindPPtrCurve(context, speed, go, bound));
    EXPECT_EQ(kBindUnbound, bound.bindType);
}

TEST_F(AnimatedScriptFields, ClipsFromScriptAreRegisteredAndConnected)
{
    // The script object exists before the clip; the call creates the native clip and connects the
    // two.
    ScriptingObjectPtr wrapper = kavrin_object_new(AnimTests_ClipWrapper);
    AnimationClip* clip = AnimationClipBindings::Internal_CreateAnimationClip(wrapper);
    ASSERT_NE(nullptr, clip);
    // The test created this clip without NewClip, so it has to record the ID itself for TearDown.
    m_Created.push_back(clip->GetInstanceID());
    EXPECT_NE(kInstanceIDNone, clip->GetInstanceID());
    EXPECT_EQ(clip, Object::IDToPointer(clip->GetInstanceID()));
    // The connection is checked from both ends: the clip is found by its ID, and the wrapper
    // reports the same ID.
    EXPECT_EQ((int32_t)clip->GetInstanceID(), GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_EQ(0u, clip->GetFloatCurves().size());
    EXPECT_FALSE(clip->IsLegacy());

    // A second connection keeps the first wrapper.
    ScriptingObjectPtr other = kavrin_object_new(AnimTests_ClipWrapper);
    // The call returns the wrapper that is in force, which callers must use in place of the one
    // they passed in.
    EXPECT_EQ(wrapper, ConnectScriptingWrapper(other, clip));
}

TEST_F(AnimatedScriptFields, SettingCurvesResolvesTheScriptType)
{
    // The blocks below share this clip and build on each other: the curve counts they expect
    // include what earlier blocks added.
    AnimationClip& clip = NewClip();
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f)};
    AnimationCurve curve(keys, 2);

    {
        LogCapture log;
        // The class derives from MonoBehaviour, but this test makes no script asset for it, so the
        // type can't be resolved. That must log one error and add no curve.
        AnimationClipBindings::Internal_SetCurve(clip, core::string(""), AnimTests_NoAsset, core::string("speed"), &curve);
        // The total and the filtered count are both 1, so the expected error is there and nothing
        // else was logged with it.
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("The script class couldn't be found")));
        EXPECT_EQ(0u, clip.GetFloatCurves().size());
    }
    {
        LogCapture log;
        ScriptingClassPtr transform = GetScriptingClassForNativeType(TypeOf<Transform>());
        ASSERT_NE(nullptr, transform);
        // An engine class needs no script asset. The property localPosition.x also goes to the
        // position curves instead of the float curves, which is why the next block still finds no
        // float curve but its own.
        AnimationClipBindings::Internal_SetCurve(clip, core::string("child"), transform, core::string("localPosition.x"), &curve);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(1u, clip.GetPositionCurves().size());
    }
    {
        // Creating the script asset is what lets the class be resolved, in contrast to
        // AnimTests_NoAsset. It happens before the capture starts, so the log counts cover the
        // curve calls alone.
        MonoScript* script = CreateRuntimeMonoScript(AnimTests_Target);
        ASSERT_NE(nullptr, script);
        LogCapture log;
        AnimationClipBindings::Internal_SetCurve(clip, core::string(""), AnimTests_Target, core::string("speed"), &curve);
        EXPECT_EQ(0u, log.Count());
        ASSERT_EQ(1u, clip.GetFloatCurves().size());
        // The curve is stored under the general MonoBehaviour type; the script's ID is what tells
        // which behaviour class it belongs to.
        EXPECT_EQ(script->GetInstanceID(), clip.GetFloatCurves()[0].script.GetInstanceID());
        EXPECT_EQ(TypeOf<MonoBehaviour>(), clip.GetFloatCurves()[0].classID);
        // No curve removes the property's curve.
        AnimationClipBindings::Internal_SetCurve(clip, core::string(""), AnimTests_Target, core::string("speed"), nullptr);
        EXPECT_EQ(0u, clip.GetFloatCurves().size());
        // Adds the curve again after its removal, which leaves the clip with the one float curve
        // that the last block counts.
        AnimationClipBindings::Internal_SetCurve(clip, core::string(""), AnimTests_Target, core::string("speed"), &curve);
        EXPECT_EQ(0u, log.Count());
    }
    {
        // A class that stands for no engine class.
        LogCapture log;
        AnimationClipBindings::Internal_SetCurve(clip, core::string(""), AnimTests_Holder, core::string("inner"), &curve);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("The script class couldn't be found")));
        // The one curve is speed from the block before; the refused call has neither added to it
        // nor removed it.
        EXPECT_EQ(1u, clip.GetFloatCurves().size());
    }
}
}
