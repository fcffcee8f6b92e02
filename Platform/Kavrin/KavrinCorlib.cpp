// The base class library, in the same registration form as every script class.
//
// Besides what the runtime itself needs (Object, ValueType, String, Array, the primitives, Type,
// the exceptions it raises, List`1), a few classes are declared without members so that lookups
// of the scripting manager find them (ArrayList, the collection interfaces, delegates, DateTime,
// FixedBufferAttribute, ObsoleteAttribute); their members come with their first user.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinInternal.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinStack.h"

#include <cstring>

using namespace kavrin;

// Declared ahead of its registration further down because kavrin_coroutine_new allocates instances
// through this class handle before the registration block appears.
KAVRIN_DECLARE_CLASS(Kavrin_Coroutine);

namespace
{
// Assembly name handed to the class registrations below; a class registered under another name
// would belong to a different assembly than the rest of the base library.
constexpr const char* kCorlib = "mscorlib.dll";

// ---- System.Object ----------------------------------------------------------------------------

void Object_ctor(Object*)
{
}

// Does nothing itself; it is registered as a virtual method so that a class with a finalizer has
// something to override.
void Object_Finalize(Object*)
{
}

// Identity comparison, the root behaviour for classes without an override.
// collection_detail::ObjectEquals answers with its own a == b instead of calling this when a class
// keeps it, so a change here has to be made there too.
bool Object_Equals(Object* self, Object* other)
{
    return self == other;
}

// Identity hash, the partner of the identity Equals above: the two have to agree, since equal
// objects must hash alike. ObjectHash makes the same runtime call directly for classes that do not
// override this.
int32_t Object_GetHashCode(Object* self)
{
    return kavrin_object_get_hash_code(self);
}

// Gives the full name of the object's runtime class, not of the type it was declared as, so a
// subclass without an override prints its own name.
String* Object_ToString(Object* self)
{
    return kavrin_string_new(self->klass->fullName.c_str());
}

// Takes the by-value type embedded in the object's class, so the answer follows the runtime class;
// Type_get_BaseType uses the same route for the parent.
Object* Object_GetType(Object* self)
{
    return kavrin_type_get_object(&self->klass->byvalType);
}

// Static and not virtual, so it stays an identity test even for classes such as String or Delegate
// that override Equals. Two nulls are equal.
bool Object_ReferenceEquals(Object* a, Object* b)
{
    return a == b;
}

// Hands the copy to the runtime's clone of the object; no constructor is called from here.
Object* Object_MemberwiseClone(Object* self)
{
    return kavrin_object_clone(self);
}

// ---- System.ValueType (methods run on boxed values) --------------------------------------------

bool ValueType_Equals(Object* self, Object* other)
{
    // The class test comes first for two reasons: values of different types are unequal even when
    // their bytes agree (a boxed int 5 and a boxed long 5), and one valueSize then holds for both
    // operands of the comparison below.
    if (!other || other->klass != self->klass)
        return false;
    // ObjectData points at the value inside the box, so the object header takes no part and the
    // raw bytes of the two values decide.
    return std::memcmp(ObjectData(self), ObjectData(other), static_cast<size_t>(self->klass->valueSize)) == 0;
}

// Mixes the same valueSize bytes that ValueType_Equals compares, so two boxed values that compare
// equal also hash alike. The byte count comes from the class, which lets one function serve every
// struct that has no override.
int32_t ValueType_GetHashCode(Object* self)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(ObjectData(self));
    uint32_t hash = 2166136261u;
    // Xor first, then multiply, with unsigned wraparound at 32 bits. A one-byte value of 97 gives
    // (2166136261 ^ 97) * 16777619 = 0xE40C292C after wrapping.
    for (int32_t i = 0; i < self->klass->valueSize; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    // The top bit is kept, so the result can be negative: 0xE40C292C comes back as -468965076.
    // Collections get a non-negative hash because ObjectHash masks it.
    return static_cast<int32_t>(hash);
}

// ---- System.String ----------------------------------------------------------------------------

struct StringStatics
{
    // Storage of the static field registered as String.Empty; the member and its
    // KAVRIN_STATIC_FIELD entry have to stay in step.
    String* Empty;
};

// The class's static constructor. Until it has run, the static field does not hold the string that
// kavrin_string_empty returns, so code reading String.Empty depends on class initialization having
// happened.
void String_cctor()
{
    ClassStatics<StringStatics>(System_String)->Empty = kavrin_string_empty();
}

// Counts UTF-16 code units, so a character outside the basic plane, stored as a surrogate pair,
// counts as 2.
int32_t String_get_Length(String* self)
{
    return self->length;
}

char16_t String_get_Chars(String* self, int32_t index)
{
    // The unsigned casts fold both bounds into one test: index -1 becomes 4294967295, which is at
    // least any length. For a string of length 3, indexes 0 to 2 pass while 3 and -1 raise.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(self->length))
        kavrin_raise_index_out_of_range();
    return self->chars[index];
}

// The Equals(object) override. The class has to match before the cast, because other may be any
// object; null and non-strings answer false without raising.
bool String_EqualsObject(String* self, Object* other)
{
    if (!other || other->klass != self->header.klass)
        return false;
    return kavrin_string_equal(self, reinterpret_cast<String*>(other));
}

// The typed overload needs no class test, only the null check: a non-null self never equals null.
bool String_EqualsString(String* self, String* other)
{
    return other && kavrin_string_equal(self, other);
}

// Hashes whole 16-bit units rather than bytes, over the same length and characters that decide
// equality. dictionary_detail::StringHash runs the same loop but clears the top bit, so for "a"
// this returns -468965076 and that one 1678518572.
int32_t String_GetHashCode(String* self)
{
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < self->length; ++i)
        hash = (hash ^ self->chars[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}

// Returns the same object, not a copy.
String* String_ToString(String* self)
{
    return self;
}

// Static, so either operand may be null; neither is checked here, which leaves the null cases to
// kavrin_string_equal.
bool String_op_Equality(String* a, String* b)
{
    return kavrin_string_equal(a, b);
}

// Negates the very call that op_Equality makes, so the two operators cannot disagree on a pair of
// operands.
bool String_op_Inequality(String* a, String* b)
{
    return !kavrin_string_equal(a, b);
}

// A null operand counts as empty. When one side contributes no characters the other is returned as
// it is, so the result may be the same object as an operand; a new string is built only when both
// have characters.
String* String_Concat(String* a, String* b)
{
    int32_t la = a ? a->length : 0;
    int32_t lb = b ? b->length : 0;
    // Testing b first also settles the case of two nulls, the one that needs the shared empty
    // string: Concat(null, null) is empty, Concat("ab", null) is the "ab" object itself.
    if (lb == 0)
        return a ? a : kavrin_string_empty();
    // Here b is known to be non-null with at least one character, so it can be returned unchecked.
    if (la == 0)
        return b;
    // Written as a subtraction because la + lb could overflow int32, while 0x3FFFFFFF - lb cannot
    // with lb positive. The longest result allowed is 1073741823 characters: la = 1073741822 with
    // lb = 1 passes, la = 1073741823 with lb = 1 raises.
    if (la > 0x3FFFFFFF - lb)
        kavrin_raise_exception(NewException(g_corlib.outOfMemoryException, "The joined string is too long."));
    // Both lengths are above zero from here on, so a and b are non-null and can be read without
    // checks. Lengths are passed explicitly, so embedded zero characters survive the join.
    std::u16string joined;
    joined.reserve(static_cast<size_t>(la + lb));
    joined.append(a->chars, static_cast<size_t>(la));
    joined.append(b->chars, static_cast<size_t>(lb));
    return kavrin_string_new_utf16(joined.data(), joined.size());
}

// The null test has to stay on the left: it keeps the length read from touching a null pointer.
bool String_IsNullOrEmpty(String* value)
{
    return !value || value->length == 0;
}

// ---- System.Array -----------------------------------------------------------------------------

int32_t Array_get_Length(Array* self)
{
    // The runtime field is unsigned while the script property is a signed int, hence the cast.
    return static_cast<int32_t>(self->length);
}

// Rank is read from the array's class, so all arrays of one class share it and an instance needs
// no field for it.
int32_t Array_get_Rank(Array* self)
{
    return self->header.klass->rank;
}

// ---- System.Type ------------------------------------------------------------------------------

String* Type_get_Name(corlib::TypeObject* self)
{
    // A type need not have a class behind it. With one, the short class name is used; without one,
    // the name falls back to the text TypeName composes for the type.
    Class* klass = self->_impl ? self->_impl->klass : nullptr;
    return kavrin_string_new(klass ? klass->name.c_str() : TypeName(self->_impl).c_str());
}

// A type with no class behind it reports an empty namespace rather than null, so callers can use
// the result as a string either way.
String* Type_get_Namespace(corlib::TypeObject* self)
{
    Class* klass = self->_impl ? self->_impl->klass : nullptr;
    return kavrin_string_new(klass ? klass->nameSpace.c_str() : "");
}

// Takes its text from TypeName for every type, with or without a class. It is registered twice
// below, as get_FullName and as the ToString override, so a change here alters both.
String* Type_get_FullName(corlib::TypeObject* self)
{
    return kavrin_string_new(TypeName(self->_impl).c_str());
}

// Null is an ordinary answer here: a class without a parent, such as System.Object, ends a walk up
// the base types, and a type with no class behind it has no base to report.
Object* Type_get_BaseType(corlib::TypeObject* self)
{
    Class* klass = self->_impl ? self->_impl->klass : nullptr;
    return klass && klass->parent ? kavrin_type_get_object(&klass->parent->byvalType) : nullptr;
}

// The byref test matters because a by-reference type can share the class of what it refers to:
// without it, a reference to an int would be reported as a value type like int itself.
bool Type_get_IsValueType(corlib::TypeObject* self)
{
    return self->_impl && self->_impl->klass && self->_impl->klass->Is(kClassValueType) && !self->_impl->byref;
}

// ---- System.Exception -------------------------------------------------------------------------

void Exception_ctor(corlib::Exception*)
{
}

// Stores the reference as given. A null message is accepted and has the same effect as passing
// none: get_Message then falls back to the default text.
void Exception_ctor_message(corlib::Exception* self, String* message)
{
    self->_message = message;
}

// The inner exception may be null, which get_InnerException then reports as having none. Every
// plain exception class below registers this same function.
void Exception_ctor_message_inner(corlib::Exception* self, String* message, corlib::Exception* inner)
{
    self->_message = message;
    self->_innerException = inner;
}

// Text for an exception that carries no message, chosen by its class. The parent test also holds
// for the class itself, so both the named exceptions and script classes derived from them get the
// specific text.
std::string DefaultMessage(Class* klass)
{
    if (kavrin_class_has_parent(klass, g_corlib.argumentNullException))
        return "Value cannot be null.";
    // ArgumentNullException and ArgumentOutOfRangeException are siblings under ArgumentException,
    // so neither test can catch the other's classes and their order is free. A new case for a base
    // class of one already listed would have to come after it.
    if (kavrin_class_has_parent(klass, g_corlib.argumentOutOfRangeException))
        return "Specified argument was out of the range of valid values.";
    if (kavrin_class_has_parent(klass, g_corlib.nullReferenceException))
        return "Object reference not set to an instance of an object.";
    if (kavrin_class_has_parent(klass, g_corlib.indexOutOfRangeException))
        return "Index was outside the bounds of the array.";
    if (kavrin_class_has_parent(klass, g_corlib.outOfMemoryException))
        return "Insufficient memory to continue the execution of the program.";
    // Everything else lands here, ArgumentException itself included: "Exception of type
    // 'System.ArgumentException' was thrown."
    return "Exception of type '" + klass->fullName + "' was thrown.";
}

// The default text is built on each read and not stored, so _message stays null and two reads give
// equal but separately made strings. A message that is present but empty is returned as it is;
// only null selects the default.
String* Exception_get_Message(corlib::Exception* self)
{
    return self->_message ? self->_message : kavrin_string_new(DefaultMessage(self->header.klass).c_str());
}

corlib::Exception* Exception_get_InnerException(corlib::Exception* self)
{
    return self->_innerException;
}

// Returns the stored text without building one, so it is null while nothing has filled
// _stackTraceString.
String* Exception_get_StackTrace(corlib::Exception* self)
{
    return self->_stackTraceString;
}

// Builds "class: message", then the stack trace on a new line. A part that is null or empty is
// left out together with its separator, so an exception without a trace ends after its message, as
// in "System.InvalidOperationException: Stack empty."
String* Exception_ToString(corlib::Exception* self)
{
    String* message = Exception_get_Message(self);
    std::string text = self->header.klass->fullName;
    if (message && message->length)
        text.append(": ").append(ToUtf8(message));
    if (self->_stackTraceString && self->_stackTraceString->length)
        text.append("\n").append(ToUtf8(self->_stackTraceString));
    return kavrin_string_new(text.c_str());
}

// Message first, the order ArgumentException's two-string constructor declares.
// ArgumentNullException and ArgumentOutOfRangeException declare the reverse order and register
// ArgumentException_ctor_param_message instead; as both parameters are strings, a mix-up would
// compile and quietly swap the two texts.
void ArgumentException_ctor_message_param(corlib::ArgumentException* self, String* message, String* paramName)
{
    self->base._message = message;
    self->_paramName = paramName;
}

// The single string is a parameter name here, not a message, unlike the one-string constructor of
// ArgumentException. _message is left alone, so the default text of the class is used and the name
// is appended to it on reading.
void ArgumentException_ctor_param(corlib::ArgumentException* self, String* paramName)
{
    self->_paramName = paramName;
}

// Stores the same two fields as ArgumentException_ctor_message_param, with the arguments in the
// other order.
void ArgumentException_ctor_param_message(corlib::ArgumentException* self, String* paramName, String* message)
{
    self->base._message = message;
    self->_paramName = paramName;
}

String* ArgumentException_get_ParamName(corlib::ArgumentException* self)
{
    return self->_paramName;
}

// Overrides get_Message to add the parameter name at read time, leaving _message as the caller
// gave it. An ArgumentNullException made with only the name "key" reads "Value cannot be null."
// followed by a new line and "Parameter name: key".
String* ArgumentException_get_Message(corlib::ArgumentException* self)
{
    String* message = Exception_get_Message(&self->base);
    // Without a name the base text is returned unchanged, which also spares the round trip through
    // UTF-8.
    if (!self->_paramName || self->_paramName->length == 0)
        return message;
    std::string text = ToUtf8(message);
    text.append("\nParameter name: ").append(ToUtf8(self->_paramName));
    return kavrin_string_new(text.c_str());
}
}

namespace kavrin::dictionary_detail
{
// Argument 0 of the closed dictionary class, the TKey of Dictionary<TKey, TValue>. It is read from
// the object's own class, so the object has to be an instance of a registered instantiation.
Class* KeyClass(Object* dictionary)
{
    return kavrin_class_get_generic_argument(dictionary->klass, 0);
}

// Argument 1, the TValue; swapping the two indexes would exchange key and value classes for every
// dictionary whose two types differ.
Class* ValueClass(Object* dictionary)
{
    return kavrin_class_get_generic_argument(dictionary->klass, 1);
}

// Hash of a string used as a key; s must not be null. It has to stay in agreement with
// StringEquals, which compares the same length and characters.
int32_t StringHash(const String* s)
{
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < s->length; ++i)
        h = (h ^ s->chars[i]) * 16777619u;
    // Clearing the top bit keeps the result non-negative, which the slot index relies on: a hash
    // of -1 marks a free slot, and RebuildSlotIndex skips every negative one. For "a", 0xE40C292C
    // becomes 0x640C292C, that is 1678518572.
    return static_cast<int32_t>(h & 0x7FFFFFFF);
}

// Character equality that accepts null on either side: two nulls are equal, null and a string are
// not.
bool StringEquals(const String* a, const String* b)
{
    // The identity test settles the same-object case without reading characters, and it is also
    // what makes two nulls equal.
    if (a == b)
        return true;
    // The length test must precede memcmp, which reads a->length units from both strings and would
    // otherwise run past a shorter b. The size is in bytes, so 3 characters compare 6 bytes.
    return a && b && a->length == b->length &&
           std::memcmp(a->chars, b->chars, static_cast<size_t>(a->length) * sizeof(char16_t)) == 0;
}

// KeyNotFoundException is registered below as a plain exception, so the text given here is the
// whole of its message, with no key in it.
void RaiseKeyNotFound()
{
    kavrin_raise_exception(
        kavrin_exception_from_class_msg(System_Collections_Generic_KeyNotFoundException,
                                        "The given key was not present in the dictionary."));
}

void RaiseDuplicateKey()
{
    kavrin_raise_argument("An item with the same key has already been added.", nullptr);
}

// Finds the class of the key or value collection through the return type of the dictionary's own
// getter, chosen by keys. It therefore depends on those two getters being registered under exactly
// these names with no parameters.
Class* PartClass(Object* dictionary, bool keys)
{
    // The instantiation is the one get_Keys / get_Values was registered to return.
    Method* getter = kavrin_class_get_method_from_name(dictionary->klass, keys ? "get_Keys" : "get_Values", 0);
    // Null when the dictionary's class has no such getter, so a caller has to be ready for it.
    return getter ? kavrin_class_from_type(kavrin_method_get_return_type(getter)) : nullptr;
}
}

