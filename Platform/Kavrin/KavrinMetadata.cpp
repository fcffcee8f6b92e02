// Turns the registration blocks into classes: parses their declarations, resolves type names,
// checks the C++ layout against the declared types, builds vtables, interface maps and static
// blocks.

#include "Platform/Kavrin/KavrinDecl.h"
#include "Platform/Kavrin/KavrinInternal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>

namespace kavrin
{
// Shortcuts to the base library's classes, filled by FillCorlib. An entry stays null when its
// class is not registered, which is why several users below test an entry before relying on it.
Corlib g_corlib;

namespace
{
// Registrars add themselves from constructors of static objects in other translation units, which
// may run before this file's own dynamic initialisation. constinit guarantees that the head is
// already null by then and is not reset later.
constinit ClassRegistrar* g_pendingHead = nullptr;

struct MetadataState
{
    // In order of creation. FindClassByFullName and kavrin_class_from_name_in_any_image search in
    // this order, so for a name present in several images the earlier image wins.
    std::vector<Image*> images;
    // Each image is entered twice, under its file name with .dll and under its name without it.
    std::unordered_map<std::string, Image*> imagesByName;
    std::map<std::string, Type*> openTypes;     // generic instances over parameters, byref parameters
    std::unordered_map<const void*, std::vector<Class*>> byCppType;    // classes by C++ layout type
    // Methods by C++ function: a flat list (a map's node per method cost about 70 bytes each)
    // sorted by function up to byFunctionSorted; a build appends and sorts once at its end.
    std::vector<std::pair<const void*, Method*>> byFunction;
    // Entries before this index are sorted and unique by function and can be searched by halving.
    // Entries from here on were appended by a build that has not sorted yet and are searched one
    // by one.
    size_t byFunctionSorted = 0;
    // Separate from the metadata mutex, so MethodOfFunction can be called for a stack trace
    // without taking that one. It guards byFunction and byFunctionSorted together.
    std::mutex byFunctionLock;
    std::vector<std::unique_ptr<ClassDesc>> descs;
    std::vector<ClassRegistrar*> registrars;      // read while exceptions are raised, which may be under the metadata lock
    std::vector<Class*> unregistered;             // built, then refused (broken layouts): kept, as every class is, for the process
};

MetadataState& State()
{
    // Allocated on first use and not freed. Registration and lookups therefore work during static
    // initialisation and also while static objects are being destroyed at exit.
    static MetadataState* state = new MetadataState();
    return *state;
}

std::string StripDll(const std::string& name)
{
    // The name must be longer than the ending, so a bare ".dll" is kept instead of becoming empty.
    // "KavrinTests.dll" gives "KavrinTests"; the comparison is case-sensitive.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
        return name.substr(0, name.size() - 4);
    return name;
}

std::string BaseName(const std::string& path)
{
    // Accepts both separators, so paths written in either style lead to the same image name.
    // Without a separator the path is returned unchanged.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Full names of the base library's classes that have a type kind of their own. InitTypes consults
// the table only for classes of the base library's image; a class of the same name elsewhere gets
// the kind that follows from its flags.
const struct
{
    const char* name;
    uint8_t kind;
} kPrimitiveKinds[] = {
    {"System.Void", kTypeVoid},     {"System.Boolean", kTypeBoolean}, {"System.Char", kTypeChar},
    {"System.SByte", kTypeI1},      {"System.Byte", kTypeU1},         {"System.Int16", kTypeI2},
    {"System.UInt16", kTypeU2},     {"System.Int32", kTypeI4},        {"System.UInt32", kTypeU4},
    {"System.Int64", kTypeI8},      {"System.UInt64", kTypeU8},       {"System.Single", kTypeR4},
    {"System.Double", kTypeR8},     {"System.String", kTypeString},   {"System.IntPtr", kTypeI},
    {"System.UIntPtr", kTypeU},     {"System.Object", kTypeObject},   {"System.TypedReference", kTypeTypedByRef},
};

// ---- Build context --------------------------------------------------------------------------

struct PendingClass
{
    // Null until CreateClass has run, and it stays null for a registration that was refused or
    // that shares the class of an earlier one.
    Class* klass = nullptr;
    ClassDesc* desc = nullptr;
    ClassDecl decl;
};

struct Builder
{
    int errors = 0;
    // Other lists and pendingByClass keep pointers to these elements, so nothing may be added once
    // the first pointer has been taken. BuildPendingClasses fills the vector completely before it
    // creates classes.
    std::vector<PendingClass> pending;
    // The classes this build still has to link. LinkClass treats a class that is not in here as
    // finished.
    std::unordered_map<Class*, PendingClass*> pendingByClass;
    // Classes whose layout disagrees with their C++ struct: the collector would not learn where
    // their references are, so they are not registered (nor is anything that embeds them).
    std::unordered_set<const ClassDesc*> layoutBroken;
    // The class whose layout is being checked: its errors mark it broken.
    const ClassDesc* layoutDesc = nullptr;

    void Error(const ClassDesc* desc, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        // Errors are counted and building goes on, so one run reports as many problems as
        // possible. The total is handed to the caller of BuildPendingClasses.
        ++errors;
        // Only an error reported for the very description whose layout is being checked marks it
        // broken. An error about another class linked on the way, or one from outside LinkFields
        // and ComputeRefOffsets, is counted without refusing the class here.
        if (desc && desc == layoutDesc)
            layoutBroken.insert(desc);
        Log(kLogError, "Kavrin metadata: %s (%s): %s", desc ? desc->decl.c_str() : "?",
            desc ? desc->assembly.c_str() : "?", buffer);
    }
};

// Declared early because linking is recursive: resolving attributes, C++ types and value fields
// may need another class linked first.
void LinkClass(Builder& builder, Class* klass);

// The member texts and bindings of a description are read only while its class is linked, and a
// class is linked once: they go as soon as it is (a few megabytes over the whole engine, whose
// room the classes linked next take up). The rest of a description stays for later builds (sizes,
// C++ key, names for messages).
void ReleaseMembers(ClassDesc* desc)
{
    // Swapping with an empty temporary gives the memory back, which clear() would not do. The
    // views in fields and methods may point into memberTexts, so all three lists are dropped
    // together.
    std::vector<FieldDesc>().swap(desc->fields);
    std::vector<MethodDesc>().swap(desc->methods);
    std::vector<std::unique_ptr<char[]>>().swap(desc->memberTexts);
}

Class* FindClassByFullName(std::string_view fullName, Image* context)
{
    // The hash is computed once here and used for each map searched below.
    const PrehashedName name(fullName);
    // The class's own image is searched first, then the base library, then the remaining images. A
    // name that exists in two assemblies therefore means the local one to the members declared
    // beside it.
    if (context)
    {
        auto it = context->byFullName.find(name);
        if (it != context->byFullName.end())
            return it->second;
    }
    if (g_corlib.image && g_corlib.image != context)
    {
        auto it = g_corlib.image->byFullName.find(name);
        if (it != g_corlib.image->byFullName.end())
            return it->second;
    }
    for (Image* image : State().images)
    {
        if (image == context || image == g_corlib.image)
            continue;
        auto it = image->byFullName.find(name);
        if (it != image->byFullName.end())
            return it->second;
    }
    return nullptr;
}

Type* OpenType(const std::string& key, uint8_t kind, Class* klass, bool byref)
{
    // Descriptors are shared by their text, so two mentions of the same open type give the same
    // pointer. SameSignature compares types by pointer and depends on this. The text must tell
    // variants apart, hence the "&" that callers append for by-reference types.
    auto& open = State().openTypes;
    auto it = open.find(key);
    if (it != open.end())
        return it->second;
    Type* type = new Type();
    type->kind = kind;
    type->klass = klass;
    type->byref = byref;
    type->paramName = key;
    open[key] = type;
    return type;
}

// Generic parameters visible while resolving a member of a class.
struct GenericScope
{
    const std::vector<Type*>* classParams = nullptr;
    const std::vector<Type*>* methodParams = nullptr;
};

Type* FindGenericParam(const std::string& name, const GenericScope& scope)
{
    // Method parameters are searched before class parameters, so a method's T hides a class's T of
    // the same name.
    for (const std::vector<Type*>* list : {scope.methodParams, scope.classParams})
        if (list)
            for (Type* t : *list)
                if (t->paramName == name)
                    return t;
    return nullptr;
}

Type* ResolveType(const TypeRef& ref, Image* context, const GenericScope& scope, std::string* error);

Class* ResolveInstanceClass(const std::string& definitionName, const std::vector<TypeRef>& args, Image* context,
                            const GenericScope& scope, std::string* canonical, bool* open, std::string* error)
{
    Class* definition = FindClassByFullName(definitionName, context);
    if (!definition)
    {
        *error = "unknown type '" + definitionName + "'";
        return nullptr;
    }
    if (!definition->Is(kClassGenericDefinition))
    {
        *error = "'" + definitionName + "' is not a generic type definition";
        return nullptr;
    }
    if (definition->genericParamTypes.size() != args.size())
    {
        *error = "'" + definitionName + "' takes " + std::to_string(definition->genericParamTypes.size()) +
                 " type arguments";
        return nullptr;
    }
    // The name is rebuilt from the resolved arguments rather than copied from the declaration, so
    // different spellings lead to one class. List`1 over Tests.Shape becomes
    // "System.Collections.Generic.List`1<Tests.Shape>", with commas but no spaces between several
    // arguments.
    std::string name = definition->fullName + "<";
    *open = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        Type* arg = ResolveType(args[i], context, scope, error);
        if (!arg)
            return nullptr;
        // One argument that is a type parameter, or itself an instance over parameters, makes the
        // whole instance open. Such an instance is described only by its text.
        if (arg->kind == kTypeVar || arg->kind == kTypeMVar || (arg->kind == kTypeGenericInst && !arg->klass))
            *open = true;
        if (i)
            name += ",";
        name += TypeName(arg);
    }
    name += ">";
    *canonical = name;
    // The definition is returned merely as a non-null sign of success; the caller looks at the
    // open flag and uses the canonical text instead.
    if (*open)
        return definition;
    // CreateInstance puts instances into the image of their definition, so that image is searched
    // first, whichever assembly registered them.
    Class* instance = FindClassByFullName(name, definition->image);
    if (!instance)
        *error = "generic instance '" + name + "' is not registered";
    return instance;
}

Type* ResolveType(const TypeRef& ref, Image* context, const GenericScope& scope, std::string* error)
{
    Type* type = nullptr;
    if (ref.args.empty())
    {
        // Type parameters take precedence over classes, so a parameter named like a global class
        // still means the parameter.
        type = FindGenericParam(ref.name, scope);
        if (!type)
        {
            Class* klass = FindClassByFullName(ref.name, context);
            if (!klass)
            {
                *error = "unknown type '" + ref.name + "'";
                return nullptr;
            }
            type = &klass->byvalType;
        }
    }
    else
    {
        std::string canonical;
        bool open = false;
        Class* klass = ResolveInstanceClass(ref.name, ref.args, context, scope, &canonical, &open, error);
        if (!klass)
            return nullptr;
        // An open instance has no class of its own: its descriptor carries the definition.
        type = open ? OpenType(canonical, kTypeGenericInst, nullptr, false) : &klass->byvalType;
        if (open)
            type->klass = nullptr;
    }
    // Each rank wraps the type built so far. Element type Tests.Shape with ranks 1 and 2 gives
    // first Tests.Shape[] and then an array of rank 2 over that.
    for (int rank : ref.arrayRanks)
    {
        if (!type->klass)
        {
            // A type without a class cannot have a real array class, so the array too is described
            // by text: T becomes "T[]" for rank 1 and "T[,,]" for rank 3.
            std::string key = TypeName(type) + (rank == 1 ? "[]" : "[" + std::string(rank - 1, ',') + "]");
            type = OpenType(key, rank == 1 ? kTypeSzArray : kTypeArray, nullptr, false);
            continue;
        }
        type = &ArrayClassOf(type->klass, rank)->byvalType;
    }
    if (ref.byref)
    {
        // A type with a class uses the by-reference descriptor built into that class, so pointer
        // comparison works. Types without one get an open descriptor whose text ends in "&".
        if (type->klass && type == &type->klass->byvalType)
            type = &type->klass->byrefType;
        else
            type = OpenType(TypeName(type) + "&", type->kind, type->klass, true);
    }
    return type;
}

Class* ResolveClass(const TypeRef& ref, Image* context, const GenericScope& scope, std::string* error)
{
    Type* type = ResolveType(ref, context, scope, error);
    if (!type)
        return nullptr;
    // Type parameters, open instances and by-reference types resolve as types but have no class
    // that could serve as a base, an interface or a type argument.
    if (!type->klass || type->byref)
    {
        *error = "'" + TypeName(type) + "' does not denote a class";
        return nullptr;
    }
    return type->klass;
}

uint32_t TypeAccess(uint32_t modifiers, bool nested)
{
    // A top-level type is either public or not public; other access words are ignored for it.
    if (!nested)
        return (modifiers & kModPublic) ? kTypeAttrPublic : kTypeAttrNotPublic;
    if (modifiers & kModPublic)
        return kTypeAttrNestedPublic;
    // The two-word combinations are tested before protected alone, since that test would match
    // them as well. A nested type without an access word ends up private.
    if ((modifiers & kModProtected) && (modifiers & kModInternal))
        return kTypeAttrNestedFamOrAssem;
    if ((modifiers & kModProtected) && (modifiers & kModPrivate))
        return kTypeAttrNestedFamAndAssem;
    if (modifiers & kModProtected)
        return kTypeAttrNestedFamily;
    if (modifiers & kModInternal)
        return kTypeAttrNestedAssembly;
    return kTypeAttrNestedPrivate;
}

// Yields field access flags, and MethodFlags uses them for methods too. This works because the
// metadata format gives the access levels the same values for fields and methods. The default
// without an access word is private.
uint32_t MemberAccess(uint32_t modifiers)
{
    if (modifiers & kModPublic)
        return kFieldAttrPublic;
    if ((modifiers & kModProtected) && (modifiers & kModInternal))
        return kFieldAttrFamOrAssem;
    if ((modifiers & kModProtected) && (modifiers & kModPrivate))
        return kFieldAttrFamAndAssem;
    if (modifiers & kModProtected)
        return kFieldAttrFamily;
    if (modifiers & kModInternal)
        return kFieldAttrAssembly;
    return kFieldAttrPrivate;
}

bool IsPseudoAttribute(const std::string& name, const char* shortName)
{
    // Four spellings are accepted, for example Serializable, System.Serializable,
    // SerializableAttribute and System.SerializableAttribute.
    std::string full = std::string("System.") + shortName;
    return name == shortName || name == full || name == std::string(shortName) + "Attribute" ||
           name == full + "Attribute";
}

// Resolves custom attributes; pseudo attributes become flags instead.
bool ResolveAttributes(Builder& builder, const ClassDesc* desc, const std::vector<AttributeRef>& refs, Image* image,
                       std::vector<CustomAttribute>* out, uint32_t* flags, bool isField)
{
    bool ok = true;
    for (const AttributeRef& ref : refs)
    {
        if (!isField && IsPseudoAttribute(ref.type.name, "Serializable"))
        {
            *flags |= kTypeAttrSerializable;
            continue;
        }
        if (isField && IsPseudoAttribute(ref.type.name, "NonSerialized"))
        {
            *flags |= kFieldAttrNotSerialized;
            continue;
        }
        std::string error;
        TypeRef named = ref.type;
        Class* klass = nullptr;
        if (named.args.empty() && named.arrayRanks.empty())
        {
            // The name is tried as written and then with "Attribute" appended, so [Range] finds a
            // class named RangeAttribute. An exact match wins when both exist.
            klass = FindClassByFullName(named.name, image);
            if (!klass)
                klass = FindClassByFullName(named.name + "Attribute", image);
        }
        if (!klass)
        {
            builder.Error(desc, "unknown attribute class '%s'", ref.type.name.c_str());
            ok = false;
            continue;
        }
        // The test below reads the supertype table, which is filled only by linking.
        if (klass->buildState == 0)
            LinkClass(builder, klass);
        // A class in state 1 is being linked further up the call stack and may not have its table
        // yet, so the test is skipped for it. This happens when an attribute class carries
        // attributes of its own.
        if (g_corlib.attribute && klass->buildState == 2 && !kavrin_class_has_parent(klass, g_corlib.attribute))
        {
            builder.Error(desc, "'%s' is not an attribute class", klass->fullName.c_str());
            ok = false;
            continue;
        }
        CustomAttribute attribute;
        attribute.klass = klass;
        // Arguments are kept as texts; the attribute itself is not constructed here.
        attribute.arguments = ref.arguments;
        out->push_back(attribute);
    }
    return ok;
}

const char* KindName(ParamKind kind)
{
    switch (kind)
    {
    case ParamKind::Reference: return "a managed reference (T*)";
    case ParamKind::ByRef: return "a by-reference variable (T&)";
    case ParamKind::Value: return "a value";
    case ParamKind::Void: return "nothing (void)";
    }
    return "?";
}

// What a C++ function must take for a declared type.
bool ExpectedShape(const Type* type, ParamShape* shape)
{
    // Without a class there is no size or kind to compare, so the caller has nothing to check.
    if (type->kind == kTypeVar || type->kind == kTypeMVar || (!type->klass))
        return false;
    Class* klass = type->klass;
    bool reference = IsReferenceType(&klass->byvalType);
    if (type->byref)
    {
        shape->kind = ParamKind::ByRef;
        // The size is that of the variable referred to, not of the address: ref System.Int32
        // expects 4 bytes, and a ref to any reference type expects the size of a pointer.
        shape->size = reference ? sizeof(void*) : static_cast<uint32_t>(klass->valueSize);
    }
    else if (type->kind == kTypeVoid)
        *shape = {ParamKind::Void, 0};
    else if (reference)
        *shape = {ParamKind::Reference, sizeof(void*)};
    else
        *shape = {ParamKind::Value, static_cast<uint32_t>(klass->valueSize)};
    return true;
}

std::string DescribeShape(const ParamShape& shape)
{
    std::string text = KindName(shape.kind);
    if (shape.kind == ParamKind::Value || shape.kind == ParamKind::ByRef)
        text += " of " + std::to_string(shape.size) + " bytes";
    return text;
}

bool ShapesMatch(const ParamShape& expected, const ParamShape& actual)
{
    if (expected.kind != actual.kind)
        return false;
    // Sizes are compared only where they can differ; references are pointers whatever they point
    // at, and void has no size.
    if (expected.kind == ParamKind::Value || expected.kind == ParamKind::ByRef)
        return expected.size == actual.size;
    return true;
}

// The class registered with that C++ layout type. Several classes may share one struct (a class
// adding no fields keeps its base's); the one they all derive from stands for it.
Class* ClassOfCppType(Builder& builder, const void* key, std::string* error)
{
    auto it = State().byCppType.find(key);
    if (it == State().byCppType.end() || it->second.empty())
    {
        *error = "its C++ type is not the struct of any registered class";
        return nullptr;
    }
    // A struct of one class names that class; linking it here could start a class whose base is
    // itself being linked (a base whose member signatures name a derived class).
    if (it->second.size() == 1)
        return it->second.front();
    Class* root = nullptr;
    for (Class* candidate : it->second)
    {
        // Linking the candidate fills in its parent, which the next test needs.
        LinkClass(builder, candidate);
        Class* parent = candidate->parent;
        // A candidate whose parent uses the same struct is not the root of the group. If Base,
        // Middle and Leaf share one struct and derive from each other in that order, Middle and
        // Leaf are skipped and Base is returned. Two candidates that are both roots make the C++
        // type ambiguous.
        if (parent && parent->desc && parent->desc->cppKey == key)
            continue;
        if (root)
        {
            *error = "its C++ type is the struct of both " + root->fullName + " and " + candidate->fullName +
                     "; give each class a struct of its own";
            return nullptr;
        }
        root = candidate;
    }
    return root;
}

// The script type a C++ type stands for.
Type* TypeOfCpp(Builder& builder, const ParamShape& shape, Image* context, std::string* error)
{
    Class* klass = nullptr;
    // The shape's clues are tried in a fixed order: void, an array's element shape, a script name,
    // then the struct's key. Only the last can be ambiguous and report a reason of its own.
    if (shape.kind == ParamKind::Void)
        klass = g_corlib.voidClass;
    else if (shape.element)
    {
        Type* element = TypeOfCpp(builder, *shape.element, context, error);
        if (!element)
            return nullptr;
        // The array class is made on demand, so a C++ array of a known element type needs no
        // registration.
        klass = ArrayClassOf(element->klass, 1);
    }
    else if (shape.name)
        klass = FindClassByFullName(shape.name, context);
    else if (shape.key)
        klass = ClassOfCppType(builder, shape.key, error);
    if (!klass)
    {
        // A more specific reason left by a nested call is kept; the general text is only for the
        // case where none was given.
        if (error->empty())
            *error = "no script type for its C++ type";
        return nullptr;
    }
    return shape.kind == ParamKind::ByRef ? &klass->byrefType : &klass->byvalType;
}

bool IsIntegerLike(Class* klass)
{
    if (klass->Is(kClassEnum))
        return true;
    uint8_t kind = klass->byvalType.kind;
    // The range test relies on the integer kinds from kTypeI1 to kTypeU8 having consecutive
    // values. Floating-point kinds lie outside it, so a float does not pass for a 4-byte integer.
    return kind == kTypeBoolean || kind == kTypeChar || (kind >= kTypeI1 && kind <= kTypeU8) || kind == kTypeI ||
           kind == kTypeU;
}

// Whether a type written in a declaration agrees with the C++ type it is registered with: same
// kind (reference, by-reference variable, value) and size, the same float or integer class, the
// same struct for struct values (they may hold references), and for references a class the C++
// pointer may point at.
bool AgreesWithCpp(Builder& builder, const Type* declared, const ParamShape& shape, Image* context,
                   std::string* why)
{
    ParamShape expected{};
    if (!ExpectedShape(declared, &expected))
        return true;    // generic parameters: checked per instantiation
    // Kind and size come first because they hold even for C++ types that name no script class.
    if (!ShapesMatch(expected, shape))
    {
        *why = "expects " + DescribeShape(expected) + " but the C++ type is " + DescribeShape(shape);
        return false;
    }
    if (shape.kind == ParamKind::Void)
        return true;
    std::string error;
    Type* cpp = TypeOfCpp(builder, shape, context, &error);
    if (!cpp || !cpp->klass || !declared->klass)
        return true;    // the C++ type names no single class: shape agreement is all that can be checked
    Class* want = declared->klass;
    Class* have = cpp->klass;
    if (want == have)
        return true;
    bool reference = IsReferenceType(&want->byvalType);
    if (reference)
    {
        // A C++ pointer may be less specific than the declaration: a pointer to a base class or an
        // implemented interface passes, and a plain object pointer takes any reference. The
        // reverse, a pointer to a derived struct, is refused because the function could read
        // fields the object does not have.
        if (have == g_corlib.object || kavrin_class_is_subclass_of(want, have, true))
            return true;
        *why = "is " + want->fullName + " but the C++ pointer is to the struct of " + have->fullName;
        return false;
    }
    // Sizes were already found equal, so an enum over System.Int32 agrees with a C++ int32_t, and
    // a bool with another one-byte integer. Struct values do not get this leniency and must be the
    // same class.
    if (IsIntegerLike(want) && IsIntegerLike(have))
        return true;
    *why = "is " + want->fullName + " but the C++ type is " + have->fullName;
    return false;
}

// ---- Phase 1: create classes from their declarations ----------------------------------------

// The inline subclass test reads the chain through the class handle: it must sit at the record's
// start and mirror the supertype table, which is not changed after this.
void MirrorChain(Class* klass)
{
    ClassChain* chain = klass;
    assert(static_cast<void*>(chain) == static_cast<void*>(klass));
    // A raw pointer into the vector's storage. Adding to supertypes afterwards could move that
    // storage, so callers append the class itself first and call this last.
    chain->chainTypes = klass->supertypes.data();
    chain->chainCount = static_cast<uint32_t>(klass->supertypes.size());
}

void SplitName(Class* klass)
{
    const std::string& full = klass->fullName;
    // Type arguments are cut off first, since they contain dots and slashes of their own.
    // "System.Collections.Generic.List`1<Tests.Shape>" gives the name "List`1" and the namespace
    // "System.Collections.Generic".
    size_t generic = full.find('<');
    std::string head = generic == std::string::npos ? full : full.substr(0, generic);
    // For a nested type such as "Tests.Outer/Inner" only "Inner" is the name and the namespace is
    // left empty; BuildPendingClasses connects it to its enclosing class.
    size_t slash = head.rfind('/');
    if (slash != std::string::npos)
    {
        klass->name = head.substr(slash + 1);
        klass->nameSpace.clear();
        return;
    }
    size_t dot = head.rfind('.');
    if (dot == std::string::npos)
    {
        klass->name = head;
        klass->nameSpace.clear();
    }
    else
    {
        klass->name = head.substr(dot + 1);
        klass->nameSpace = head.substr(0, dot);
    }
}

void InitTypes(Class* klass)
{
    klass->byvalType.klass = klass;
    klass->byrefType.klass = klass;
    klass->byrefType.byref = true;
    uint8_t kind = kTypeClass;
    // The file name is tested as well because g_corlib.image may not be set yet when the base
    // library's own classes come through here.
    if (klass->image == g_corlib.image || klass->image->fileName == "mscorlib.dll")
        for (const auto& primitive : kPrimitiveKinds)
            if (klass->fullName == primitive.name)
                kind = primitive.kind;
    // The order of the tests matters: a constructed generic struct is recorded as a generic
    // instance, not as a value type, and IsReferenceType then looks at its class to tell the two
    // apart.
    if (kind == kTypeClass)
    {
        if (klass->Is(kClassArray))
            kind = klass->rank == 1 ? kTypeSzArray : kTypeArray;
        else if (klass->Is(kClassInflated))
            kind = kTypeGenericInst;
        else if (klass->Is(kClassValueType))
            kind = kTypeValueType;
    }
    klass->byvalType.kind = kind;
    klass->byrefType.kind = kind;
}

void AddToImage(Class* klass, bool listed)
{
    // The name map holds every class added here, while the class list leaves out those passed with
    // listed false. Array classes use this: they can be found by name but are not enumerated.
    klass->image->byFullName[klass->fullName] = klass;
    if (listed)
        klass->image->classes.push_back(klass);
}

Class* CreateClass(Builder& builder, PendingClass& pending, Image* image)
{
    const ClassDecl& decl = pending.decl;
    ClassDesc* desc = pending.desc;
    Class* klass = new Class();
    klass->image = image;
    klass->desc = desc;
    klass->ref = desc->ref;
    klass->fullName = decl.fullName;
    SplitName(klass);
    // An enum counts as a value type too, so code that treats them differently tests for the enum
    // flag first.
    bool isValue = decl.keyword == ClassKeyword::Struct || decl.keyword == ClassKeyword::Enum;
    if (isValue)
        klass->kind |= kClassValueType;
    if (decl.keyword == ClassKeyword::Enum)
        klass->kind |= kClassEnum;
    if (decl.keyword == ClassKeyword::Interface)
        klass->kind |= kClassInterface;
    if (!decl.genericParams.empty())
        klass->kind |= kClassGenericDefinition;
    if (desc->hasLayout)
        klass->kind |= kClassHasLayout;
    if (klass->fullName == "System.String")
        klass->kind |= kClassString;

    if (isValue)
    {
        // For value types the C++ size covers the data only and the object header is added for the
        // boxed form: a 12-byte struct has value size 12 and instance size 28.
        klass->valueSize = desc->hasLayout ? static_cast<int32_t>(desc->cppSize) : 0;
        klass->instanceSize = static_cast<int32_t>(kObjectHeaderSize) + klass->valueSize;
    }
    else
    {
        // For reference types the C++ struct already includes the header, so its size is the
        // instance size. The value size is that of a pointer, which is what a field or an array
        // element of this type takes up.
        klass->valueSize = sizeof(void*);
        klass->instanceSize = desc->hasLayout ? static_cast<int32_t>(desc->cppSize) : 0;
    }
    if (desc->hasLayout && !isValue && desc->cppSize < kObjectHeaderSize)
    {
        builder.Error(desc, "a class's C++ struct must start with the 16-byte object header (it has %zu bytes)",
                      desc->cppSize);
        // Marked by hand, because Error marks only the description set in layoutDesc and that is
        // not set while classes are being created.
        builder.layoutBroken.insert(desc);
    }
    // Several classes may be listed under one key; ClassOfCppType sorts out which of them stands
    // for the struct.
    if (desc->hasLayout && desc->cppKey)
        State().byCppType[desc->cppKey].push_back(klass);
    if (desc->hasLayout && desc->cppAlign > 16)
    {
        builder.Error(desc, "alignment %zu is above the 16 bytes the collector guarantees", desc->cppAlign);
        builder.layoutBroken.insert(desc);
    }

    // These descriptors belong to the class and are found by name through GenericScope.
    // genericIndex is the position in the declaration's list, counted from 0.
    for (size_t i = 0; i < decl.genericParams.size(); ++i)
    {
        Type* param = new Type();
        param->kind = kTypeVar;
        param->genericIndex = static_cast<uint16_t>(i);
        param->paramName = decl.genericParams[i];
        klass->genericParamTypes.push_back(param);
    }
    return klass;
}

// ---- Phase 2: link classes (parents, interfaces, fields, methods, vtables) -------------------

// Every byte of the C++ struct past its base belongs to a declared field or is padding the
// compiler had to insert. An undeclared member leaves a gap larger than padding; since the
// collector learns where references are only from declared fields, an undeclared pointer would
// hold its target without keeping it alive.
void CheckCoverage(Builder& builder, Class* klass)
{
    ClassDesc* desc = klass->desc;
    if (!desc->hasLayout || klass->Is(kClassEnum | kClassGenericDefinition | kClassInterface | kClassString) ||
        klass->fullName == "System.Array")
        return;
    bool isValue = klass->Is(kClassValueType);
    // Spans hold offsets into the C++ struct as registered. This is added only in messages, where
    // positions are counted from the object's start.
    size_t fieldBase = isValue ? kObjectHeaderSize : 0;
    size_t start = isValue ? 0 : kObjectHeaderSize;
    // A reference type starts checking where its parent ends, since the parent's bytes were
    // checked when the parent was linked. Without a parent struct it starts right after the
    // header, and a value type starts at 0.
    if (!isValue && klass->parent && klass->parent->Is(kClassHasLayout))
        start = static_cast<size_t>(klass->parent->instanceSize);
    struct Span
    {
        size_t offset, size, align;
    };
    std::vector<Span> spans;
    // Static fields live in another block and enum constants take no space, so neither covers any
    // bytes of the struct.
    for (const FieldDesc& fd : desc->fields)
        if (!fd.isStatic && !fd.isLiteral && fd.hasSize)
            spans.push_back({fd.offset, fd.size, fd.shape.align ? fd.shape.align : 1});
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
    size_t cursor = start;
    auto report = [&](size_t from, size_t to) {
        builder.Error(desc, "bytes %zu to %zu of the C++ struct belong to no declared field: every member must be "
                            "registered (an undeclared reference would not keep its object alive)",
                      from + fieldBase, to + fieldBase);
    };
    for (const Span& span : spans)
    {
        // The first place a field of this alignment can have. With the cursor at 20 and an 8-byte
        // pointer the result is 24, so a pointer at 24 is fine, while one at 32 reveals a hidden
        // member and bytes 20 to 32 are reported.
        size_t expected = (cursor + span.align - 1) / span.align * span.align;
        if (span.offset > expected)
            report(cursor, span.offset);
        // The maximum is needed for members that overlap, as in a union: a short one listed after
        // a long one must not move the cursor back.
        cursor = std::max(cursor, span.offset + span.size);
    }
    size_t align = desc->cppAlign ? desc->cppAlign : 1;
    // Padding at the end is allowed up to the struct's alignment: fields ending at 28 with
    // alignment 8 may leave a size of 32, but not 40.
    size_t end = (cursor + align - 1) / align * align;
    if (desc->cppSize > end && desc->cppSize > cursor)
        report(cursor, desc->cppSize);
}

void LinkFields(Builder& builder, Class* klass, const ClassDecl& decl)
{
    ClassDesc* desc = klass->desc;
    // Every error while the fields are placed is a layout error (fields of other classes linked
    // on the way report under their own description).
    const ClassDesc* outerLayout = builder.layoutDesc;
    builder.layoutDesc = desc;
    // Restores the previous description on every way out. Linking is recursive, so without this
    // the outer class's later layout errors would be charged to the inner class and would not mark
    // the outer one.
    struct Restore
    {
        Builder& builder;
        const ClassDesc* previous;
        ~Restore() { builder.layoutDesc = previous; }
    } restore{builder, outerLayout};
    GenericScope scope{&klass->genericParamTypes, nullptr};
    bool isValue = klass->Is(kClassValueType);
    size_t fieldBase = isValue ? kObjectHeaderSize : 0;

    if (klass->Is(kClassEnum))
    {
        // An enum's single instance field is made here, since its registration lists only the
        // constants. It sits right after the header, where a boxed enum keeps its number.
        Field* value = new Field();
        value->name = "value__";
        value->type = klass->enumBaseType;
        value->parent = klass;
        value->offset = static_cast<int32_t>(kObjectHeaderSize);
        value->flags = kFieldAttrPublic | kFieldAttrSpecialName | kFieldAttrRTSpecialName;
        klass->fields.push_back(value);
    }

    for (const FieldDesc& fd : desc->fields)
    {
        Field* field = new Field();
        field->parent = klass;
        if (fd.isLiteral)
        {
            field->name = fd.name;
            // A constant has the enum itself as its type and carries its number in literal; it has
            // no storage and no offset.
            field->type = &klass->byvalType;
            field->flags = kFieldAttrPublic | kFieldAttrStatic | kFieldAttrLiteral | kFieldAttrHasDefault;
            field->hasLiteral = true;
            field->literal = fd.literal;
            klass->fields.push_back(field);
            continue;
        }
        MemberDecl member;
        std::string error;
        if (!ParseMemberDecl(fd.decl, false, &member, &error))
        {
            builder.Error(desc, "field '%.*s' \"%.*s\": %s", (int)fd.name.size(), fd.name.data(), (int)fd.decl.size(),
                          fd.decl.data(), error.c_str());
            delete field;
            continue;
        }
        // A name written in the declaration wins over the one recorded with the C++ member, so the
        // script name may differ from the C++ name.
        if (member.name.empty())
            field->name = fd.name;
        else
            field->name = std::move(member.name);
        if (member.type.omitted)
        {
            // With the type left out it must come from the C++ member's shape, which a field
            // registered by offset alone does not have.
            if (!fd.hasSize)
            {
                builder.Error(desc, "field '%s' needs a type: it has no C++ member", field->name.c_str());
                delete field;
                continue;
            }
            field->type = TypeOfCpp(builder, fd.shape, klass->image, &error);
        }
        else
        {
            field->type = ResolveType(member.type, klass->image, scope, &error);
            std::string why;
            // The declared type decides, but it has to agree with the C++ member. Otherwise the
            // field is dropped and, as this is a layout error, the class is refused at the end of
            // the build.
            if (field->type && fd.hasSize && !AgreesWithCpp(builder, field->type, fd.shape, klass->image, &why))
            {
                builder.Error(desc, "field '%s' is declared as %s, which disagrees with its C++ member: %s",
                              field->name.c_str(), TypeName(field->type).c_str(), why.c_str());
                delete field;
                continue;
            }
        }
        if (!field->type)
        {
            builder.Error(desc, "field '%s': %s", field->name.c_str(), error.c_str());
            delete field;
            continue;
        }
        // A const counts as static here, so it has to be registered as a static field as well.
        bool declaredStatic = (member.modifiers & (kModStatic | kModConst)) != 0;
        if (declaredStatic != fd.isStatic)
        {
            builder.Error(desc, "field '%s' is declared %s but registered as %s field", field->name.c_str(),
                          declaredStatic ? "static" : "as an instance field", fd.isStatic ? "a static" : "an instance");
            delete field;
            continue;
        }
        field->flags = MemberAccess(member.modifiers);
        if (member.modifiers & kModStatic)
            field->flags |= kFieldAttrStatic;
        if (member.modifiers & kModReadonly)
            field->flags |= kFieldAttrInitOnly;
        if (member.modifiers & kModConst)
            field->flags |= kFieldAttrStatic | kFieldAttrLiteral | kFieldAttrHasDefault;
        uint32_t flags = field->flags;
        ResolveAttributes(builder, desc, member.attributes, klass->image, &field->attributes, &flags, true);
        field->flags = flags;

        if (!fd.hasSize)
        {
            field->offset = static_cast<int32_t>(fd.offset);    // generic definitions: offsets as given
            klass->fields.push_back(field);
            continue;
        }
        // Instance offsets in value types are moved past the header: a member at offset 4 of the
        // C++ struct is recorded as 20. Members of classes already include the header, and static
        // offsets count from the start of the static block.
        field->offset = static_cast<int32_t>(fd.offset + (fd.isStatic ? 0 : fieldBase));
        ParamShape expected{};
        // This second size check also covers fields that AgreesWithCpp did not reject. Open types
        // have no expected size and are passed over.
        if (ExpectedShape(field->type, &expected))
        {
            if (expected.size != fd.size)
                builder.Error(desc, "field '%s' is declared as %s (%u bytes) but its C++ member has %zu bytes",
                              field->name.c_str(), TypeName(field->type).c_str(), expected.size, fd.size);
        }
        // The limit is compared with the raw offset, before the header is added, because cppSize
        // of a value type does not include the header either.
        size_t limit = fd.isStatic ? desc->staticsSize : desc->cppSize;
        if (fd.offset + fd.size > limit)
            builder.Error(desc, "field '%s' lies outside the C++ struct", field->name.c_str());
        // The base occupies the first instanceSize bytes. A field placed below that limit would
        // share memory with one of the base's fields.
        if (!fd.isStatic && !isValue && klass->parent && klass->parent->Is(kClassHasLayout) &&
            field->offset < klass->parent->instanceSize)
            builder.Error(desc, "field '%s' at offset %d overlaps the base class %s (%d bytes); the C++ struct "
                                "must start with its base class's struct",
                          field->name.c_str(), field->offset, klass->parent->fullName.c_str(),
                          klass->parent->instanceSize);
        // The collector looks for references at word-aligned positions, so one at an odd offset
        // would not be seen.
        if (IsReferenceType(field->type) && (field->offset % sizeof(void*)) != 0)
            builder.Error(desc, "reference field '%s' is not pointer-aligned", field->name.c_str());
        klass->fields.push_back(field);
    }
    (void)decl;
    CheckCoverage(builder, klass);
}

// Offsets of references inside a value of `klass` (relative to the value's data).
void AppendValueRefs(Builder& builder, Class* owner, Class* valueClass, uint32_t at, std::vector<uint32_t>* out)
{
    if (valueClass == owner)
        return;     // primitives declare their m_value field with their own type
    // State 1 means the value type is still being linked further up the stack, so it is reached
    // again through its own fields. A type of that kind would have no finite size.
    if (valueClass->buildState == 1)
    {
        builder.Error(owner->desc, "value type %s contains itself", valueClass->fullName.c_str());
        return;
    }
    // The inner type's own offsets must be complete before they are copied, including those of
    // structs nested inside it.
    LinkClass(builder, valueClass);
    // The inner offsets include that type's header, which an embedded value lacks, so the header
    // is taken off again. A struct at offset 24 whose reference is recorded at 24 (16 plus 8)
    // gives 24 + 24 - 16 = 32.
    for (uint32_t offset : valueClass->refOffsets)
        out->push_back(at + offset - static_cast<uint32_t>(kObjectHeaderSize));
}

void ComputeRefOffsets(Builder& builder, Class* klass)
{
    const ClassDesc* outerLayout = builder.layoutDesc;
    builder.layoutDesc = klass->desc;
    struct Restore
    {
        Builder& builder;
        const ClassDesc* previous;
        ~Restore() { builder.layoutDesc = previous; }
    } restore{builder, outerLayout};
    if (klass->Is(kClassGenericDefinition | kClassInterface))
        return;
    // A derived object begins with its base's fields, so the base's offsets apply unchanged and
    // the class only adds its own. The parent was linked before, so its list is complete.
    if (klass->parent && !klass->Is(kClassValueType))
        klass->refOffsets = klass->parent->refOffsets;
    for (Field* field : klass->fields)
    {
        if (field->flags & kFieldAttrLiteral)
            continue;
        // Static references go into a list of their own, since their offsets count from the static
        // block and not from an object.
        std::vector<uint32_t>* target = field->IsStatic() ? &klass->staticRefOffsets : &klass->refOffsets;
        // By-reference fields are in neither branch for value types; a struct field contributes
        // the references found inside it, and plain numbers contribute nothing.
        if (IsReferenceType(field->type))
            target->push_back(static_cast<uint32_t>(field->offset));
        else if (field->type->klass && field->type->klass->Is(kClassValueType) && !field->type->byref)
            AppendValueRefs(builder, klass, field->type->klass, static_cast<uint32_t>(field->offset), target);
    }
    // The flag sums up the offset list of instances only; static references do not set it.
    if (!klass->refOffsets.empty())
        klass->kind |= kClassHasRefs;
}

uint32_t MethodFlags(const MemberDecl& member, bool inInterface)
{
    uint32_t flags = kMethodAttrHideBySig;
    // Members of an interface are public, virtual and abstract whatever words were written, and
    // each starts a slot of its own.
    if (inInterface)
        return flags | kMethodAttrPublic | kMethodAttrVirtual | kMethodAttrAbstract | kMethodAttrNewSlot |
               ((member.modifiers & kModStatic) ? static_cast<uint32_t>(kMethodAttrStatic) : 0u);
    flags |= MemberAccess(member.modifiers);
    if (member.modifiers & kModStatic)
        flags |= kMethodAttrStatic;
    if (member.modifiers & (kModVirtual | kModAbstract | kModOverride))
        flags |= kMethodAttrVirtual;
    // An override must not carry the new-slot flag: BuildVtable takes a virtual method without it
    // as one that replaces a base's slot. "abstract override" therefore stays an override.
    if ((member.modifiers & (kModVirtual | kModAbstract)) && !(member.modifiers & kModOverride))
        flags |= kMethodAttrNewSlot;
    if (member.modifiers & kModAbstract)
        flags |= kMethodAttrAbstract;
    // Sealed has an effect only together with override. The resulting flag makes
    // kavrin_object_get_virtual_method skip the lookup and makes BuildVtable refuse further
    // overrides.
    if ((member.modifiers & kModSealed) && (member.modifiers & kModOverride))
        flags |= kMethodAttrFinal;
    if (member.isConstructor)
        flags |= kMethodAttrSpecialName | kMethodAttrRTSpecialName;
    else
        for (const char* prefix : {"get_", "set_", "op_", "add_", "remove_"})
            if (member.name.compare(0, std::strlen(prefix), prefix) == 0)
                flags |= kMethodAttrSpecialName;
    return flags;
}

void LinkMethods(Builder& builder, Class* klass)
{
    ClassDesc* desc = klass->desc;
    bool inInterface = klass->Is(kClassInterface);
    klass->methods.reserve(klass->methods.size() + desc->methods.size());
    // One parse result for all the class's methods: its lists keep their room from one method to
    // the next.
    MemberDecl member;
    std::string error;
    for (const MethodDesc& md : desc->methods)
    {
        // The parse result is reused, so what the last method left in it has to be cleared before
        // the next parse.
        ClearMemberDecl(&member);
        if (!ParseMemberDecl(md.decl, true, &member, &error))
        {
            builder.Error(desc, "method \"%.*s\": %s", (int)md.decl.size(), md.decl.data(), error.c_str());
            continue;
        }
        // Owned here until all checks are passed. Each continue below then frees the method, and
        // only the release at the end hands it to the class.
        std::unique_ptr<Method> method(new Method());
        method->klass = klass;
        method->flags = MethodFlags(member, inInterface);
        method->name = std::move(member.name);    // after the flags, which read it
        method->isGenericDefinition = !member.genericParams.empty();
        // The method's type parameters are needed only to resolve its signature: the types made for
        // them belong to the image (the signature refers to them), and the method keeps no list of
        // them (nor of its type arguments), which keeps the thousands of methods small.
        std::vector<Type*> genericParamTypes;
        for (size_t i = 0; i < member.genericParams.size(); ++i)
        {
            Type* param = new Type();
            param->kind = kTypeMVar;
            param->genericIndex = static_cast<uint16_t>(i);
            param->paramName = member.genericParams[i];
            klass->image->methodTypeParams.push_back(param);
            genericParamTypes.push_back(param);
        }
        GenericScope scope{&klass->genericParamTypes, &genericParamTypes};
        bool ok = true;
        // The type arguments of an instantiated generic method only have to exist; their classes
        // are not stored, and just the isInflated flag remembers that there were some.
        for (const TypeRef& argRef : member.genericArgs)
        {
            if (!ResolveClass(argRef, klass->image, scope, &error))
            {
                builder.Error(desc, "method '%s': %s", method->name.c_str(), error.c_str());
                ok = false;
                break;
            }
        }
        method->isInflated = !member.genericArgs.empty();
        const MethodBinding* cpp = md.hasBinding ? &md.binding : nullptr;
        // A type left out is taken from the C++ function, so without a function it has to be
        // written.
        if (member.type.omitted && !cpp)
        {
            builder.Error(desc, "method '%s' has no C++ function, so its types must be written", method->name.c_str());
            continue;
        }
        method->returnType = member.type.omitted ? TypeOfCpp(builder, *cpp->result, klass->image, &error)
                                                 : ResolveType(member.type, klass->image, scope, &error);
        if (!method->returnType)
        {
            builder.Error(desc, "method '%s': return type: %s", method->name.c_str(), error.c_str());
            continue;
        }
        // Return type and parameters were both left out, so the list is built from the C++
        // function. The ref flag is copied too, because the loop below compares it with the C++
        // parameter.
        if (member.type.omitted && member.params.empty() && cpp && cpp->paramCount > 0)
            for (uint32_t i = 0; i < cpp->paramCount; ++i)
            {
                // Names left out altogether: arg0, arg1, ...
                ParamDecl unnamed;
                unnamed.name = "arg" + std::to_string(i);
                unnamed.type.omitted = true;
                unnamed.type.byref = cpp->params[i].kind == ParamKind::ByRef;
                member.params.push_back(std::move(unnamed));
            }
        method->params.reserve(member.params.size());
        for (size_t index = 0; index < member.params.size(); ++index)
        {
            ParamDecl& pd = member.params[index];
            Param param;
            param.name = std::move(pd.name);
            if (pd.type.omitted)
            {
                if (!cpp || index >= cpp->paramCount)
                {
                    builder.Error(desc, "method '%s': parameter '%s' has no C++ parameter to take its type from",
                                  method->name.c_str(), param.name.c_str());
                    ok = false;
                    break;
                }
                const ParamShape& shape = cpp->params[index];
                // A declaration may leave out a parameter's type but not its passing mode: ref or
                // out has to match a C++ reference, and its absence has to match anything else.
                if (pd.type.byref != (shape.kind == ParamKind::ByRef))
                {
                    builder.Error(desc, "method '%s': parameter '%s' is %s but its C++ parameter is %s",
                                  method->name.c_str(), param.name.c_str(), pd.type.byref ? "ref/out" : "by value",
                                  DescribeShape(shape).c_str());
                    ok = false;
                    break;
                }
                param.type = TypeOfCpp(builder, shape, klass->image, &error);
            }
            else
                param.type = ResolveType(pd.type, klass->image, scope, &error);
            if (!param.type)
            {
                builder.Error(desc, "method '%s': parameter '%s': %s", method->name.c_str(), param.name.c_str(),
                              error.c_str());
                ok = false;
                break;
            }
            method->params.push_back(std::move(param));
        }
        if (!ok)
            continue;
        uint32_t unusedFlags = 0;
        // Attributes that would become type flags have no meaning for a method, so those bits go
        // into a variable nobody reads.
        ResolveAttributes(builder, desc, member.attributes, klass->image, &method->attributes, &unusedFlags, false);

        if (md.hasBinding)
        {
            const MethodBinding& binding = md.binding;
            // An open generic method has no single set of C++ types, so it cannot carry a
            // function; its instantiations are registered one by one.
            if (method->isGenericDefinition)
            {
                builder.Error(desc, "method '%s' is an open generic definition and cannot have a body; register "
                                    "each instantiation",
                              method->name.c_str());
                continue;
            }
            if (method->flags & kMethodAttrAbstract)
            {
                builder.Error(desc, "method '%s' is abstract but has a C++ function", method->name.c_str());
                continue;
            }
            if (binding.isStatic != method->IsStatic())
            {
                builder.Error(desc, "method '%s' is %s but its invoker was made for %s method", method->name.c_str(),
                              method->IsStatic() ? "static" : "an instance method",
                              binding.isStatic ? "a static" : "an instance");
                continue;
            }
            // The binding's count leaves out self, so an instance function of two C++ arguments
            // after self is declared with two parameters.
            if (binding.paramCount != method->params.size())
            {
                builder.Error(desc, "method '%s' declares %zu parameters but its C++ function takes %u%s",
                              method->name.c_str(), method->params.size(), binding.paramCount,
                              method->IsStatic() ? "" : " after self");
                continue;
            }
            std::string why;
            // Stops at the first disagreement, so each method reports one wrong parameter at most
            // and why still holds the text for it.
            for (size_t i = 0; i < method->params.size() && ok; ++i)
                if (!AgreesWithCpp(builder, method->params[i].type, binding.params[i], klass->image, &why))
                {
                    builder.Error(desc, "method '%s': parameter %zu is declared as %s, which disagrees with the C++ "
                                        "function: %s",
                                  method->name.c_str(), i + 1, TypeName(method->params[i].type).c_str(), why.c_str());
                    ok = false;
                }
            if (ok && !AgreesWithCpp(builder, method->returnType, *binding.result, klass->image, &why))
            {
                builder.Error(desc, "method '%s': returns %s, which disagrees with the C++ function: %s",
                              method->name.c_str(), TypeName(method->returnType).c_str(), why.c_str());
                ok = false;
            }
            if (ok && !binding.isStatic && binding.self->kind == ParamKind::Reference)
            {
                std::string selfError;
                Type* self = TypeOfCpp(builder, *binding.self, klass->image, &selfError);
                // The function may take the class's own struct or that of a base, which lies at
                // the start of every derived object. A pointer to an unrelated or derived struct
                // would read fields the object does not have.
                if (self && self->klass && self->klass != g_corlib.object && !kavrin_class_has_parent(klass, self->klass))
                {
                    builder.Error(desc, "method '%s': the C++ function's self is the struct of %s, not of %s or a base",
                                  method->name.c_str(), self->klass->fullName.c_str(), klass->fullName.c_str());
                    ok = false;
                }
            }
            if (!ok)
                continue;
            method->invoker = binding.invoker;
            method->call = binding.call;
            method->pointer = binding.function;
            {
                // Stack walks on other threads may call MethodOfFunction during a build, and
                // appending can move the list's storage.
                std::lock_guard<std::mutex> lock(State().byFunctionLock);
                State().byFunction.emplace_back(binding.function, method.get());
            }
        }
        else if (!(method->flags & kMethodAttrAbstract) && !method->isGenericDefinition && !inInterface &&
                 !klass->Is(kClassGenericDefinition) && !(member.modifiers & kModExtern))
        {
            builder.Error(desc, "method '%s' has no C++ function; declare it abstract or register one",
                          method->name.c_str());
            continue;
        }
        klass->methods.push_back(method.release());
    }
}

void BuildVtable(Builder& builder, Class* klass)
{
    if (klass->Is(kClassInterface))
    {
        // Interface slots only number the methods; interfaces get no vtable, and calls through
        // them use the pair list that BuildInterfaceMap makes for each class.
        int32_t slot = 0;
        for (Method* method : klass->methods)
            if (!method->IsStatic())
                method->slot = slot++;
        return;
    }
    // Starting from a copy of the parent's table keeps each inherited slot at its index. A call
    // through a base method can therefore use the base's slot number on any derived object.
    if (klass->parent)
        klass->vtable = klass->parent->vtable;
    for (Method* method : klass->methods)
    {
        if (method->IsStatic() || !method->IsVirtual())
            continue;
        bool isOverride = !(method->flags & kMethodAttrNewSlot);
        if (isOverride)
        {
            int32_t found = -1;
            // Searched from the end, so when a class in between declared a new virtual method of
            // the same name and signature, that latest one is overridden and not the one it hides.
            for (int32_t i = static_cast<int32_t>(klass->vtable.size()) - 1; i >= 0; --i)
                if (klass->vtable[i]->name == method->name && SameSignature(klass->vtable[i], method))
                {
                    found = i;
                    break;
                }
            if (found < 0)
            {
                builder.Error(klass->desc, "'%s' overrides no virtual method of a base class", method->name.c_str());
                // After reporting, the method is treated as a new virtual one, so it still gets a
                // valid slot and linking can go on.
                method->flags |= kMethodAttrNewSlot;
            }
            else
            {
                if (klass->vtable[found]->flags & kMethodAttrFinal)
                    builder.Error(klass->desc, "'%s' overrides a sealed method", method->name.c_str());
                // The override takes over the base's slot instead of adding one. If the base put
                // Draw in slot 3, the derived Draw gets slot 3 as well, and the table keeps its
                // length.
                method->slot = found;
                klass->vtable[found] = method;
                continue;
            }
        }
        method->slot = static_cast<int32_t>(klass->vtable.size());
        klass->vtable.push_back(method);
    }
}

void AddInterface(Class* klass, Class* iface)
{
    // An interface can be reached by several paths, through the parent, directly or through
    // another interface, but is listed once. The early return also ends the recursion for it.
    if (std::find(klass->allInterfaces.begin(), klass->allInterfaces.end(), iface) != klass->allInterfaces.end())
        return;
    klass->allInterfaces.push_back(iface);
    // Interfaces of interfaces are added too, so allInterfaces is the complete set and a subclass
    // test needs one search only.
    for (Class* inherited : iface->allInterfaces)
        AddInterface(klass, inherited);
}

void BuildInterfaceMap(Builder& builder, Class* klass)
{
    if (klass->Is(kClassInterface | kClassGenericDefinition))
        return;
    // Abstract classes may leave interface methods open. The flag is set in LinkClass before this
    // runs.
    bool isAbstract = (klass->flags & kTypeAttrAbstract) != 0;
    for (Class* iface : klass->allInterfaces)
    {
        for (Method* wanted : iface->methods)
        {
            if (wanted->IsStatic())
                continue;
            Method* impl = nullptr;
            // A method can also implement the interface explicitly, under the interface's full
            // name: for Draw of Tests.IShape that is "Tests.IShape.Draw".
            std::string explicitName = iface->fullName + "." + wanted->name;
            // Goes from the class itself up to its bases, so the most derived match wins. The map
            // is rebuilt for inherited interfaces as well, which lets a derived class supply a new
            // implementation.
            for (Class* k = klass; k && !impl; k = k->parent)
                for (Method* m : k->methods)
                    if (!m->IsStatic() && (m->name == wanted->name || m->name == explicitName) &&
                        SameSignature(m, wanted))
                    {
                        impl = m;
                        break;
                    }
            if (!impl && !isAbstract)
                builder.Error(klass->desc, "does not implement %s.%s", iface->fullName.c_str(), wanted->name.c_str());
            // The pair is stored even when impl is null, so that a call on it finds the entry and
            // gets null.
            klass->interfaceImpls.emplace_back(wanted, impl);
        }
    }
}

// A class whose vtable overrides object.Finalize gets its instances registered with the
// collector's finalization.
void FindFinalizer(Class* klass)
{
    Class* object = g_corlib.object;
    if (!object || klass == object || klass->Is(kClassValueType | kClassInterface | kClassGenericDefinition))
        return;
    // The slot of object's own Finalize leads to the override in this class's table. This needs
    // object to be linked, which holds because parents are linked before their children.
    for (Method* method : object->methods)
        if (method->name == "Finalize" && method->slot >= 0 &&
            static_cast<size_t>(method->slot) < klass->vtable.size())
        {
            Method* implementation = klass->vtable[static_cast<size_t>(method->slot)];
            // An entry equal to object's own method means that nothing was overridden. The
            // implementation must also have a call entry, since without one it could not be run.
            if (implementation && implementation != method && implementation->call)
                klass->finalizer = implementation;
        }
}

void LinkClass(Builder& builder, Class* klass)
{
    // States are 0 for not linked, 1 for being linked and 2 for done. Returning for state 1 as
    // well stops endless recursion when classes refer to each other; code that needs a finished
    // class has to test for 2.
    if (klass->buildState != 0)
        return;
    auto it = builder.pendingByClass.find(klass);
    if (it == builder.pendingByClass.end())
    {
        klass->buildState = 2;
        return;
    }
    // Set before anything is resolved, so a class that is reached again through its own bases or
    // fields is recognised as a cycle.
    klass->buildState = 1;
    PendingClass& pending = *it->second;
    const ClassDecl& decl = pending.decl;
    ClassDesc* desc = pending.desc;
    GenericScope scope{&klass->genericParamTypes, nullptr};
    std::string error;

    // Parent and interfaces.
    Class* definition = klass->genericDefinition;
    size_t firstInterface = 0;
    bool isEnum = klass->Is(kClassEnum);
    if (isEnum)
    {
        TypeRef underlying;
        underlying.name = "System.Int32";
        if (!decl.bases.empty())
            underlying = decl.bases[0];
        // For an enum the first entry after the colon is the underlying type, so interfaces would
        // start at the second one.
        firstInterface = decl.bases.empty() ? 0 : 1;
        klass->enumBaseType = ResolveType(underlying, klass->image, scope, &error);
        // Only the eight integer kinds in this range are allowed; bool, char and the
        // floating-point types are not. After an error System.Int32 is used so that linking can go
        // on.
        if (!klass->enumBaseType || klass->enumBaseType->kind < kTypeI1 || klass->enumBaseType->kind > kTypeU8)
        {
            builder.Error(desc, "the underlying type of an enum must be an integer type");
            klass->enumBaseType = g_corlib.int32 ? &g_corlib.int32->byvalType : nullptr;
        }
        else if (desc->hasLayout && static_cast<int32_t>(desc->cppSize) != klass->enumBaseType->klass->valueSize)
        {
            builder.Error(desc, "the enum's C++ type has %zu bytes but %s has %d", desc->cppSize,
                          TypeName(klass->enumBaseType).c_str(), klass->enumBaseType->klass->valueSize);
            builder.layoutBroken.insert(desc);
        }
        klass->parent = g_corlib.enumClass;
    }
    else if (!decl.bases.empty() && !klass->Is(kClassInterface))
    {
        // The first entry may be a base class or an interface. Only a class is taken as the parent
        // and skipped by the interface loop; an interface in first place leaves firstInterface at
        // 0 and is handled there.
        Class* base = ResolveClass(decl.bases[0], klass->image, scope, &error);
        if (!base)
            builder.Error(desc, "base: %s", error.c_str());
        else if (!base->Is(kClassInterface))
        {
            klass->parent = base;
            firstInterface = 1;
        }
    }
    // No base was written. The parent is then that of the generic definition if it has one,
    // ValueType for structs and Object for the rest; Object itself and interfaces stay without
    // one.
    if (!klass->parent && !isEnum && !klass->Is(kClassInterface))
    {
        if (definition && definition->parent)
            klass->parent = definition->parent;
        else if (klass->Is(kClassValueType))
            klass->parent = g_corlib.valueType;
        else if (klass != g_corlib.object)
            klass->parent = g_corlib.object;
    }
    if (klass->parent == klass)
        klass->parent = nullptr;
    if (klass->parent)
    {
        // The parent is being linked further up the stack, so the chain leads back to this class.
        // Object takes its place, which keeps the supertype table finite.
        if (klass->parent->buildState == 1)
        {
            builder.Error(desc, "circular base class chain through %s", klass->parent->fullName.c_str());
            klass->parent = g_corlib.object != klass ? g_corlib.object : nullptr;
        }
        // The parent has to be finished first, because its interfaces, supertypes, sizes,
        // reference offsets and vtable are all copied or compared below.
        if (klass->parent)
            LinkClass(builder, klass->parent);
        // ValueType and Enum are exempt because each struct and enum derives from them, sealed or
        // not.
        if (klass->parent && (klass->parent->flags & kTypeAttrSealed) && klass->parent != g_corlib.valueType &&
            klass->parent != g_corlib.enumClass)
            builder.Error(desc, "derives from the sealed class %s", klass->parent->fullName.c_str());
        if (klass->parent && klass->parent->Is(kClassValueType))
            builder.Error(desc, "derives from the value type %s", klass->parent->fullName.c_str());
    }
    for (size_t i = firstInterface; i < decl.bases.size(); ++i)
    {
        Class* iface = ResolveClass(decl.bases[i], klass->image, scope, &error);
        if (!iface)
        {
            builder.Error(desc, "interface: %s", error.c_str());
            continue;
        }
        if (!iface->Is(kClassInterface))
        {
            builder.Error(desc, "%s is not an interface (a base class must come first)", iface->fullName.c_str());
            continue;
        }
        LinkClass(builder, iface);
        klass->interfaces.push_back(iface);
    }
    // Inherited interfaces come first and in the parent's order, followed by those this class
    // names itself.
    if (klass->parent)
        for (Class* inherited : klass->parent->allInterfaces)
            AddInterface(klass, inherited);
    for (Class* iface : klass->interfaces)
        AddInterface(klass, iface);

    // Supertype table for constant-time subclass tests.
    if (klass->parent)
    {
        // The table lists the chain from the root down to the class itself, and depth is the
        // class's own index in it. For Object, Shape and Circle the table of Circle has three
        // entries with Shape at index 1, so asking whether Circle derives from Shape needs one
        // comparison.
        klass->supertypes = klass->parent->supertypes;
        klass->depth = klass->parent->depth + 1;
    }
    klass->supertypes.push_back(klass);
    MirrorChain(klass);

    // Flags.
    bool nested = klass->fullName.find('/') != std::string::npos;
    klass->flags = TypeAccess(decl.modifiers, nested);
    // An instance of a generic type whose declaration writes no modifiers takes over the flags of
    // its definition.
    if (definition && decl.modifiers == 0)
        klass->flags = definition->flags;
    if (klass->Is(kClassInterface))
        klass->flags |= kTypeAttrInterface | kTypeAttrAbstract;
    if (decl.modifiers & kModAbstract)
        klass->flags |= kTypeAttrAbstract;
    if (decl.modifiers & kModSealed)
        klass->flags |= kTypeAttrSealed;
    // A static class has no flag of its own in the metadata; it is recorded as both abstract and
    // sealed.
    if (decl.modifiers & kModStatic)
        klass->flags |= kTypeAttrAbstract | kTypeAttrSealed;
    // Structs and enums are sealed without saying so, and structs that are no enums are also
    // marked as laid out in field order.
    if (klass->Is(kClassValueType))
        klass->flags |= kTypeAttrSealed | (klass->Is(kClassEnum) ? 0u : static_cast<uint32_t>(kTypeAttrSequentialLayout));
    uint32_t flags = klass->flags;
    ResolveAttributes(builder, desc, decl.attributes, klass->image, &klass->attributes, &flags, false);
    klass->flags = flags;

    // A derived struct contains its base's struct, so it cannot be smaller. If it is, the C++
    // struct does not start with the base, and inherited offsets would point past its end.
    if (desc->hasLayout && !klass->Is(kClassValueType) && klass->parent && klass->parent->Is(kClassHasLayout) &&
        klass->instanceSize < klass->parent->instanceSize)
    {
        builder.Error(desc, "the C++ struct (%d bytes) is smaller than its base class %s (%d bytes)",
                      klass->instanceSize, klass->parent->fullName.c_str(), klass->parent->instanceSize);
        builder.layoutBroken.insert(desc);
    }
    if (!desc->hasLayout && !klass->Is(kClassInterface | kClassGenericDefinition) &&
        klass->fullName != "System.Void")
        builder.Error(desc, "only interfaces and generic definitions may be registered without a C++ struct");

    klass->staticsSize = static_cast<int32_t>(desc->staticsSize);
    // The order is fixed: reference offsets are computed from the fields, the vtable from the
    // methods, and the interface map and finalizer from both methods and vtable. ReleaseMembers
    // comes last because the texts of fields and methods are read until then.
    LinkFields(builder, klass, decl);
    ComputeRefOffsets(builder, klass);
    LinkMethods(builder, klass);
    BuildVtable(builder, klass);
    BuildInterfaceMap(builder, klass);
    FindFinalizer(klass);
    ReleaseMembers(desc);

    if (klass->staticsSize > 0)
    {
        {
            CollectorEntry entry;
            // The block is not collected, yet the collector scans it, so objects referred to by
            // static fields stay alive as long as the class.
            klass->staticData = GC_MALLOC_UNCOLLECTABLE(static_cast<size_t>(klass->staticsSize));
        }
        if (!klass->staticData)
            builder.Error(desc, "out of memory for the static fields");
        else
            std::memset(klass->staticData, 0, static_cast<size_t>(klass->staticsSize));
    }
    klass->buildState = 2;
}

// Creates (or shares) a constructed generic class. 0: done, 1: try again later, 2: error.
int CreateInstance(Builder& builder, PendingClass* pending, std::vector<PendingClass*>* created, std::string* error)
{
    // The context for the names is the registering assembly, although the new class itself goes
    // into the definition's image.
    Image* context = GetOrCreateImage(pending->desc->assembly);
    const ClassDecl& decl = pending->decl;
    Class* definition = FindClassByFullName(decl.fullName, context);
    if (!definition)
    {
        *error = "unknown generic definition '" + decl.fullName + "'";
        // Reported as not ready rather than as an error. The caller tries again while other
        // instances still appear and prints the reason only when a whole pass brings nothing new.
        return 1;
    }
    if (!definition->Is(kClassGenericDefinition))
    {
        *error = "'" + decl.fullName + "' is not a generic type definition";
        return 2;
    }
    if (definition->genericParamTypes.size() != decl.genericArgs.size())
    {
        *error = "'" + decl.fullName + "' takes " + std::to_string(definition->genericParamTypes.size()) +
                 " type arguments";
        return 2;
    }
    // Left empty: type arguments of a registered instance have to be real classes, not parameters.
    GenericScope scope;
    std::vector<Class*> args;
    std::string canonical = definition->fullName + "<";
    for (size_t i = 0; i < decl.genericArgs.size(); ++i)
    {
        Class* arg = ResolveClass(decl.genericArgs[i], context, scope, error);
        // The argument may be a constructed type that is registered further back in the list and
        // will exist in a later pass.
        if (!arg)
            return 1;
        if (i)
            canonical += ',';
        canonical += arg->fullName;
        args.push_back(arg);
    }
    canonical += ">";
    auto existing = definition->image->byFullName.find(canonical);
    if (existing != definition->image->byFullName.end())
    {
        // Registered by another assembly as well: both share one class.
        Class* shared = existing->second;
        bool isValue = decl.keyword == ClassKeyword::Struct || decl.keyword == ClassKeyword::Enum;
        int32_t size = static_cast<int32_t>(pending->desc->cppSize);
        // The two registrations come from different C++ modules, and equal sizes are the one sign
        // checked here that they mean the same layout. Value types compare the data size, others
        // the whole object.
        if ((isValue ? shared->valueSize : shared->instanceSize) != size)
        {
            *error = canonical + " is registered twice with different C++ sizes";
            return 2;
        }
        // The second registration's symbol is pointed at the shared class. Its description is not
        // linked, and ReleaseMemberTexts drops its members later.
        if (pending->desc->ref)
            pending->desc->ref->klass = shared;
        return 0;
    }
    // The declaration holds the definition's name at first. CreateClass names the class from this
    // field, so the canonical name has to be in place before the call.
    pending->decl.fullName = canonical;
    Class* klass = CreateClass(builder, *pending, definition->image);
    klass->genericDefinition = definition;
    klass->genericArguments = args;
    klass->kind |= kClassInflated;
    // The flag is cleared explicitly, so the instance counts as a usable class even if CreateClass
    // took it for a definition.
    klass->kind &= ~kClassGenericDefinition;
    if (definition->Is(kClassValueType) != klass->Is(kClassValueType))
        builder.Error(pending->desc, "declared as %s but its definition is %s",
                      klass->Is(kClassValueType) ? "a struct" : "a class",
                      definition->Is(kClassValueType) ? "a struct" : "a class");
    InitTypes(klass);
    AddToImage(klass, true);
    pending->klass = klass;
    // Adding it to created puts the instance among the classes that are linked and whose symbols
    // are set at the end.
    created->push_back(pending);
    return 0;
}

void FillCorlib()
{
    Image* corlib = FindImage("mscorlib.dll");
    if (!corlib)
        return;
    g_corlib.image = corlib;
    // Yields null for a name that is not registered, so a small base library leaves gaps instead
    // of failing here.
    auto get = [corlib](const char* name) {
        auto it = corlib->byFullName.find(name);
        return it == corlib->byFullName.end() ? nullptr : it->second;
    };
    g_corlib.object = get("System.Object");
    g_corlib.valueType = get("System.ValueType");
    g_corlib.enumClass = get("System.Enum");
    g_corlib.string = get("System.String");
    g_corlib.array = get("System.Array");
    g_corlib.type = get("System.Type");
    g_corlib.runtimeType = get("System.RuntimeType");
    g_corlib.voidClass = get("System.Void");
    g_corlib.boolean = get("System.Boolean");
    g_corlib.int32 = get("System.Int32");
    g_corlib.attribute = get("System.Attribute");
    g_corlib.exception = get("System.Exception");
    g_corlib.argumentException = get("System.ArgumentException");
    g_corlib.argumentNullException = get("System.ArgumentNullException");
    g_corlib.argumentOutOfRangeException = get("System.ArgumentOutOfRangeException");
    g_corlib.nullReferenceException = get("System.NullReferenceException");
    g_corlib.invalidOperationException = get("System.InvalidOperationException");
    g_corlib.invalidCastException = get("System.InvalidCastException");
    g_corlib.indexOutOfRangeException = get("System.IndexOutOfRangeException");
    g_corlib.outOfMemoryException = get("System.OutOfMemoryException");
    g_corlib.overflowException = get("System.OverflowException");
    g_corlib.missingMethodException = get("System.MissingMethodException");
    g_corlib.targetInvocationException = get("System.Reflection.TargetInvocationException");
}
}

// ---- Registration ---------------------------------------------------------------------------

ClassRegistrar::ClassRegistrar(Describe d, ClassRef* r) noexcept : describe(d), ref(r)
{
    // Runs during static initialisation and only links the registrar into the list. The describing
    // function is called later, by BuildPendingClasses.
    kavrin_register_class(this);
}

void ClassBuilder::Declare(const char* assembly, const char* decl, size_t cppSize, size_t cppAlign, bool hasLayout,
                           const void* cppKey)
{
    m_Desc->cppKey = cppKey;
    // Null texts become empty strings. An empty assembly name is refused when the build looks at
    // the description.
    m_Desc->assembly = assembly ? assembly : "";
    m_Desc->decl = decl ? decl : "";
    m_Desc->cppSize = cppSize;
    m_Desc->cppAlign = cppAlign;
    m_Desc->hasLayout = hasLayout;
}

std::string_view ClassBuilder::Keep(const char* text)
{
    // The texts passed in are often temporaries, as in the list's Describe, which passes c_str()
    // of strings that end with the statement. Each copy has a heap block of its own, so views stay
    // valid when memberTexts grows.
    if (!text || !*text)
        return "";
    const size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    m_Desc->memberTexts.push_back(std::move(copy));
    return std::string_view(m_Desc->memberTexts.back().get(), length);
}

void ClassBuilder::AddField(const char* name, const char* decl, size_t offset, const ParamShape& shape, bool isStatic)
{
    // Uses the overload below for everything but the texts, which are then replaced by copies.
    // Keep adds to memberTexts and not to fields, so back() is still the new field.
    AddField(StaticText{nullptr}, StaticText{nullptr}, offset, shape, isStatic);
    m_Desc->fields.back().name = Keep(name);
    m_Desc->fields.back().decl = Keep(decl);
}

// StaticText is stored without a copy, so the characters must stay in place until the class has
// been linked; string literals do.
void ClassBuilder::AddField(StaticText name, StaticText decl, size_t offset, const ParamShape& shape, bool isStatic)
{
    FieldDesc& field = m_Desc->fields.emplace_back();
    field.name = name.text ? name.text : "";
    field.decl = decl.text ? decl.text : "";
    field.offset = offset;
    field.size = shape.size;
    field.shape = shape;
    field.isStatic = isStatic;
}

void ClassBuilder::AddFieldAt(const char* decl, size_t offset)
{
    FieldDesc& field = m_Desc->fields.emplace_back();
    field.decl = Keep(decl);
    field.offset = offset;
    // Tells LinkFields that there is no C++ member behind this field: the offset is taken as
    // given, and the size and overlap checks are skipped.
    field.hasSize = false;
}

void ClassBuilder::SetStatics(size_t size, size_t align)
{
    m_Desc->staticsSize = size;
    m_Desc->staticsAlign = align;
}

void ClassBuilder::AddMethod(const char* decl, const MethodBinding& binding)
{
    AddMethod(StaticText{nullptr}, binding);
    m_Desc->methods.back().decl = Keep(decl);
}

void ClassBuilder::AddMethod(StaticText decl, const MethodBinding& binding)
{
    MethodDesc& method = m_Desc->methods.emplace_back();
    method.decl = decl.text ? decl.text : "";
    method.hasBinding = true;
    method.binding = binding;
}

void ClassBuilder::AddAbstractMethod(const char* decl)
{
    // No binding is attached, and LinkMethods accepts that only for the kinds of method that may
    // lack a function.
    AddAbstractMethod(StaticText{nullptr});
    m_Desc->methods.back().decl = Keep(decl);
}

void ClassBuilder::AddAbstractMethod(StaticText decl)
{
    m_Desc->methods.emplace_back().decl = decl.text ? decl.text : "";
}

void ClassBuilder::AddEnumValue(const char* name, int64_t value)
{
    AddEnumValue(StaticText{nullptr}, value);
    m_Desc->fields.back().name = Keep(name);
}

void ClassBuilder::AddEnumValue(StaticText name, int64_t value)
{
    FieldDesc& field = m_Desc->fields.emplace_back();
    field.name = name.text ? name.text : "";
    // Marks a constant: LinkFields gives it the enum's type and the number, and parses no
    // declaration for it.
    field.isLiteral = true;
    field.literal = value;
    field.isStatic = true;
}

std::mutex& MetadataMutex()
{
    // Not freed, so that lookups during the destruction of static objects still find a working
    // mutex.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

const std::vector<Image*>& AllImages()
{
    return State().images;
}

Image* FindImage(const char* name)
{
    if (!name)
        return nullptr;
    auto& byName = State().imagesByName;
    // Tried as given, then without its directory, then without .dll as well, so
    // "Managed/KavrinTests.dll" finds the image on the second try. Takes no lock; callers such as
    // kavrin_image_loaded hold the metadata mutex.
    std::string text = name;
    auto it = byName.find(text);
    if (it != byName.end())
        return it->second;
    std::string base = BaseName(text);
    it = byName.find(base);
    if (it != byName.end())
        return it->second;
    it = byName.find(StripDll(base));
    return it == byName.end() ? nullptr : it->second;
}

Image* GetOrCreateImage(const std::string& assembly)
{
    // The name is brought to one form first: "KavrinTests" and "bin/KavrinTests.dll" both become
    // "KavrinTests.dll" and share one image.
    std::string fileName = BaseName(assembly);
    if (fileName.size() < 4 || fileName.compare(fileName.size() - 4, 4, ".dll") != 0)
        fileName += ".dll";
    auto& state = State();
    auto it = state.imagesByName.find(fileName);
    if (it != state.imagesByName.end())
        return it->second;
    Image* image = new Image();
    image->fileName = fileName;
    image->name = StripDll(fileName);
    image->assembly.image = image;
    state.images.push_back(image);
    state.imagesByName[image->fileName] = image;
    state.imagesByName[image->name] = image;
    return image;
}

std::string TypeName(const Type* type)
{
    if (!type)
        return "(null)";
    std::string name;
    // Type parameters and open types have no class name; for open types paramName holds their
    // whole text, such as "T[]".
    if (type->kind == kTypeVar || type->kind == kTypeMVar || !type->klass)
        name = type->paramName;
    else
        name = type->klass->fullName;
    // The text of an open by-reference type already ends in "&", so a second one must not be
    // added.
    if (type->byref && (name.empty() || name.back() != '&'))
        name += "&";
    return name;
}

bool IsReferenceType(const Type* type)
{
    if (!type)
        return false;
    // Looks at the kind only and ignores byref, so a ref to a class type also counts as a
    // reference here; callers that care test byref themselves.
    switch (type->kind)
    {
    case kTypeString:
    case kTypeClass:
    case kTypeObject:
    case kTypeSzArray:
    case kTypeArray:
        return true;
    case kTypeGenericInst:
        // An instance without a class is open and is taken as a reference type.
        return type->klass ? !type->klass->Is(kClassValueType) : true;
    default:
        return false;
    }
}

bool SameSignature(const Method* a, const Method* b)
{
    // Types are compared by pointer. That works because each class has one by-value and one
    // by-reference descriptor, and open types are shared by their text in OpenType. Names are not
    // compared here.
    if (a->params.size() != b->params.size() || a->returnType != b->returnType)
        return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].type != b->params[i].type)
            return false;
    return true;
}

