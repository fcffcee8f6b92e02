/*
 * Binds plain C++ structs to script class declarations so that the Kavrin runtime can treat them
 * as script types with fields, attributes and methods. A registration pairs a struct with a
 * declaration string, and its fields are members of that struct, so a renamed member has to change
 * in both places. The classes that wrap native data get a native block in their script constructor
 * and keep its address in m_Ptr; the Native accessors turn that address back into a typed
 * reference or pointer. ScopedStyleModule sets the GUI module first and refills the serialization
 * backends second, both on entry and on exit.
 */
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/IMGUIInterface.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr const char kAsm[] = "ScriptingTests.dll";

struct AttributeObject { kavrin::Object header; };
// An instance is the object header alone, because the attribute's registration lists no fields. It
// is a type apart from PrivateVariablesObject, though the layout is equal, since each class
// registered here is bound to its own C++ type.
struct SerializeFieldObject { kavrin::Object header; };
// Bound to the class-level attribute that PrivateAll carries in its declaration string, while
// SerializeField is put on single fields such as Rules.b. It has no data either: the presence of
// the attribute is the whole message.
struct PrivateVariablesObject { kavrin::Object header; };

// The stand-ins have no finalizer: the collector decides when their script objects die, and no
// test waits for it. Their native blocks are kept here instead, for the life of the program.
template <class T>
T* NewSerTestsNativeBlock()
{
    // Statics in a function template exist once per T, so curves, gradients and styles each have
    // their own lock and their own list. Both are built on the first call for that T, and the
    // language makes that first construction thread-safe.
    static std::mutex lock;
    // The list holds pointers to the blocks and not the blocks themselves, because script objects
    // store the raw addresses. When the vector grows, only the unique_ptrs move; with a vector of
    // T, a fourth curve could move the first three and leave their m_Ptr values dangling. Nothing
    // is erased, so memory grows with each construction until the statics are destroyed at exit.
    static std::vector<std::unique_ptr<T>> blocks;
    // Held until the function returns, so that the push and the read of back() are one step. If
    // another thread could push in between, back() would give both callers the same block and two
    // script objects would share one native value.
    std::lock_guard<std::mutex> guard(lock);
    // make_unique value-initialises the block, so the four integers of a RectOffset start at zero,
    // and a class type goes through its default constructor. If the allocation throws, the guard
    // releases the lock and the list is unchanged.
    blocks.push_back(std::make_unique<T>());
    // The caller gets a plain pointer while the list stays the owner. Nobody may delete it, since
    // the unique_ptr would free it a second time at exit.
    return blocks.back().get();
}

// Body of the script constructor. It stores the block's address as an integer, because the script
// class sees m_Ptr as an ordinary pointer-sized field. Running it again on the same object would
// replace m_Ptr with a fresh block and leave the earlier one in the list.
void Curve_ctor(SerTests::CurveObject* self) { self->m_Ptr = (intptr_t)NewSerTestsNativeBlock<AnimationCurve>(); }
// The type named here has to be the one NativeGradient casts to, as m_Ptr itself carries no type.
// Each call makes a new block, so two gradients never start out sharing their keys.
void Gradient_ctor(SerTests::GradientObject* self) { self->m_Ptr = (intptr_t)NewSerTestsNativeBlock<Gradient>(); }
void RectOffset_ctor(SerTests::RectOffsetObject* self)
{
    // Stores the address of the first integer, which is what NativeOffset casts back to. The block
    // has exactly four elements, so the valid indices are 0 to 3.
    self->m_Ptr = (intptr_t)NewSerTestsNativeBlock<std::array<int32_t, 4>>()->data();
}

void GUIStyle_ctor(SerTests::GUIStyleObject* self) { self->m_Ptr = (intptr_t)NewSerTestsNativeBlock<GUIStyle>(); }
// Appends the object on each call without looking for duplicates, so a style finished twice
// appears twice. For two styles A and B finished in that order the list gains A, then B. Neither
// this method nor ScopedStyleModule empties the list, so a test that counts entries has to clear
// it or note its size first.
void GUIStyle_InternalOnAfterDeserialize(SerTests::GUIStyleObject* self) { SerTests::g_StylesFinished.push_back(self); }
// Works like the style's constructor but draws from the separate list for GUIStyleState. A state
// made this way is not attached to any style; it only owns an independent default block.
void GUIStyleState_ctor(SerTests::GUIStyleStateObject* self) { self->m_Ptr = (intptr_t)NewSerTestsNativeBlock<GUIStyleState>(); }