namespace kavrin::list_detail
{
// A list has one generic argument, its element type, so index 0 is the only one to ask for.
Class* ElementClass(Object* list)
{
    return kavrin_class_get_generic_argument(list->klass, 0);
}
}

namespace kavrin::collection_detail
{
namespace
{
// Looks a method up on System.Object by name and parameter count. The result serves as the key for
// virtual lookup on other classes, so the names passed in must match those in System.Object's
// registration below.
Method* ObjectMethod(const char* name, int count)
{
    return kavrin_class_get_method_from_name(System_Object, name, count);
}
}

// Picks the cheapest test that is still right for the class: null and identity first, then
// characters for strings, then plain identity for classes that keep Object's Equals, and a virtual
// call only for those that override it.
bool ObjectEquals(Object* a, Object* b)
{
    // With either side null the answer is settled by pointer comparison, and everything below can
    // read both klass fields.
    if (!a || !b)
        return a == b;
    // Strings skip the virtual call. The class of b is checked before the cast, so a string
    // compared with any other object is simply unequal.
    if (a->klass == g_corlib.string)
        return b->klass == g_corlib.string &&
               dictionary_detail::StringEquals(reinterpret_cast<String*>(a), reinterpret_cast<String*>(b));
    // Looked up once, on the first call that gets this far, and kept for the life of the process;
    // System.Object must be registered and usable by then.
    static Method* const equals = ObjectMethod("Equals", 1);
    // Object's own Equals is identity: no call needed for classes that keep it.
    if (kavrin_object_get_virtual_method(a, equals) == equals)
        return a == b;
    // An override decides from here on, and only that of a: b's class has no say. Script code may
    // run and raise, so callers must allow for both.
    return CallVirtual<bool>(equals, a, b);
}

// The counterpart of ObjectEquals, taking the same three branches so that equal objects hash
// alike. The object must not be null; HashOf answers 0 for null before calling this.
int32_t ObjectHash(Object* object)
{
    if (object->klass == g_corlib.string)
        return dictionary_detail::StringHash(reinterpret_cast<String*>(object));
    static Method* const getHashCode = ObjectMethod("GetHashCode", 0);
    // If the lookup returns Object's own method the class has no override, and the identity hash
    // is taken directly; otherwise the override is called, which may run script code.
    int32_t hash = kavrin_object_get_virtual_method(object, getHashCode) == getHashCode
                       ? kavrin_object_get_hash_code(object)
                       : CallVirtual<int32_t>(getHashCode, object);
    // An override may return any int, so the top bit is cleared: a result of -1 becomes 2147483647
    // and cannot be mistaken for the -1 that marks a free slot.
    return hash & 0x7FFFFFFF;
}

// The index follows the order of the type parameters: 0 for the element of a list or set, 0 and 1
// for the key and value of a dictionary.
Class* GenericArgument(Object* collection, int index)
{
    return kavrin_class_get_generic_argument(collection->klass, index);
}

void RaiseModified()
{
    kavrin_raise_invalid_operation("Collection was modified; enumeration operation may not execute.");
}

// Wraps what a comparison raised, so the script sees one exception type from a failed sort and can
// still reach the cause through InnerException. inner has to be an exception object, as it is cast
// without a test.
void RaiseComparisonFailed(Object* inner)
{
    Object* exception =
        kavrin_exception_from_class_msg(System_InvalidOperationException, "Failed to compare two elements in the array.");
    // The creation call takes only a class and a message, so the inner exception is stored
    // directly in the field. The cast holds because InvalidOperationException is registered with
    // the corlib::Exception layout. This has to happen before the raise below, which does not
    // return.
    reinterpret_cast<corlib::Exception*>(exception)->_innerException = reinterpret_cast<corlib::Exception*>(inner);
    kavrin_raise_exception(exception);
}
}