Class* ArrayClassOf(Class* element, int rank)
{
    if (!element || rank < 1 || rank > 32)
        return nullptr;
    if (rank == 1)
    {
        // Rank 1 is by far the usual case and has a cached pointer in the element class. The
        // acquire load pairs with the release store below, so a thread that sees the pointer also
        // sees the finished class.
        Class* cached = element->arrayClass.load(std::memory_order_acquire);
        if (cached)
            return cached;
    }
    // Rank 1 gives "[]" and rank 3 gives "[,,]", always one comma fewer than the rank.
    std::string suffix = rank == 1 ? "[]" : "[" + std::string(static_cast<size_t>(rank - 1), ',') + "]";
    std::string fullName = element->fullName + suffix;
    // An array class lives in the image of its element and is found by name. This lookup and the
    // insertion below are not locked here, so kavrin_array_class_get takes the metadata mutex
    // first.
    auto it = element->image->byFullName.find(fullName);
    if (it != element->image->byFullName.end())
        return it->second;
    Class* klass = new Class();
    klass->image = element->image;
    klass->fullName = fullName;
    klass->name = element->name + suffix;
    klass->nameSpace = element->nameSpace;
    klass->elementClass = element;
    klass->rank = rank;
    klass->kind = kClassArray | kClassHasLayout;
    klass->parent = g_corlib.array ? g_corlib.array : g_corlib.object;
    klass->flags = kTypeAttrPublic | kTypeAttrSealed | kTypeAttrSerializable;
    // Only the part before the first element; the length differs per array and is not part of the
    // class.
    klass->instanceSize = static_cast<int32_t>(kArrayDataOffset);
    klass->valueSize = sizeof(void*);
    if (klass->parent)
    {
        // Array classes do not go through LinkClass, so the supertype table and vtable are taken
        // from the parent here and the state is set to done.
        klass->supertypes = klass->parent->supertypes;
        klass->depth = klass->parent->depth + 1;
        klass->vtable = klass->parent->vtable;
    }
    klass->supertypes.push_back(klass);
    MirrorChain(klass);
    InitTypes(klass);
    klass->buildState = 2;
    AddToImage(klass, false);
    // Stored last, after the class is complete, because readers of the cached pointer take no
    // lock.
    if (rank == 1)
        element->arrayClass.store(klass, std::memory_order_release);
    return klass;
}