// Answers the one question the tests need from a GUI module: which script class is the style. It
// has no members, so a single instance can serve every ScopedStyleModule in turn without carrying
// anything over from one test to the next.
class StandInIMGUI : public IIMGUI
{
public:
    // Returns the class registered below with the GUIStyleObject layout. Code that gets the style
    // class from the module therefore meets objects whose m_Ptr is filled by GUIStyle_ctor and
    // whose finishing call ends up in g_StylesFinished.
    ScriptingClassPtr GetGUIStyleClass() const override { return SerTests_GUIStyle; }
};

// Counts on the object itself, so each instance shows its own calls and no global has to be reset
// between tests. The counter is registered as private with no SerializeField attribute, unlike the
// public field v.
void WithCallbacks_OnBeforeSerialize(SerTests::WithCallbacks* self) { ++self->beforeCalls; }
// Kept apart from beforeCalls so that the two directions can be checked separately. One before
// call on object A and one after call on object B leave A with 1 and 0, and B with 0 and 1.
void WithCallbacks_OnAfterDeserialize(SerTests::WithCallbacks* self) { ++self->afterCalls; }
}

namespace SerTests
{
// Reads the address that Curve_ctor stored, so the script constructor must have run; neither a
// null object nor a zero m_Ptr is checked for. The reference is to the live block, not a copy, so
// a change made through it is seen by everyone who follows the same m_Ptr. It stays valid even
// after the script object has been collected, because the list owns the block.
AnimationCurve& NativeCurve(CurveObject* object) { return *reinterpret_cast<AnimationCurve*>(object->m_Ptr); }
// Has the same precondition as NativeCurve. GradientObject and CurveObject have equal layouts, so
// the parameter type is what stops a curve's block from being read as a gradient: the compiler
// rejects the wrong object before the unchecked cast is reached.
Gradient& NativeGradient(GradientObject* object) { return *reinterpret_cast<Gradient*>(object->m_Ptr); }
// Returns a pointer and not a reference, since the block is four consecutive integers. The length
// is not passed along, so callers must keep to indices 0 to 3 themselves.
int32_t* NativeOffset(RectOffsetObject* object) { return reinterpret_cast<int32_t*>(object->m_Ptr); }
// Gives tests direct access to the native style, so they can fill it before writing or compare it
// after reading without any script properties. The object must have been through GUIStyle_ctor, or
// have had its m_Ptr set to a valid GUIStyle in some other way.
GUIStyle& NativeStyle(GUIStyleObject* object) { return *reinterpret_cast<GUIStyle*>(object->m_Ptr); }

// Makes the style class known for the lifetime of this object. Scopes are not counted and the
// earlier module is not remembered, so they should not overlap: when an inner scope ends, the
// outer one is left without its module too.
ScopedStyleModule::ScopedStyleModule()
{
    // Static because SetIMGUIInterface is handed its address, which has to outlive this
    // constructor. Later scopes install the same instance again.
    static StandInIMGUI s_Module;
    // Has to come before the refill below. In the other order the backends would be built while no
    // module could name the style class, and the style row would be left out.
    SetIMGUIInterface(&s_Module);
    // The backends do not follow a change of module by themselves, so the table is built again now
    // that the style class can be found.
    RegisterBuiltinSerializationBackends();
}

// Takes the module out and rebuilds the backends, so that tests which run afterwards see the table
// without the style row. It leaves no module set at all, whatever was installed before the scope
// began.
ScopedStyleModule::~ScopedStyleModule()
{
    // Clearing comes first for the same reason that setting does in the constructor: the refill
    // has to see the final state. With the two calls swapped, the style row would be added once
    // more and outlive the scope.
    SetIMGUIInterface(nullptr);
    RegisterBuiltinSerializationBackends();
}
}

using namespace SerTests;

// ---- engine stand-ins ----