namespace kavrin::stack_detail
{
// Raises InvalidOperationException; Stack<T> declares Pop and Peek, the operations that need an
// element to return.
void RaiseEmpty()
{
    kavrin_raise_invalid_operation("Stack empty.");
}
}

namespace
{
// Only casts between the typed layout and the Object* the runtime call takes. The combined
// delegate is the return value, so the caller has to store it for the combination to take effect.
corlib::Delegate* Delegate_Combine(corlib::Delegate* a, corlib::Delegate* b)
{
    return reinterpret_cast<corlib::Delegate*>(kavrin_delegate_combine(reinterpret_cast<Object*>(a), reinterpret_cast<Object*>(b)));
}

// As with Combine, the outcome is in the return value; source is the delegate to remove from and
// value the one to take out, so the arguments cannot be exchanged.
corlib::Delegate* Delegate_Remove(corlib::Delegate* source, corlib::Delegate* value)
{
    return reinterpret_cast<corlib::Delegate*>(kavrin_delegate_remove(reinterpret_cast<Object*>(source), reinterpret_cast<Object*>(value)));
}

// Returns the stored target, which can be null; Delegate_GetHashCode allows for that too.
Object* Delegate_get_Target(corlib::Delegate* self)
{
    return self->m_target;
}

// Overrides Object's identity test, so separately created delegates can be equal. Since Equals is
// overridden, GetHashCode below has to be as well.
bool Delegate_Equals(corlib::Delegate* self, Object* other)
{
    return kavrin_delegate_equals(&self->header, other);
}

// Combines the bound method with the target, so delegates over the same method and target hash
// alike even when they are separate objects.
int32_t Delegate_GetHashCode(corlib::Delegate* self)
{
    // The low four bits of the method address are dropped, so 0x1230 contributes 0x123. The target
    // contributes its identity hash, not its own GetHashCode override, and a null target
    // contributes 0.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(self->method) >> 4) ^
           (self->m_target ? kavrin_object_get_hash_code(self->m_target) : 0);
}
}