// The innermost element class of an array class (the class itself otherwise).
Class* InnermostElement(Class* klass)
{
    // System.Int32[][] leads through System.Int32[] to System.Int32.
    while (klass && klass->elementClass)
        klass = klass->elementClass;
    return klass;
}

// Whether a field of this type stores the words of `klass`'s layout inline (the class itself as a
// value) or in an array it owns (arrays of it, at any depth): either way the owner's objects hold
// references only that layout describes.
bool EmbedsBroken(const Builder& builder, const Type* type)
{
    if (!type || !type->klass || type->byref)
        return false;
    Class* klass = type->klass;
    Class* inner = InnermostElement(klass);
    // Only value types spread a wrong layout to their holder. A field that points to an object of
    // a broken class holds just a pointer, and the holder's own layout is still right.
    return inner && inner->desc && builder.layoutBroken.count(inner->desc) && inner->Is(kClassValueType);
}

// A class whose layout disagrees with its C++ struct, and every class built on it (derived from
// it, holding it as a value field or holding arrays of it), is taken out of its image: script code
// cannot find it and its symbol stays empty. The start-up fails with the errors already logged.
void UnregisterBrokenLayouts(Builder& builder, const std::vector<PendingClass*>& created)
{
    if (builder.layoutBroken.empty())
        return;
    // Repeated until a pass finds nothing new, since a class may come before the one it depends
    // on. If C holds B, B holds A, and they stand in the order C, B, A with A broken, the first
    // pass marks B and the second marks C.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (PendingClass* pending : created)
        {
            Class* klass = pending->klass;
            if (builder.layoutBroken.count(pending->desc))
                continue;
            std::string through;
            if (klass->parent && klass->parent->desc && builder.layoutBroken.count(klass->parent->desc))
                through = "its base class " + klass->parent->fullName;
            // Static fields are examined as well; constants are skipped because they have no
            // storage. The first cause found is the one reported.
            for (Field* field : klass->fields)
                if (through.empty() && !(field->flags & kFieldAttrLiteral) && EmbedsBroken(builder, field->type))
                    through = "field '" + field->name + "' of type " + TypeName(field->type);
            if (through.empty())
                continue;
            builder.layoutBroken.insert(pending->desc);
            ++builder.errors;
            Log(kLogError, "Kavrin metadata: %s (%s): %s holds a layout that disagrees with its C++ struct",
                pending->desc->decl.c_str(), pending->desc->assembly.c_str(), through.c_str());
            changed = true;
        }
    }
    // Unlike EmbedsBroken this applies to reference types too: arrays of a refused class are
    // removed along with it, whatever its kind.
    auto broken = [&](Class* klass) {
        Class* inner = InnermostElement(klass);
        return inner && inner->desc && builder.layoutBroken.count(inner->desc) != 0;
    };
    // Keeps the refused classes reachable, since other structures may still point at them after
    // they are gone from the images.
    for (PendingClass* pending : created)
        if (builder.layoutBroken.count(pending->desc))
            State().unregistered.push_back(pending->klass);
    for (Image* image : State().images)
    {
        // erase returns the following element, so the iterator stays valid while entries are
        // removed.
        for (auto it = image->byFullName.begin(); it != image->byFullName.end();)
            it = broken(it->second) ? image->byFullName.erase(it) : std::next(it);
        image->classes.erase(std::remove_if(image->classes.begin(), image->classes.end(), broken), image->classes.end());
    }
    // Without this, TypeOfCpp would still lead from the C++ struct to the refused class.
    for (auto& entry : State().byCppType)
        entry.second.erase(std::remove_if(entry.second.begin(), entry.second.end(), broken), entry.second.end());
    for (PendingClass* pending : created)
        if (builder.layoutBroken.count(pending->desc))
            Log(kLogError, "Kavrin metadata: %s (%s): not registered: its layout disagrees with its C++ struct, so the "
                           "collector would not see every reference its objects hold",
                pending->desc->decl.c_str(), pending->desc->assembly.c_str());
}