KAVRIN_BEGIN_CLASS(SerTests_MonoBehaviour, MonoBehaviour, kAsm, "public class ZolvaEngine.MonoBehaviour : ZolvaEngine.Object")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_SerializeField, SerializeFieldObject, kAsm, "public sealed class ZolvaEngine.SerializeField : System.Attribute")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_SerializePrivateVariables, PrivateVariablesObject, kAsm,
                   "public sealed class ZolvaEngine.SerializePrivateVariables : System.Attribute")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(SerTests_ISerializationCallbackReceiver, kAsm, "public interface ZolvaEngine.ISerializationCallbackReceiver")
    KAVRIN_ABSTRACT("public abstract void OnBeforeSerialize()")
    KAVRIN_ABSTRACT("public abstract void OnAfterDeserialize()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_Vector3, Vector3, kAsm, "public struct ZolvaEngine.Vector3")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(y, "public")
    KAVRIN_FIELD(z, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_Matrix4x4, Matrix4x4, kAsm, "public struct ZolvaEngine.Matrix4x4")
    KAVRIN_FIELD(m00, "public") KAVRIN_FIELD(m10, "public") KAVRIN_FIELD(m20, "public") KAVRIN_FIELD(m30, "public")
    KAVRIN_FIELD(m01, "public") KAVRIN_FIELD(m11, "public") KAVRIN_FIELD(m21, "public") KAVRIN_FIELD(m31, "public")
    KAVRIN_FIELD(m02, "public") KAVRIN_FIELD(m12, "public") KAVRIN_FIELD(m22, "public") KAVRIN_FIELD(m32, "public")
    KAVRIN_FIELD(m03, "public") KAVRIN_FIELD(m13, "public") KAVRIN_FIELD(m23, "public") KAVRIN_FIELD(m33, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_Color32, Color32, kAsm, "public struct ZolvaEngine.Color32")
    KAVRIN_FIELD(r, "public")
    KAVRIN_FIELD(g, "public")
    KAVRIN_FIELD(b, "public")
    KAVRIN_FIELD(a, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_AnimationCurve, CurveObject, kAsm, "public sealed class ZolvaEngine.AnimationCurve")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(Curve_ctor, "public .ctor()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_Gradient, GradientObject, kAsm, "public class ZolvaEngine.Gradient")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(Gradient_ctor, "public .ctor()")
KAVRIN_END_CLASS()

// ---- test classes ----

KAVRIN_DELEGATE(SerTests_Callback, Callback, kAsm, "public sealed class SerTests.Callback", void(int32_t))
KAVRIN_DICTIONARY_INSTANCE(SerTests_Dictionary_Int_Int, int32_t, int32_t, "int", "int", kAsm)
KAVRIN_LIST_INSTANCE(SerTests_List_Int32, int32_t, "int", kAsm)
KAVRIN_LIST_INSTANCE(SerTests_List_Item, SerTests::Item*, "SerTests.Item", kAsm)

KAVRIN_BEGIN_CLASS(SerTests_ThingRef, ThingRef, kAsm, "public class SerTests.ThingRef : ZolvaEngine.Object")
    KAVRIN_FIELD(constructed, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_LongMode, LongMode, kAsm, "public enum SerTests.LongMode : long")
    KAVRIN_ENUM_VALUE(A, 0)
    KAVRIN_ENUM_VALUE(B, 1)
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_ByteMode, ByteMode, kAsm, "public enum SerTests.ByteMode : byte")
    KAVRIN_ENUM_VALUE(A, 0)
    KAVRIN_ENUM_VALUE(B, 7)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_Rules, Rules, kAsm, "public class SerTests.Rules : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(a, "public")
    KAVRIN_FIELD(b, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(c, "private")
    KAVRIN_FIELD(r, "public readonly")
    KAVRIN_FIELD(n, "[NonSerialized] public")
    KAVRIN_FIELD(cb, "public")
    KAVRIN_FIELD(dict, "public")
    KAVRIN_FIELD(other, "public")
    KAVRIN_FIELD(longMode, "public")
    KAVRIN_FIELD(byteMode, "public")
    KAVRIN_FIELD(jagged, "public")
    KAVRIN_STATICS(RulesStatics)
    KAVRIN_STATIC_FIELD(s, "public static")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_DerivedRules, DerivedRules, kAsm, "public class SerTests.DerivedRules : SerTests.Rules")
    KAVRIN_FIELD(d, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_SelfRef, SelfRef, kAsm, "[System.Serializable] public class SerTests.SelfRef")
    KAVRIN_FIELD(self, "public")
    KAVRIN_FIELD(v, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_SelfHolder, SelfHolder, kAsm, "public class SerTests.SelfHolder : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(holder, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_PrivateAll, PrivateAll, kAsm,
                   "[ZolvaEngine.SerializePrivateVariables] public class SerTests.PrivateAll : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(p, "private")
    KAVRIN_FIELD(r, "private readonly")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_Link9, Link9, kAsm, "[System.Serializable] public class SerTests.Link9")
    KAVRIN_FIELD(v, "public")
KAVRIN_END_CLASS()
#define SERTESTS_LINK_CLASS(N) \
    KAVRIN_BEGIN_CLASS(SerTests_Link##N, Link##N, kAsm, "[System.Serializable] public class SerTests.Link" #N) \
        KAVRIN_FIELD(next, "public") \
        KAVRIN_FIELD(v, "public") \
        KAVRIN_FIELD(pos, "public") \
        KAVRIN_FIELD(arr, "public") \
    KAVRIN_END_CLASS()
SERTESTS_LINK_CLASS(8)
SERTESTS_LINK_CLASS(7)
SERTESTS_LINK_CLASS(6)
SERTESTS_LINK_CLASS(5)
SERTESTS_LINK_CLASS(4)
SERTESTS_LINK_CLASS(3)
SERTESTS_LINK_CLASS(2)
SERTESTS_LINK_CLASS(1)
#undef SERTESTS_LINK_CLASS
KAVRIN_BEGIN_CLASS(SerTests_ChainRoot, ChainRoot, kAsm, "public class SerTests.ChainRoot : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(next, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_IntBuffer4, IntBuffer4, kAsm, "public struct SerTests.FixedHolder/IntBuffer4")
    KAVRIN_FIELD(FixedElementField, "public")
    KAVRIN_FIELD(e1, "private")
    KAVRIN_FIELD(e2, "private")
    KAVRIN_FIELD(e3, "private")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_FixedHolder, FixedHolder, kAsm, "[System.Serializable] public struct SerTests.FixedHolder")
    KAVRIN_FIELD(values, "[System.Runtime.CompilerServices.FixedBuffer] public")
    KAVRIN_FIELD(after, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_FixedBehaviour, FixedBehaviour, kAsm, "public class SerTests.FixedBehaviour : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(holder, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_Item, Item, kAsm, "[System.Serializable] public class SerTests.Item")
    KAVRIN_FIELD(v, "public")
    KAVRIN_FIELD(s, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_InnerX, InnerX, kAsm, "[System.Serializable] public class SerTests.InnerX")
    KAVRIN_FIELD(x, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_OuterX, OuterX, kAsm, "public class SerTests.OuterX : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(inner, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_OnlyX, OnlyX, kAsm, "public class SerTests.OnlyX : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(x, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_Pair, Pair, kAsm, "[System.Serializable] public struct SerTests.Pair")
    KAVRIN_FIELD(a, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_Collections, Collections, kAsm, "public class SerTests.Collections : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(ints, "public")
    KAVRIN_FIELD(items, "public")
    KAVRIN_FIELD(pairs, "public")
    KAVRIN_FIELD(bytes, "public")
    KAVRIN_FIELD(single, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_WithCallbacks, WithCallbacks, kAsm,
                   "public class SerTests.WithCallbacks : ZolvaEngine.MonoBehaviour, ZolvaEngine.ISerializationCallbackReceiver")
    KAVRIN_FIELD(v, "public")
    KAVRIN_FIELD(beforeCalls, "private")
    KAVRIN_FIELD(afterCalls, "private")
    KAVRIN_METHOD(WithCallbacks_OnBeforeSerialize, "public virtual OnBeforeSerialize()")
    KAVRIN_METHOD(WithCallbacks_OnAfterDeserialize, "public virtual OnAfterDeserialize()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_References, References, kAsm, "public class SerTests.References : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(plain, "public")
    KAVRIN_FIELD(thing, "public")
    KAVRIN_FIELD(things, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_NumbersOnly, NumbersOnly, kAsm, "public class SerTests.NumbersOnly : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(i, "public")
    KAVRIN_FIELD(f, "public")
    KAVRIN_FIELD(s, "public")
    KAVRIN_FIELD(v, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_Golden, Golden, kAsm, "public class SerTests.Golden : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(flag, "public")
    KAVRIN_FIELD(number, "public")
    KAVRIN_FIELD(bytes, "public")
    KAVRIN_FIELD(text, "public")
    KAVRIN_FIELD(matrix, "public")
    KAVRIN_FIELD(curve, "public")
    KAVRIN_FIELD(gradient, "public")
    KAVRIN_FIELD(nullText, "public")
    KAVRIN_FIELD(nullList, "public")
    KAVRIN_FIELD(color, "public")
    KAVRIN_FIELD(shortValue, "public")
    KAVRIN_FIELD(longValue, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SerTests_OldShape, OldShape, kAsm, "public class SerTests.OldShape : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(count, "public")
    KAVRIN_FIELD(ratio, "public")
    KAVRIN_FIELD(dropped, "public")
    KAVRIN_FIELD(kept, "public")
    KAVRIN_FIELD(pos, "public")
    KAVRIN_FIELD(list, "public")
    KAVRIN_FIELD(big, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_NewShape, NewShape, kAsm, "public class SerTests.NewShape : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(total, "public")
    KAVRIN_FIELD(ratio, "public")
    KAVRIN_FIELD(kept, "public")
    KAVRIN_FIELD(added, "public")
    KAVRIN_FIELD(pos, "public")
    KAVRIN_FIELD(list, "public")
    KAVRIN_FIELD(big, "public")
KAVRIN_END_CLASS()

#define SERTESTS_STRUCT(Symbol, Type, Decl, ...) \
    KAVRIN_BEGIN_CLASS(Symbol, Type, kAsm, Decl) __VA_ARGS__ KAVRIN_END_CLASS()
SERTESTS_STRUCT(SerTests_Vector2, Vector2, "public struct ZolvaEngine.Vector2", KAVRIN_FIELD(x, "public") KAVRIN_FIELD(y, "public"))
SERTESTS_STRUCT(SerTests_Vector4, Vector4, "public struct ZolvaEngine.Vector4",
                KAVRIN_FIELD(x, "public") KAVRIN_FIELD(y, "public") KAVRIN_FIELD(z, "public") KAVRIN_FIELD(w, "public"))
SERTESTS_STRUCT(SerTests_Quaternion, Quaternion, "public struct ZolvaEngine.Quaternion",
                KAVRIN_FIELD(x, "public") KAVRIN_FIELD(y, "public") KAVRIN_FIELD(z, "public") KAVRIN_FIELD(w, "public"))
SERTESTS_STRUCT(SerTests_Color, Color, "public struct ZolvaEngine.Color",
                KAVRIN_FIELD(r, "public") KAVRIN_FIELD(g, "public") KAVRIN_FIELD(b, "public") KAVRIN_FIELD(a, "public"))
SERTESTS_STRUCT(SerTests_Rect, Rect, "public struct ZolvaEngine.Rect",
                KAVRIN_FIELD(x, "private") KAVRIN_FIELD(y, "private") KAVRIN_FIELD(width, "private") KAVRIN_FIELD(height, "private"))
SERTESTS_STRUCT(SerTests_RectInt, RectInt, "public struct ZolvaEngine.RectInt",
                KAVRIN_FIELD(x, "private") KAVRIN_FIELD(y, "private") KAVRIN_FIELD(width, "private") KAVRIN_FIELD(height, "private"))
SERTESTS_STRUCT(SerTests_Vector2Int, Vector2Int, "public struct ZolvaEngine.Vector2Int", KAVRIN_FIELD(x, "private") KAVRIN_FIELD(y, "private"))
SERTESTS_STRUCT(SerTests_Vector3Int, Vector3Int, "public struct ZolvaEngine.Vector3Int",
                KAVRIN_FIELD(x, "private") KAVRIN_FIELD(y, "private") KAVRIN_FIELD(z, "private"))
SERTESTS_STRUCT(SerTests_Bounds, Bounds, "public struct ZolvaEngine.Bounds", KAVRIN_FIELD(center, "private") KAVRIN_FIELD(extents, "private"))
SERTESTS_STRUCT(SerTests_BoundsInt, BoundsInt, "public struct ZolvaEngine.BoundsInt",
                KAVRIN_FIELD(position, "private") KAVRIN_FIELD(size, "private"))
SERTESTS_STRUCT(SerTests_LayerMask, LayerMask, "public struct ZolvaEngine.LayerMask", KAVRIN_FIELD(m_Mask, "private"))
SERTESTS_STRUCT(SerTests_PropertyName, PropertyName, "public struct ZolvaEngine.PropertyName", KAVRIN_FIELD(id, "private"))
KAVRIN_BEGIN_CLASS(SerTests_RectOffset, RectOffsetObject, kAsm, "public class ZolvaEngine.RectOffset")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(RectOffset_ctor, "public .ctor()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_GUIStyleState, GUIStyleStateObject, kAsm, "public sealed class ZolvaEngine.GUIStyleState")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(GUIStyleState_ctor, "public .ctor()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_GUIStyle, GUIStyleObject, kAsm, "public sealed class ZolvaEngine.GUIStyle")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(GUIStyle_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIStyle_InternalOnAfterDeserialize, "private InternalOnAfterDeserialize()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_StyleHolder, StyleHolder, kAsm, "public class SerTests.StyleHolder : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(before, "public") KAVRIN_FIELD(style, "public") KAVRIN_FIELD(styles, "public") KAVRIN_FIELD(after, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_NarrowForms, NarrowForms, kAsm, "public class SerTests.NarrowForms : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(whole, "public") KAVRIN_FIELD(single, "public") KAVRIN_FIELD(singles, "public")
    KAVRIN_FIELD(bytes, "public") KAVRIN_FIELD(names, "public") KAVRIN_FIELD(before, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_WideForms, WideForms, kAsm, "public class SerTests.WideForms : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(whole, "public") KAVRIN_FIELD(single, "public") KAVRIN_FIELD(singles, "public")
    KAVRIN_FIELD(bytes, "public") KAVRIN_FIELD(names, "public") KAVRIN_FIELD(after, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_EveryRow, EveryRow, kAsm, "public class SerTests.EveryRow : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(i32, "public") KAVRIN_FIELD(flag, "public") KAVRIN_FIELD(f32, "public") KAVRIN_FIELD(text, "public")
    KAVRIN_FIELD(v3, "public") KAVRIN_FIELD(v3i, "public") KAVRIN_FIELD(v2, "public") KAVRIN_FIELD(v2i, "public")
    KAVRIN_FIELD(q, "public") KAVRIN_FIELD(c, "public") KAVRIN_FIELD(bounds, "public") KAVRIN_FIELD(boundsInt, "public")
    KAVRIN_FIELD(u8, "public") KAVRIN_FIELD(i16, "public") KAVRIN_FIELD(i64, "public") KAVRIN_FIELD(ch, "public")
    KAVRIN_FIELD(v4, "public") KAVRIN_FIELD(rect, "public") KAVRIN_FIELD(rectInt, "public") KAVRIN_FIELD(matrix, "public")
    KAVRIN_FIELD(color32, "public") KAVRIN_FIELD(mask, "public") KAVRIN_FIELD(property, "public") KAVRIN_FIELD(curve, "public")
    KAVRIN_FIELD(gradient, "public") KAVRIN_FIELD(offset, "public") KAVRIN_FIELD(i8, "public") KAVRIN_FIELD(u16, "public")
    KAVRIN_FIELD(u32, "public") KAVRIN_FIELD(u64, "public") KAVRIN_FIELD(f64, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_WiderRows, WiderRows, kAsm, "public class SerTests.WiderRows : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(i32, "public") KAVRIN_FIELD(f32, "public") KAVRIN_FIELD(u8, "public") KAVRIN_FIELD(i16, "public")
    KAVRIN_FIELD(i8, "public") KAVRIN_FIELD(u16, "public") KAVRIN_FIELD(u32, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SerTests_AllForms, AllForms, kAsm, "public class SerTests.AllForms : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(v2, "public") KAVRIN_FIELD(v4, "public") KAVRIN_FIELD(q, "public") KAVRIN_FIELD(c, "public")
    KAVRIN_FIELD(rect, "public") KAVRIN_FIELD(rectInt, "public") KAVRIN_FIELD(v2i, "public") KAVRIN_FIELD(v3i, "public")
    KAVRIN_FIELD(bounds, "public") KAVRIN_FIELD(boundsInt, "public") KAVRIN_FIELD(mask, "public")
    KAVRIN_FIELD(property, "public") KAVRIN_FIELD(offset, "public") KAVRIN_FIELD(sbyte, "public")
    KAVRIN_FIELD(ushortValue, "public") KAVRIN_FIELD(ch, "public") KAVRIN_FIELD(uintValue, "public")
    KAVRIN_FIELD(ulongValue, "public") KAVRIN_FIELD(dbl, "public") KAVRIN_FIELD(points, "public")
    KAVRIN_FIELD(names, "public") KAVRIN_FIELD(colors, "public") KAVRIN_FIELD(curves, "public")
    KAVRIN_FIELD(doubles, "public")
KAVRIN_END_CLASS()