namespace
{
using Frame = std::coroutine_handle<CoroutinePromise>;

// Runs the coroutine to its next suspension and reports whether it yielded. frame holds the
// address of the native coroutine frame as an integer, and 0 means finished: the end of the body
// and an escaped exception both set it to 0, so every later call returns false at the first test.
bool Coroutine_MoveNext(CoroutineObject* self)
{
    if (!self->frame)
        return false;
    Frame frame = Frame::from_address(reinterpret_cast<void*>(self->frame));
    // Resuming a coroutine that is already at its final suspension is undefined behaviour, so this
    // has to be asked before resume().
    if (frame.done())
        return false;
    // An exception from the body reaches the caller of MoveNext, but the enumerator is closed
    // first. Without that, a later call would go back to a frame whose body has already been left.
    try
    {
        frame.resume();
    }
    catch (...)
    {
        self->current = nullptr;
        self->frame = 0;
        throw;
    }
    // resume() returns both when the body yields and when it ends, and done() tells the two apart.
    // Asking is valid only because a finished coroutine stays suspended at its end instead of
    // freeing its frame.
    if (frame.done())
    {
        self->current = nullptr;
        // No destroy() is called: the frame's memory came from the collector in
        // kavrin_coroutine_frame_alloc, and dropping the address is what lets it go.
        self->frame = 0;    // the finished frame is garbage now
        return false;
    }
    // The yielded value is copied out of the promise so that get_Current can answer without
    // touching the frame.
    self->current = frame.promise().current;
    return true;
}

// Gives the value of the last successful MoveNext and does not advance the coroutine, so repeated
// reads return the same object. After the end it is null.
Object* Coroutine_get_Current(CoroutineObject* self)
{
    return self->current;
}

// Required by IEnumerator, but a native frame that has run cannot be wound back to its start; a
// script wanting to begin again has to create a new coroutine.
void Coroutine_Reset(CoroutineObject*)
{
    kavrin_raise_invalid_operation("a coroutine cannot be reset");
}
}