// A function bound by several methods keeps the one bound first, in this build or an earlier one.
void SortMethodsByFunction()
{
    MetadataState& state = State();
    std::lock_guard<std::mutex> lock(state.byFunctionLock);
    auto& list = state.byFunction;
    // std::less: the built-in < orders pointers into different objects in no specified way.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return std::less<const void*>()(a.first, b.first); });
    list.erase(std::unique(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               list.end());
    list.shrink_to_fit();
    // Set under the same lock as the sort, so a reader does not see a sorted length that does not
    // fit the list.
    state.byFunctionSorted = list.size();
}

// Descriptions whose class was never linked (refused, or shared with another registration).
void ReleaseMemberTexts(Builder& builder)
{
    for (PendingClass& pending : builder.pending)
        ReleaseMembers(pending.desc);
}

void BuildPendingClasses(int* errorCount)
{
    Builder builder;
    // The registration list is LIFO; build in registration order.
    std::vector<ClassRegistrar*> registrars;
    for (ClassRegistrar* r = g_pendingHead; r; r = r->next)
        registrars.push_back(r);
    // The list is emptied before the build, so registrars that arrive later, from a library loaded
    // afterwards, wait for the next call.
    g_pendingHead = nullptr;
    std::reverse(registrars.begin(), registrars.end());

    builder.pending.reserve(registrars.size());
    std::vector<PendingClass*> instances;
    // A class's members are described into lists kept from class to class, then copied into
    // lists of their exact size: grown one member at a time, every class's lists went through
    // their doublings and held up to twice their room until the class was linked.
    std::vector<FieldDesc> describedFields;
    std::vector<MethodDesc> describedMethods;
    for (ClassRegistrar* registrar : registrars)
    {
        // Descriptions and registrars stay for the process: built classes point at theirs, and a
        // registration that failed is kept with them rather than dropped unreachable.
        State().registrars.push_back(registrar);
        State().descs.emplace_back(new ClassDesc());
        ClassDesc* desc = State().descs.back().get();
        desc->ref = registrar->ref;
        // The empty lists of the description are exchanged for the shared ones, which still have
        // room from the last class. After describe they are swapped back, and assign makes copies
        // that need only the space they use.
        desc->fields.swap(describedFields);
        desc->methods.swap(describedMethods);
        ClassBuilder classBuilder(desc);
        registrar->describe(classBuilder);
        desc->fields.swap(describedFields);
        desc->methods.swap(describedMethods);
        desc->fields.assign(describedFields.begin(), describedFields.end());
        desc->methods.assign(describedMethods.begin(), describedMethods.end());
        describedFields.clear();
        describedMethods.clear();
        PendingClass pending;
        pending.desc = desc;
        std::string error;
        if (!ParseClassDecl(desc->decl, &pending.decl, &error))
        {
            builder.Error(desc, "%s", error.c_str());
            continue;
        }
        if (desc->assembly.empty())
        {
            builder.Error(desc, "no assembly given");
            continue;
        }
        builder.pending.push_back(std::move(pending));
    }

    // Create the classes; constructed generic types need their arguments first.
    std::vector<PendingClass*> created;
    for (PendingClass& pending : builder.pending)
    {
        // Set aside because their definition and arguments have to exist first.
        if (!pending.decl.genericArgs.empty())
        {
            instances.push_back(&pending);
            continue;
        }
        Image* image = GetOrCreateImage(pending.desc->assembly);
        // Two classes of one name are refused only within the same image; another assembly may use
        // the name again.
        if (image->byFullName.count(pending.decl.fullName))
        {
            builder.Error(pending.desc, "a class named %s is already registered in %s", pending.decl.fullName.c_str(),
                          image->fileName.c_str());
            continue;
        }
        pending.klass = CreateClass(builder, pending, image);
        AddToImage(pending.klass, true);
        created.push_back(&pending);
    }
    // The base library's classes exist from here on, though not yet linked. InitTypes compares
    // with g_corlib.image, so this comes before the loop.
    if (!g_corlib.image)
        FillCorlib();
    for (PendingClass* pending : created)
        InitTypes(pending->klass);
    if (g_corlib.image && !g_corlib.object)
        FillCorlib();

    // Constructed types, repeated while arguments that are themselves constructed appear.
    bool progress = true;
    // A list of lists of integers needs the inner list first. If the outer one stands earlier it
    // is put back, the inner one is created in the same pass, and the outer one succeeds in the
    // next. A pass without success ends the loop, as nothing can change any more.
    while (!instances.empty() && progress)
    {
        progress = false;
        std::vector<PendingClass*> remaining;
        std::vector<std::string> lastErrors;
        for (PendingClass* pending : instances)
        {
            std::string error;
            int result = CreateInstance(builder, pending, &created, &error);
            if (result == 0)
                progress = true;
            else if (result == 1)
            {
                remaining.push_back(pending);
                lastErrors.push_back(error);
            }
            else
                builder.Error(pending->desc, "%s", error.c_str());
        }
        // What is left waits for something that no registration supplies, so the reason from the
        // last attempt is now reported as an error.
        if (!progress)
            for (size_t i = 0; i < remaining.size(); ++i)
                builder.Error(remaining[i]->desc, "%s", lastErrors[i].c_str());
        instances.swap(remaining);
    }

    // Both maps sized once for all the classes linked here (the methods bound to C++ functions
    // go into one map).
    builder.pendingByClass.reserve(created.size());
    size_t methods = 0;
    for (PendingClass* pending : created)
    {
        // Filled only now that created no longer grows; LinkClass needs each class of this build
        // in here, or it would mark it done without linking it.
        builder.pendingByClass[pending->klass] = pending;
        methods += pending->desc->methods.size();
    }
    {
        std::lock_guard<std::mutex> lock(State().byFunctionLock);
        State().byFunction.reserve(State().byFunction.size() + methods);
    }

    // Nesting.
    for (PendingClass* pending : created)
    {
        Class* klass = pending->klass;
        // A slash counts only before the type arguments: "Outer`1<Tests.A/B>" is not nested, while
        // "List`1/Enumerator`1<Tests.Shape>" lies in "List`1", the generic definition.
        size_t slash = klass->fullName.rfind('/');
        size_t generic = klass->fullName.find('<');
        if (slash == std::string::npos || (generic != std::string::npos && slash > generic))
            continue;
        std::string outerName = klass->fullName.substr(0, slash);
        auto it = klass->image->byFullName.find(outerName);
        if (it == klass->image->byFullName.end())
        {
            builder.Error(pending->desc, "the enclosing class %s is not registered in %s", outerName.c_str(),
                          klass->image->fileName.c_str());
            continue;
        }
        klass->declaringClass = it->second;
        it->second->nested.push_back(klass);
    }

    // Linking starts once all classes of the build exist, so declarations may refer to each other
    // in any order.
    for (PendingClass* pending : created)
        LinkClass(builder, pending->klass);
    SortMethodsByFunction();
    UnregisterBrokenLayouts(builder, created);
    // Symbols are set last, after refused layouts have been taken out, so a symbol does not lead
    // to a class the collector cannot scan properly.
    for (PendingClass* pending : created)
        if (pending->desc->ref && !builder.layoutBroken.count(pending->desc))
            pending->desc->ref->klass = pending->klass;
    ReleaseMemberTexts(builder);
    if (errorCount)
        *errorCount = builder.errors;
}

// Whether `klass` or one of its bases has that full name. A program may register two classes of
// one name in different assemblies (a stand-in and the real one); a binding text names the class,
// not the assembly.
bool DerivesByName(const Class* klass, const std::string& fullName)
{
    // Compares names along the parent chain instead of pointers, so two classes of the same name
    // from different assemblies count as the same.
    for (; klass; klass = klass->parent)
        if (klass->fullName == fullName)
            return true;
    return false;
}

// A reference written in a text against the C++ pointer: the pointer's class must be the written
// class or one of its bases, by name.
bool ReferenceAgreesByName(Builder& builder, const Type* written, const ParamShape& shape)
{
    std::string error;
    Type* cpp = TypeOfCpp(builder, shape, nullptr, &error);
    // Both sides must agree on being by reference or not, and both need a class, since names are
    // all that is compared.
    if (!cpp || !cpp->klass || !written->klass || written->byref != cpp->byref)
        return false;
    return DerivesByName(written->klass, cpp->klass->fullName);
}

// The parameter types written in a binding text, and where its "::" is. False (with the reason)
// when the list is not closed; a text without a list has none (`listed` false).
bool SplitBindingText(const std::string& whole, std::vector<std::string>* written, size_t* colons, bool* listed, std::string* why)
{
    size_t open = whole.find('(');
    *listed = open != std::string::npos;
    if (!*listed)
        return true;
    // The last closing parenthesis ends the list, and the "::" is the last one before the opening
    // parenthesis, so everything ahead of it is the class name.
    size_t close = whole.rfind(')');
    *colons = whole.rfind("::", open);
    if (close == std::string::npos || close < open || *colons == std::string::npos)
    {
        *why = "its parameter list is not closed";
        return false;
    }
    std::string inside = whole.substr(open + 1, close - open - 1);
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= inside.size(); ++i)
    {
        // One step past the end acts as a final comma, so the last parameter is stored by the same
        // branch. Commas inside angle or square brackets do not split: "Pair<A,B>, int[,]" gives
        // two pieces.
        char c = i < inside.size() ? inside[i] : ',';
        if (c == '<' || c == '[')
            ++depth;
        else if (c == '>' || c == ']')
            --depth;
        else if (c == ',' && depth == 0)
        {
            std::string piece = inside.substr(start, i - start);
            size_t first = piece.find_first_not_of(' ');
            if (first != std::string::npos)
                written->push_back(piece.substr(first, piece.find_last_not_of(' ') - first + 1));
            else if (i < inside.size() || !written->empty())
                written->push_back("");
            start = i + 1;
        }
    }
    return true;
}

bool BindingTextAgrees(const char* text, const ParamShape* params, uint32_t paramCount, std::string* why)
{
    std::string whole = text ? text : "";
    std::vector<std::string> written;
    size_t colons = 0;
    bool listed = false;
    if (!SplitBindingText(whole, &written, &colons, &listed, why))
        return false;
    // A text that names only the method makes no claim about parameters, so there is nothing to
    // disagree with.
    if (!listed)
        return true;
    size_t receiver = 0;
    // One C++ parameter more than written is read as the receiver of an instance method. With two
    // written types and three C++ parameters, the first is the receiver and the written ones start
    // at index 1.
    if (paramCount == written.size() + 1)
        receiver = 1;
    else if (paramCount != written.size())
    {
        *why = "the text lists " + std::to_string(written.size()) + " parameters but its C++ signature takes " +
               std::to_string(paramCount);
        return false;
    }

    std::lock_guard<std::mutex> lock(MetadataMutex());
    Builder builder;
    GenericScope scope;
    if (receiver)
    {
        // An instance binding: the receiver comes first in C++ and is not written.
        const ParamShape& self = params[0];
        if (self.kind != ParamKind::Reference && self.kind != ParamKind::ByRef)
        {
            *why = "the C++ signature takes one parameter more than the text lists, but its first is not a "
                   "receiver (it is " + DescribeShape(self) + ")";
            return false;
        }
        // The receiver's struct is its class's or a base's (or, for a struct, the value's data).
        TypeRef owner;
        std::string error;
        Type* cpp = TypeOfCpp(builder, self, nullptr, &error);
        // An owner that cannot be parsed or resolved is passed over: the receiver is refused only
        // when both classes are known and neither derives from the other by name.
        if (ParseTypeRef(whole.substr(0, colons), &owner, &error) && cpp && cpp->klass && self.kind == ParamKind::Reference)
            if (Type* ownerType = ResolveType(owner, nullptr, scope, &error))
                if (IsReferenceType(ownerType) && cpp->klass != g_corlib.object &&
                    !DerivesByName(ownerType->klass, cpp->klass->fullName) && !DerivesByName(cpp->klass, ownerType->klass->fullName))
                {
                    *why = "the receiver is " + ownerType->klass->fullName + " but the C++ pointer is to the struct of " +
                           cpp->klass->fullName;
                    return false;
                }
    }
    for (size_t i = 0; i < written.size(); ++i)
    {
        TypeRef ref;
        std::string error;
        if (!ParseTypeRef(written[i], &ref, &error))
        {
            *why = "parameter " + std::to_string(i + 1) + " \"" + written[i] + "\": " + error;
            return false;
        }
        // Without a context image the base library is searched first and then all others in order.
        Type* type = ResolveType(ref, nullptr, scope, &error);
        if (!type)
        {
            // A type this program does not register: only its kind can be checked.
            if (ref.byref != (params[i + receiver].kind == ParamKind::ByRef))
            {
                *why = "parameter " + std::to_string(i + 1) + " is written " + written[i] + ", which disagrees with the "
                       "C++ signature: " + (ref.byref ? "a by-reference variable" : "not by reference") +
                       " but the C++ type is " + DescribeShape(params[i + receiver]);
                return false;
            }
            continue;
        }
        std::string mismatch;
        // A second chance for references only: when the pointers differ because the name is
        // registered in two assemblies, agreement by name along the base chain is enough.
        if (!AgreesWithCpp(builder, type, params[i + receiver], nullptr, &mismatch) &&
            !(IsReferenceType(type) && ReferenceAgreesByName(builder, type, params[i + receiver])))
        {
            *why = "parameter " + std::to_string(i + 1) + " is written " + written[i] + ", which disagrees with the C++ "
                   "signature: " + mismatch;
            return false;
        }
    }
    return true;
}