// Allocates the memory for a coroutine frame from the garbage collector. GC_MALLOC memory is
// scanned for pointers, so managed objects held in the coroutine's locals stay alive while the
// frame itself is reachable.
void* kavrin_coroutine_frame_alloc(size_t size)
{
    // Attaching comes first because a coroutine may be the first thing a thread allocates, and the
    // collector has to know the thread before it is used from it.
    EnsureThreadAttached();
    void* frame;
    {
        // The entry guard covers only the allocation. Its scope closes before the null check, so
        // the exception below is created and raised outside it.
        CollectorEntry entry;
        frame = GC_MALLOC(size);
    }
    if (!frame)
        kavrin_raise_exception(NewException(g_corlib.outOfMemoryException, "Out of memory."));
    // Counted only once the allocation has succeeded; the failure path above leaves the counter
    // alone.
    ++t_managedAllocations;
    return frame;
}

// Wraps a frame in the managed enumerator that scripts step through. Nothing is resumed here: the
// body advances only when MoveNext is called.
CoroutineObject* kavrin_coroutine_new(void* frame)
{
    auto* enumerator = reinterpret_cast<CoroutineObject*>(kavrin_object_new(Kavrin_Coroutine));
    // Stored as an integer to match the field's type; MoveNext turns it back into a coroutine
    // handle, so it has to be the exact address that identifies the handle.
    enumerator->frame = reinterpret_cast<intptr_t>(frame);
    return enumerator;
}

// ---- Registrations ----------------------------------------------------------------------------

KAVRIN_BEGIN_CLASS(System_Object, Object, kCorlib, "[System.Serializable] public class System.Object")
    KAVRIN_METHOD(Object_ctor, "public .ctor()")
    KAVRIN_METHOD(Object_Equals, "public virtual bool Equals(object obj)")
    KAVRIN_METHOD(Object_GetHashCode, "public virtual int GetHashCode()")
    KAVRIN_METHOD(Object_ToString, "public virtual string ToString()")
    KAVRIN_METHOD(Object_GetType, "public System.Type GetType()")
    KAVRIN_METHOD(Object_ReferenceEquals, "public static bool ReferenceEquals(object objA, object objB)")
    KAVRIN_METHOD(Object_MemberwiseClone, "protected object MemberwiseClone()")
    KAVRIN_METHOD(Object_Finalize, "protected virtual Finalize()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_ValueType, Object, kCorlib, "[System.Serializable] public abstract class System.ValueType")
    KAVRIN_METHOD(ValueType_Equals, "public override bool Equals(object obj)")
    KAVRIN_METHOD(ValueType_GetHashCode, "public override int GetHashCode()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Enum, Object, kCorlib, "[System.Serializable] public abstract class System.Enum : System.ValueType")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Void, kCorlib, "public struct System.Void")
KAVRIN_END_CLASS()

#define KAVRIN_PRIMITIVE(Symbol, CppType, Decl, FieldDecl)                                                         \
    KAVRIN_BEGIN_CLASS(Symbol, corlib::Boxed<CppType>, kCorlib, Decl)                                              \
        KAVRIN_FIELD(m_value, FieldDecl)                                                                           \
    KAVRIN_END_CLASS()

KAVRIN_PRIMITIVE(System_Boolean, bool, "[System.Serializable] public struct System.Boolean", "private bool")

KAVRIN_BEGIN_DEFINITION(System_Nullable_1, kCorlib, "[System.Serializable] public struct System.Nullable<T>")
KAVRIN_END_CLASS()
using NullableBoolean = corlib::Nullable<bool>;
// A closed instantiation is registered as a class of its own, its name spelled with the arity mark
// and the argument. Unlike the open System.Nullable<T> above, it has a native layout and fields:
// hasValue says whether value counts.
KAVRIN_BEGIN_CLASS(System_Nullable_Boolean, NullableBoolean, kCorlib, "[System.Serializable] public struct System.Nullable`1<bool>")
    KAVRIN_FIELD(hasValue, "private readonly")
    KAVRIN_FIELD(value, "internal")
KAVRIN_END_CLASS()
using NullableInt32 = corlib::Nullable<int32_t>;
// The same shape for int. The field names are those of corlib::Nullable, and the native type given
// here must match the argument in the declaration, or value would be read with the wrong size.
KAVRIN_BEGIN_CLASS(System_Nullable_Int32, NullableInt32, kCorlib, "[System.Serializable] public struct System.Nullable`1<int>")
    KAVRIN_FIELD(hasValue, "private readonly")
    KAVRIN_FIELD(value, "internal")
KAVRIN_END_CLASS()
KAVRIN_PRIMITIVE(System_Char, char16_t, "[System.Serializable] public struct System.Char", "private char")
KAVRIN_PRIMITIVE(System_SByte, int8_t, "[System.Serializable] public struct System.SByte", "private sbyte")
KAVRIN_PRIMITIVE(System_Byte, uint8_t, "[System.Serializable] public struct System.Byte", "private byte")
KAVRIN_PRIMITIVE(System_Int16, int16_t, "[System.Serializable] public struct System.Int16", "private short")
KAVRIN_PRIMITIVE(System_UInt16, uint16_t, "[System.Serializable] public struct System.UInt16", "private ushort")
KAVRIN_PRIMITIVE(System_Int32, int32_t, "[System.Serializable] public struct System.Int32", "private int")
KAVRIN_PRIMITIVE(System_UInt32, uint32_t, "[System.Serializable] public struct System.UInt32", "private uint")
KAVRIN_PRIMITIVE(System_Int64, int64_t, "[System.Serializable] public struct System.Int64", "private long")
KAVRIN_PRIMITIVE(System_UInt64, uint64_t, "[System.Serializable] public struct System.UInt64", "private ulong")
KAVRIN_PRIMITIVE(System_Single, float, "[System.Serializable] public struct System.Single", "private float")
KAVRIN_PRIMITIVE(System_Double, double, "[System.Serializable] public struct System.Double", "private double")
KAVRIN_PRIMITIVE(System_IntPtr, intptr_t, "[System.Serializable] public struct System.IntPtr", "private nint")
KAVRIN_PRIMITIVE(System_UIntPtr, uintptr_t, "[System.Serializable] public struct System.UIntPtr", "private nuint")

KAVRIN_BEGIN_CLASS(System_String, String, kCorlib, "[System.Serializable] public sealed class System.String")
    KAVRIN_FIELD(length, "private int _stringLength")
    KAVRIN_FIELD(chars, "private char _firstChar")
    KAVRIN_STATICS(StringStatics)
    KAVRIN_STATIC_FIELD(Empty, "public static readonly string")
    KAVRIN_METHOD(String_cctor, ".cctor()")
    KAVRIN_METHOD(String_get_Length, "public int get_Length()")
    KAVRIN_METHOD(String_get_Chars, "public char get_Chars(int index)")
    KAVRIN_METHOD(String_EqualsObject, "public override bool Equals(object obj)")
    KAVRIN_METHOD(String_EqualsString, "public bool Equals(string value)")
    KAVRIN_METHOD(String_GetHashCode, "public override int GetHashCode()")
    KAVRIN_METHOD(String_ToString, "public override string ToString()")
    KAVRIN_METHOD(String_op_Equality, "public static bool op_Equality(string a, string b)")
    KAVRIN_METHOD(String_op_Inequality, "public static bool op_Inequality(string a, string b)")
    KAVRIN_METHOD(String_Concat, "public static string Concat(string str0, string str1)")
    KAVRIN_METHOD(String_IsNullOrEmpty, "public static bool IsNullOrEmpty(string value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Array, Array, kCorlib, "[System.Serializable] public abstract class System.Array")
    KAVRIN_METHOD(Array_get_Length, "public int get_Length()")
    KAVRIN_METHOD(Array_get_Rank, "public int get_Rank()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Type, corlib::TypeObject, kCorlib, "[System.Serializable] public abstract class System.Type")
    KAVRIN_FIELD(_impl, "private nint")
    KAVRIN_METHOD(Type_get_Name, "public string get_Name()")
    KAVRIN_METHOD(Type_get_Namespace, "public string get_Namespace()")
    KAVRIN_METHOD(Type_get_FullName, "public string get_FullName()")
    KAVRIN_METHOD(Type_get_BaseType, "public System.Type get_BaseType()")
    KAVRIN_METHOD(Type_get_IsValueType, "public bool get_IsValueType()")
    KAVRIN_METHOD(Type_get_FullName, "public override string ToString()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_RuntimeType, corlib::TypeObject, kCorlib, "internal sealed class System.RuntimeType : System.Type")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Attribute, Object, kCorlib, "[System.Serializable] public abstract class System.Attribute")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_AttributeUsageAttribute, Object, kCorlib,
                   "[System.Serializable] public sealed class System.AttributeUsageAttribute : System.Attribute")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_ObsoleteAttribute, Object, kCorlib, "[System.Serializable] public sealed class System.ObsoleteAttribute : System.Attribute")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Runtime_CompilerServices_FixedBufferAttribute, Object, kCorlib,
                   "public sealed class System.Runtime.CompilerServices.FixedBufferAttribute : System.Attribute")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Delegate, corlib::Delegate, kCorlib, "[System.Serializable] public abstract class System.Delegate")
    KAVRIN_FIELD(m_target, "private")
    KAVRIN_FIELD(method_ptr, "private")
    KAVRIN_FIELD(method, "private")
    KAVRIN_FIELD(delegates, "private")
    KAVRIN_METHOD(Delegate_Combine, "public static Combine(a, b)")
    KAVRIN_METHOD(Delegate_Remove, "public static Remove(source, value)")
    KAVRIN_METHOD(Delegate_get_Target, "public get_Target()")
    KAVRIN_METHOD(Delegate_Equals, "public override Equals(obj)")
    KAVRIN_METHOD(Delegate_GetHashCode, "public override GetHashCode()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_MulticastDelegate, corlib::Delegate, kCorlib,
                   "[System.Serializable] public abstract class System.MulticastDelegate : System.Delegate")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_IDisposable, kCorlib, "public interface System.IDisposable")
    KAVRIN_ABSTRACT("void Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_IEnumerator, kCorlib, "public interface System.Collections.IEnumerator")
    KAVRIN_ABSTRACT("bool MoveNext()")
    KAVRIN_ABSTRACT("object get_Current()")
    KAVRIN_ABSTRACT("void Reset()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Kavrin_Coroutine, CoroutineObject, kCorlib,
                   "internal sealed class Kavrin.Coroutine : System.Object, System.Collections.IEnumerator")
    KAVRIN_FIELD(current, "private")
    KAVRIN_FIELD(frame, "private")
    KAVRIN_METHOD(Coroutine_MoveNext, "public MoveNext()")
    KAVRIN_METHOD(Coroutine_get_Current, "public get_Current()")
    KAVRIN_METHOD(Coroutine_Reset, "public Reset()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_IEnumerable, kCorlib, "public interface System.Collections.IEnumerable")
    KAVRIN_ABSTRACT("System.Collections.IEnumerator GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_ICollection, kCorlib,
                        "public interface System.Collections.ICollection : System.Collections.IEnumerable")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_IList, kCorlib,
                        "public interface System.Collections.IList : System.Collections.ICollection")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_IDictionary, kCorlib,
                        "public interface System.Collections.IDictionary : System.Collections.ICollection")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Collections_ArrayList, Object, kCorlib, "[System.Serializable] public class System.Collections.ArrayList")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_List_1, kCorlib,
                        "[System.Serializable] public class System.Collections.Generic.List<T>")
    KAVRIN_FIELD_AT("private T[] _items", 16)
    KAVRIN_FIELD_AT("private int _size", 24)
    KAVRIN_FIELD_AT("private int _version", 28)
    KAVRIN_ABSTRACT("public .ctor()")
    KAVRIN_ABSTRACT("public .ctor(int capacity)")
    KAVRIN_ABSTRACT("public int get_Count()")
    KAVRIN_ABSTRACT("public int get_Capacity()")
    KAVRIN_ABSTRACT("public void Add(T item)")
    KAVRIN_ABSTRACT("public T get_Item(int index)")
    KAVRIN_ABSTRACT("public void set_Item(int index, T value)")
    KAVRIN_ABSTRACT("public void Clear()")
    KAVRIN_ABSTRACT("public void RemoveAt(int index)")
    KAVRIN_ABSTRACT("public void Insert(int index, T item)")
    KAVRIN_ABSTRACT("public int IndexOf(T item)")
    KAVRIN_ABSTRACT("public bool Contains(T item)")
    KAVRIN_ABSTRACT("public bool Remove(T item)")
    KAVRIN_ABSTRACT("public void AddRange(System.Collections.Generic.IEnumerable<T> collection)")
    KAVRIN_ABSTRACT("public int RemoveAll(System.Predicate<T> match)")
    KAVRIN_ABSTRACT("public void Sort(System.Comparison<T> comparison)")
    KAVRIN_ABSTRACT("public System.Collections.Generic.List`1/Enumerator<T> GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_List_1_Enumerator_1, kCorlib,
                        "public struct System.Collections.Generic.List`1/Enumerator<T>")
    KAVRIN_ABSTRACT("public bool MoveNext()")
    KAVRIN_ABSTRACT("public T get_Current()")
    KAVRIN_ABSTRACT("public void Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_IEnumerable_1, kCorlib,
                        "public interface System.Collections.Generic.IEnumerable<T>")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Predicate_1, kCorlib, "public sealed class System.Predicate<T> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual bool Invoke(T obj)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Comparison_1, kCorlib, "public sealed class System.Comparison<T> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual int Invoke(T x, T y)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Func_2, kCorlib, "public sealed class System.Func<T, TResult> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual TResult Invoke(T arg)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_KeyValuePair_2, kCorlib,
                        "[System.Serializable] public struct System.Collections.Generic.KeyValuePair<TKey, TValue>")
    KAVRIN_ABSTRACT("public TKey get_Key()")
    KAVRIN_ABSTRACT("public TValue get_Value()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_HashSet_1, kCorlib,
                        "[System.Serializable] public class System.Collections.Generic.HashSet<T>")
    KAVRIN_ABSTRACT("public .ctor()")
    KAVRIN_ABSTRACT("public int get_Count()")
    KAVRIN_ABSTRACT("public bool Add(T item)")
    KAVRIN_ABSTRACT("public bool Remove(T item)")
    KAVRIN_ABSTRACT("public bool Contains(T item)")
    KAVRIN_ABSTRACT("public void Clear()")
    KAVRIN_ABSTRACT("public System.Collections.Generic.HashSet`1/Enumerator<T> GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_HashSet_1_Enumerator_1, kCorlib,
                        "public struct System.Collections.Generic.HashSet`1/Enumerator<T>")
    KAVRIN_ABSTRACT("public bool MoveNext()")
    KAVRIN_ABSTRACT("public T get_Current()")
    KAVRIN_ABSTRACT("public void Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_Stack_1, kCorlib,
                        "[System.Serializable] public class System.Collections.Generic.Stack<T>")
    KAVRIN_ABSTRACT("public .ctor()")
    KAVRIN_ABSTRACT("public int get_Count()")
    KAVRIN_ABSTRACT("public void Push(T item)")
    KAVRIN_ABSTRACT("public T Pop()")
    KAVRIN_ABSTRACT("public T Peek()")
    KAVRIN_ABSTRACT("public bool Contains(T item)")
    KAVRIN_ABSTRACT("public void Clear()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_Dictionary_2, kCorlib,
                        "[System.Serializable] public class System.Collections.Generic.Dictionary<TKey, TValue>")
    KAVRIN_ABSTRACT("public .ctor()")
    KAVRIN_ABSTRACT("public int get_Count()")
    KAVRIN_ABSTRACT("public void Add(TKey key, TValue value)")
    KAVRIN_ABSTRACT("public TValue get_Item(TKey key)")
    KAVRIN_ABSTRACT("public void set_Item(TKey key, TValue value)")
    KAVRIN_ABSTRACT("public bool TryGetValue(TKey key, out TValue value)")
    KAVRIN_ABSTRACT("public bool ContainsKey(TKey key)")
    KAVRIN_ABSTRACT("public bool Remove(TKey key)")
    KAVRIN_ABSTRACT("public void Clear()")
    KAVRIN_ABSTRACT("public System.Collections.Generic.Dictionary`2/Enumerator<TKey, TValue> GetEnumerator()")
    KAVRIN_ABSTRACT("public System.Collections.Generic.Dictionary`2/KeyCollection<TKey, TValue> get_Keys()")
    KAVRIN_ABSTRACT("public System.Collections.Generic.Dictionary`2/ValueCollection<TKey, TValue> get_Values()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_Dictionary_2_KeyCollection_2, kCorlib,
                        "public sealed class System.Collections.Generic.Dictionary`2/KeyCollection<TKey, TValue>")
    KAVRIN_ABSTRACT("public int get_Count()")
    KAVRIN_ABSTRACT("public System.Collections.Generic.Dictionary`2/KeyCollection`2/Enumerator<TKey, TValue> GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_Dictionary_2_KeyCollection_2_Enumerator_2, kCorlib,
                        "public struct System.Collections.Generic.Dictionary`2/KeyCollection`2/Enumerator<TKey, TValue>")
    KAVRIN_ABSTRACT("public bool MoveNext()")
    KAVRIN_ABSTRACT("public TKey get_Current()")
    KAVRIN_ABSTRACT("public void Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_Dictionary_2_ValueCollection_2, kCorlib,
                        "public sealed class System.Collections.Generic.Dictionary`2/ValueCollection<TKey, TValue>")
    KAVRIN_ABSTRACT("public int get_Count()")
    KAVRIN_ABSTRACT("public System.Collections.Generic.Dictionary`2/ValueCollection`2/Enumerator<TKey, TValue> GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_Dictionary_2_ValueCollection_2_Enumerator_2, kCorlib,
                        "public struct System.Collections.Generic.Dictionary`2/ValueCollection`2/Enumerator<TKey, TValue>")
    KAVRIN_ABSTRACT("public bool MoveNext()")
    KAVRIN_ABSTRACT("public TValue get_Current()")
    KAVRIN_ABSTRACT("public void Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(System_Collections_Generic_Dictionary_2_Enumerator_2, kCorlib,
                        "public struct System.Collections.Generic.Dictionary`2/Enumerator<TKey, TValue>")
    KAVRIN_ABSTRACT("public bool MoveNext()")
    KAVRIN_ABSTRACT("public System.Collections.Generic.KeyValuePair<TKey, TValue> get_Current()")
    KAVRIN_ABSTRACT("public void Dispose()")