bool NativeTakesBindingTextClasses(const char* text, const ParamShape* params, uint32_t paramCount, std::string* why)
{
    std::string whole = text ? text : "";
    std::vector<std::string> written;
    size_t colons = 0;
    bool listed = false;
    if (!SplitBindingText(whole, &written, &colons, &listed, why))
        return false;
    // A count that disagrees is the site's fault, reported by the text and shape checks.
    if (!listed || (paramCount != written.size() && paramCount != written.size() + 1))
        return true;
    const size_t receiver = paramCount == written.size() + 1 ? 1 : 0;

    std::lock_guard<std::mutex> lock(MetadataMutex());
    Builder builder;
    GenericScope scope;
    // The text's class (the receiver's) and every reference it writes must be objects the native's
    // C++ pointer may point at: the native reads them through its own struct.
    auto takes = [&](const Type* type, const ParamShape& shape, std::string* mismatch) {
        // Only reference parameters are judged here; values and by-reference parameters are left
        // to BindingTextAgrees.
        if (shape.kind != ParamKind::Reference || !IsReferenceType(type))
            return true;
        // Every array is a System.Array (array classes made before the base library was linked
        // do not list it among their bases).
        std::string error;
        Type* cpp = TypeOfCpp(builder, shape, nullptr, &error);
        if (cpp && cpp->klass == g_corlib.array && type->klass && type->klass->Is(kClassArray))
            return true;
        // Stricter than the text check, which also accepts a match by name: here the class found
        // for the C++ pointer must be the written one, a base of it or an interface it implements.
        return AgreesWithCpp(builder, type, shape, nullptr, mismatch);
    };
    if (receiver)
    {
        TypeRef owner;
        std::string error;
        std::string mismatch;
        if (ParseTypeRef(whole.substr(0, colons), &owner, &error))
            if (Type* ownerType = ResolveType(owner, nullptr, scope, &error))
                if (!takes(ownerType, params[0], &mismatch))
                {
                    *why = "the receiver " + mismatch;
                    return false;
                }
    }
    for (size_t i = 0; i < written.size(); ++i)
    {
        TypeRef ref;
        std::string error;
        if (!ParseTypeRef(written[i], &ref, &error))
            continue;   // the text check reports it
        Type* type = ResolveType(ref, nullptr, scope, &error);
        std::string mismatch;
        // A written type that resolves to nothing is accepted, since there is no class to compare
        // with.
        if (type && !takes(type, params[i + receiver], &mismatch))
        {
            *why = "parameter " + std::to_string(i + 1) + " " + mismatch;
            return false;
        }
    }
    return true;
}