KAVRIN_END_CLASS()

// ---- Exceptions -------------------------------------------------------------------------------

KAVRIN_BEGIN_CLASS(System_Exception, corlib::Exception, kCorlib, "[System.Serializable] public class System.Exception")
    KAVRIN_FIELD(_message, "private string")
    KAVRIN_FIELD(_innerException, "private System.Exception")
    KAVRIN_FIELD(_stackTraceString, "private string")
    KAVRIN_FIELD(_HResult, "private int")
    KAVRIN_METHOD(Exception_ctor, "public .ctor()")
    KAVRIN_METHOD(Exception_ctor_message, "public .ctor(string message)")
    KAVRIN_METHOD(Exception_ctor_message_inner, "public .ctor(string message, System.Exception innerException)")
    KAVRIN_METHOD(Exception_get_Message, "public virtual string get_Message()")
    KAVRIN_METHOD(Exception_get_InnerException, "public System.Exception get_InnerException()")
    KAVRIN_METHOD(Exception_get_StackTrace, "public virtual string get_StackTrace()")
    KAVRIN_METHOD(Exception_ToString, "public override string ToString()")
KAVRIN_END_CLASS()

// An exception class with the three standard constructors and nothing else.
#define KAVRIN_PLAIN_EXCEPTION(Symbol, Decl)                                                                       \
    KAVRIN_BEGIN_CLASS(Symbol, corlib::Exception, kCorlib, Decl)                                                   \
        KAVRIN_METHOD(Exception_ctor, "public .ctor()")                                                            \
        KAVRIN_METHOD(Exception_ctor_message, "public .ctor(string message)")                                      \
        KAVRIN_METHOD(Exception_ctor_message_inner, "public .ctor(string message, System.Exception innerException)") \
    KAVRIN_END_CLASS()