const Method* MethodOfFunction(const void* function)
{
    MetadataState& state = State();
    std::lock_guard<std::mutex> lock(state.byFunctionLock);
    const auto sortedEnd = state.byFunction.begin() + static_cast<std::ptrdiff_t>(state.byFunctionSorted);
    // Uses the same ordering as SortMethodsByFunction; with a different one the search could miss
    // entries that are there.
    auto it = std::lower_bound(state.byFunction.begin(), sortedEnd, function,
                               [](const std::pair<const void*, Method*>& entry, const void* key) {
                                   return std::less<const void*>()(entry.first, key);
                               });
    if (it != sortedEnd && it->first == function)
        return it->second;
    // What a build running on another thread has added so far.
    for (auto tail = sortedEnd; tail != state.byFunction.end(); ++tail)
        if (tail->first == function)
            return tail->second;
    return nullptr;
}

bool HasAttribute(const std::vector<CustomAttribute>& attributes, Class* attributeClass)
{
    if (!attributeClass)
        return false;
    for (const CustomAttribute& attribute : attributes)
        if (kavrin_class_has_parent(attribute.klass, attributeClass))
            return true;
    return false;
}

const char* NthAttributeArgument(const std::vector<CustomAttribute>& attributes, Class* attributeClass, int index, int nth)
{
    if (!attributeClass || index < 0 || nth < 0)
        return nullptr;
    for (const CustomAttribute& attribute : attributes)
        if (kavrin_class_has_parent(attribute.klass, attributeClass) && nth-- == 0)
            return static_cast<size_t>(index) < attribute.arguments.size() ? attribute.arguments[index].c_str()
                                                                           : nullptr;
    return nullptr;
}