KAVRIN_PLAIN_EXCEPTION(System_SystemException, "[System.Serializable] public class System.SystemException : System.Exception")
KAVRIN_PLAIN_EXCEPTION(System_NullReferenceException,
                       "[System.Serializable] public class System.NullReferenceException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_InvalidOperationException,
                       "[System.Serializable] public class System.InvalidOperationException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_InvalidCastException,
                       "[System.Serializable] public class System.InvalidCastException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_IndexOutOfRangeException,
                       "[System.Serializable] public sealed class System.IndexOutOfRangeException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_Collections_Generic_KeyNotFoundException,
                       "[System.Serializable] public class System.Collections.Generic.KeyNotFoundException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_FormatException,
                       "[System.Serializable] public class System.FormatException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_NotSupportedException,
                       "[System.Serializable] public class System.NotSupportedException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_NotImplementedException,
                       "[System.Serializable] public class System.NotImplementedException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_OutOfMemoryException,
                       "[System.Serializable] public class System.OutOfMemoryException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_ArithmeticException,
                       "[System.Serializable] public class System.ArithmeticException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_OverflowException,
                       "[System.Serializable] public class System.OverflowException : System.ArithmeticException")
KAVRIN_PLAIN_EXCEPTION(System_MemberAccessException,
                       "[System.Serializable] public class System.MemberAccessException : System.SystemException")
KAVRIN_PLAIN_EXCEPTION(System_MissingMemberException,
                       "[System.Serializable] public class System.MissingMemberException : System.MemberAccessException")
KAVRIN_PLAIN_EXCEPTION(System_MissingMethodException,
                       "[System.Serializable] public class System.MissingMethodException : System.MissingMemberException")
// The wrapper a call through reflection raises around the exception its target raised.
KAVRIN_PLAIN_EXCEPTION(System_Reflection_TargetInvocationException,
                       "[System.Serializable] public sealed class System.Reflection.TargetInvocationException : System.Exception")

KAVRIN_BEGIN_CLASS(System_ArgumentException, corlib::ArgumentException, kCorlib,
                   "[System.Serializable] public class System.ArgumentException : System.SystemException")
    KAVRIN_FIELD(_paramName, "private string")
    KAVRIN_METHOD(Exception_ctor, "public .ctor()")
    KAVRIN_METHOD(Exception_ctor_message, "public .ctor(string message)")
    KAVRIN_METHOD(ArgumentException_ctor_message_param, "public .ctor(string message, string paramName)")
    KAVRIN_METHOD(ArgumentException_get_ParamName, "public virtual string get_ParamName()")
    KAVRIN_METHOD(ArgumentException_get_Message, "public override string get_Message()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_ArgumentNullException, corlib::ArgumentException, kCorlib,
                   "[System.Serializable] public class System.ArgumentNullException : System.ArgumentException")
    KAVRIN_METHOD(Exception_ctor, "public .ctor()")
    KAVRIN_METHOD(ArgumentException_ctor_param, "public .ctor(string paramName)")
    KAVRIN_METHOD(ArgumentException_ctor_param_message, "public .ctor(string paramName, string message)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_ArgumentOutOfRangeException, corlib::ArgumentException, kCorlib,
                   "[System.Serializable] public class System.ArgumentOutOfRangeException : System.ArgumentException")
    KAVRIN_METHOD(Exception_ctor, "public .ctor()")
    KAVRIN_METHOD(ArgumentException_ctor_param, "public .ctor(string paramName)")
    KAVRIN_METHOD(ArgumentException_ctor_param_message, "public .ctor(string paramName, string message)")
KAVRIN_END_CLASS()