const char* AttributeArgument(const std::vector<CustomAttribute>& attributes, Class* attributeClass, int index)
{
    return NthAttributeArgument(attributes, attributeClass, index, 0);
}
}

using namespace kavrin;

void kavrin_register_class(ClassRegistrar* registrar)
{
    // Adds at the front, so the list ends up in reverse order and BuildPendingClasses turns it
    // round. There is no lock here.
    registrar->next = g_pendingHead;
    g_pendingHead = registrar;
}

// ---- Queries --------------------------------------------------------------------------------

Image* kavrin_get_corlib()
{
    return g_corlib.image;
}

Image* kavrin_register_assembly(const char* fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    std::lock_guard<std::mutex> lock(MetadataMutex());
    return GetOrCreateImage(fileName);
}

Image* kavrin_image_loaded(const char* name)
{
    std::lock_guard<std::mutex> lock(MetadataMutex());
    return FindImage(name);
}

const char* kavrin_image_get_name(Image* image)
{
    return image ? image->name.c_str() : nullptr;
}

const char* kavrin_image_get_filename(Image* image)
{
    return image ? image->fileName.c_str() : nullptr;
}

int kavrin_image_get_class_count(Image* image)
{
    return image ? static_cast<int>(image->classes.size()) : 0;
}

Class* kavrin_image_get_class(Image* image, int index)
{
    if (!image || index < 0 || static_cast<size_t>(index) >= image->classes.size())
        return nullptr;
    return image->classes[static_cast<size_t>(index)];
}

Class* kavrin_class_from_name(Image* image, const char* nameSpace, const char* name)
{
    if (!image || !name)
        return nullptr;
    // The full name is the map's key: namespace and name joined by a dot, or the name alone when
    // the namespace is null or empty. A nested class is asked for with the slash in its name, as
    // in "Outer/Inner".
    std::string full = (nameSpace && *nameSpace) ? std::string(nameSpace) + "." + name : std::string(name);
    std::lock_guard<std::mutex> lock(MetadataMutex());
    auto it = image->byFullName.find(full);
    // Array classes share the name map but are not offered here; they are obtained through
    // kavrin_array_class_get.
    if (it == image->byFullName.end() || it->second->Is(kClassArray))
        return nullptr;
    return it->second;
}

Class* kavrin_class_from_name_in_any_image(const char* nameSpace, const char* name)
{
    if (!name)
        return nullptr;
    std::string full = (nameSpace && *nameSpace) ? std::string(nameSpace) + "." + name : std::string(name);
    std::lock_guard<std::mutex> lock(MetadataMutex());
    for (Image* image : State().images)
    {
        auto it = image->byFullName.find(full);
        if (it != image->byFullName.end() && !it->second->Is(kClassArray))
            return it->second;
    }
    return nullptr;
}

const char* kavrin_class_get_name(Class* klass) { return klass->name.c_str(); }
const char* kavrin_class_get_namespace(Class* klass) { return klass->nameSpace.c_str(); }
const char* kavrin_class_get_full_name(Class* klass) { return klass->fullName.c_str(); }
const char* kavrin_class_get_assemblyname(Class* klass) { return klass->image->name.c_str(); }
Image* kavrin_class_get_image(Class* klass) { return klass->image; }
Class* kavrin_class_get_parent(Class* klass) { return klass->parent; }
Class* kavrin_class_get_declaring_type(Class* klass) { return klass->declaringClass; }
Type* kavrin_class_get_type(Class* klass) { return &klass->byvalType; }
Type* kavrin_class_get_byref_type(Class* klass) { return &klass->byrefType; }
Class* kavrin_class_from_type(Type* type) { return type ? type->klass : nullptr; }

Class* kavrin_type_get_class_or_element_class(Type* type)
{
    if (!type)
        return nullptr;
    // Gives the direct element only: for an array of arrays this is the inner array class. Types
    // that are no arrays return their own class.
    if ((type->kind == kTypeSzArray || type->kind == kTypeArray) && type->klass)
        return type->klass->elementClass;
    return type->klass;
}

bool kavrin_class_has_parent(Class* klass, Class* other)
{
    if (!klass || !other)
        return false;
    // A class that has the other one as an ancestor holds it at exactly that ancestor's depth. The
    // length test comes first because a class nearer the root has a shorter table. A class counts
    // as its own parent here.
    return other->depth < klass->supertypes.size() && klass->supertypes[other->depth] == other;
}

bool kavrin_class_is_subclass_of(Class* klass, Class* parent, bool checkInterfaces)
{
    if (!klass || !parent)
        return false;
    if (kavrin_class_has_parent(klass, parent))
        return true;
    // Interfaces are not in the supertype table unless the class is that interface itself. The
    // list already contains inherited ones, so a plain search is enough.
    if (checkInterfaces && parent->Is(kClassInterface))
        return std::find(klass->allInterfaces.begin(), klass->allInterfaces.end(), parent) != klass->allInterfaces.end();
    return false;
}

bool kavrin_class_is_valuetype(Class* klass) { return klass->Is(kClassValueType); }
bool kavrin_class_is_enum(Class* klass) { return klass->Is(kClassEnum); }
bool kavrin_class_is_abstract(Class* klass) { return (klass->flags & kTypeAttrAbstract) != 0; }
bool kavrin_class_is_interface(Class* klass) { return klass->Is(kClassInterface); }
bool kavrin_class_is_generic(Class* klass) { return klass->Is(kClassGenericDefinition); }
bool kavrin_class_is_inflated(Class* klass) { return klass->Is(kClassInflated); }
Class* kavrin_class_get_generic_type_definition(Class* klass) { return klass->genericDefinition; }

int kavrin_class_get_generic_argument_count(Class* klass)
{
    return static_cast<int>(klass->genericArguments.size());
}

Class* kavrin_class_get_generic_argument(Class* klass, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= klass->genericArguments.size())
        return nullptr;
    return klass->genericArguments[static_cast<size_t>(index)];
}

uint32_t kavrin_class_get_flags(Class* klass) { return klass->flags; }
int32_t kavrin_class_instance_size(Class* klass) { return klass->instanceSize; }
int32_t kavrin_class_value_size(Class* klass) { return klass->valueSize; }
// An element takes the class's value size: the data of a struct, or one pointer for a reference
// type.
int32_t kavrin_class_array_element_size(Class* klass) { return klass->valueSize; }
Type* kavrin_class_enum_basetype(Class* klass) { return klass->Is(kClassEnum) ? klass->enumBaseType : nullptr; }
Class* kavrin_class_get_element_class(Class* klass) { return klass->elementClass; }
int kavrin_class_get_rank(Class* klass) { return klass->rank; }

Class* kavrin_array_class_get(Class* elementClass, int rank)
{
    if (!elementClass)
        return nullptr;
    if (rank == 1)
    {
        // Avoids the lock once the array class exists. Otherwise ArrayClassOf looks again under
        // the lock, so two threads arriving together end up with the same class.
        Class* cached = elementClass->arrayClass.load(std::memory_order_acquire);
        if (cached)
            return cached;
    }
    std::lock_guard<std::mutex> lock(MetadataMutex());
    return ArrayClassOf(elementClass, rank);
}

int32_t kavrin_array_element_size(Class* arrayClass)
{
    return arrayClass && arrayClass->elementClass ? arrayClass->elementClass->valueSize : 0;
}

bool kavrin_class_has_attribute(Class* klass, Class* attributeClass)
{
    return klass && HasAttribute(klass->attributes, attributeClass);
}

const char* kavrin_class_get_attribute_argument(Class* klass, Class* attributeClass, int index)
{
    return klass ? AttributeArgument(klass->attributes, attributeClass, index) : nullptr;
}

Field* kavrin_class_get_field_from_name(Class* klass, const char* name)
{
    if (!name)
        return nullptr;
    // The most derived class comes first, so a field there hides one of the same name in a base.
    for (Class* k = klass; k; k = k->parent)
        for (Field* field : k->fields)
            if (field->name == name)
                return field;
    return nullptr;
}

Method* kavrin_class_get_method_from_name(Class* klass, const char* name, int paramCount)
{
    if (!name)
        return nullptr;
    for (Class* k = klass; k; k = k->parent)
        for (Method* method : k->methods)
            if (method->name == name && (paramCount < 0 || method->params.size() == static_cast<size_t>(paramCount)))
                return method;
    return nullptr;
}

template <class T>
static T* IterateVector(const std::vector<T*>& items, void** iterator)
{
    // The iterator variable holds the next index stored as a pointer and must be null at the
    // start. With two items the calls return item 0, item 1 and then null; at the end it is left
    // alone, so further calls return null again.
    uintptr_t index = reinterpret_cast<uintptr_t>(*iterator);
    if (index >= items.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return items[index];
}

Method* kavrin_class_get_methods(Class* klass, void** iterator) { return IterateVector(klass->methods, iterator); }
Field* kavrin_class_get_fields(Class* klass, void** iterator) { return IterateVector(klass->fields, iterator); }
Class* kavrin_class_get_nested_types(Class* klass, void** iterator) { return IterateVector(klass->nested, iterator); }
Class* kavrin_class_get_interfaces(Class* klass, void** iterator)
{
    return IterateVector(klass->interfaces, iterator);
}

int kavrin_type_get_type(Type* type) { return type->kind; }
bool kavrin_type_is_byref(Type* type) { return type->byref; }
// A by-reference type is the address of a variable, not an object reference, even when the
// variable holds one.
bool kavrin_type_is_reference(Type* type) { return !type->byref && IsReferenceType(type); }

char* kavrin_type_get_name(Type* type)
{
    std::string name = TypeName(type);
    // A malloc copy with its terminating zero, which the caller releases with free; null if the
    // allocation failed. TypeName builds a temporary string, so its characters could not be
    // returned directly.
    char* buffer = static_cast<char*>(std::malloc(name.size() + 1));
    if (buffer)
        std::memcpy(buffer, name.c_str(), name.size() + 1);
    return buffer;
}

const char* kavrin_method_get_name(Method* method) { return method->name.c_str(); }
Class* kavrin_method_get_class(Method* method) { return method->klass; }
int kavrin_method_get_param_count(Method* method) { return static_cast<int>(method->params.size()); }

Type* kavrin_method_get_param(Method* method, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= method->params.size())
        return nullptr;
    return method->params[static_cast<size_t>(index)].type;
}

const char* kavrin_method_get_param_name(Method* method, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= method->params.size())
        return nullptr;
    return method->params[static_cast<size_t>(index)].name.c_str();
}

Type* kavrin_method_get_return_type(Method* method) { return method->returnType; }
uint32_t kavrin_method_get_flags(Method* method) { return method->flags; }
bool kavrin_method_is_instance(Method* method) { return !method->IsStatic(); }
bool kavrin_method_is_virtual(Method* method) { return method->IsVirtual(); }
bool kavrin_method_is_generic(Method* method) { return method->isGenericDefinition; }
bool kavrin_method_is_inflated(Method* method) { return method->isInflated; }
void* kavrin_method_get_pointer(Method* method) { return method ? method->pointer : nullptr; }
CallFn kavrin_method_get_call(Method* method) { return method ? method->call : nullptr; }

bool kavrin_method_has_attribute(Method* method, Class* attributeClass)
{
    return method && HasAttribute(method->attributes, attributeClass);
}

int kavrin_method_get_attribute_count(Method* method) { return method ? static_cast<int>(method->attributes.size()) : 0; }

// The common range check for the attribute queries below: a null method or an index outside the
// list gives null, which they turn into null or 0.
static const CustomAttribute* MethodAttributeAt(Method* method, int attribute)
{
    if (!method || attribute < 0 || static_cast<size_t>(attribute) >= method->attributes.size())
        return nullptr;
    return &method->attributes[static_cast<size_t>(attribute)];
}

Class* kavrin_method_get_attribute_class(Method* method, int attribute)
{
    const CustomAttribute* found = MethodAttributeAt(method, attribute);
    return found ? found->klass : nullptr;
}

int kavrin_method_get_attribute_argument_count(Method* method, int attribute)
{
    const CustomAttribute* found = MethodAttributeAt(method, attribute);
    return found ? static_cast<int>(found->arguments.size()) : 0;
}

const char* kavrin_method_get_attribute_argument_at(Method* method, int attribute, int argument)
{
    const CustomAttribute* found = MethodAttributeAt(method, attribute);
    if (!found || argument < 0 || static_cast<size_t>(argument) >= found->arguments.size())
        return nullptr;
    // Points into the attribute's own string, so the caller must not free it.
    return found->arguments[static_cast<size_t>(argument)].c_str();
}

const char* kavrin_field_get_name(Field* field) { return field->name.c_str(); }
Type* kavrin_field_get_type(Field* field) { return field->type; }
Class* kavrin_field_get_parent(Field* field) { return field->parent; }
int32_t kavrin_field_get_offset(Field* field) { return field->offset; }
uint32_t kavrin_field_get_flags(Field* field) { return field->flags; }

bool kavrin_field_has_attribute(Field* field, Class* attributeClass)
{
    return field && HasAttribute(field->attributes, attributeClass);
}

const char* kavrin_field_get_attribute_argument(Field* field, Class* attributeClass, int index)
{
    return field ? AttributeArgument(field->attributes, attributeClass, index) : nullptr;
}

const char* kavrin_field_get_nth_attribute_argument(Field* field, Class* attributeClass, int nth, int index)
{
    // The helper takes the argument index before the occurrence number, the other way round from
    // this function's parameters.
    return field ? NthAttributeArgument(field->attributes, attributeClass, index, nth) : nullptr;
}

bool kavrin_field_get_literal_value(Field* field, int64_t* value)
{
    // Only enum constants carry a literal. For other fields value is left untouched, and passing
    // null for it just asks whether there is one.
    if (!field || !field->hasLiteral)
        return false;
    if (value)
        *value = field->literal;
    return true;
}
