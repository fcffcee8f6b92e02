// Delegates: creation with a signature check, Combine/Remove over invocation lists, invocation.

#include "Platform/Kavrin/KavrinInternal.h"

#include <vector>

namespace kavrin
{
namespace
{
using corlib::Delegate;

Method* InvokeMethodOf(Class* klass)
{
    for (Class* c = klass; c; c = c->parent)
        for (Method* method : c->methods)
            if (method->name == "Invoke" && !method->IsStatic())
                return method;
    return nullptr;
}

bool IsDelegateClass(Class* klass)
{
    Class* multicast = kavrin_class_from_name(g_corlib.image, "System", "MulticastDelegate");
    return klass && multicast && klass != multicast && kavrin_class_has_parent(klass, multicast) &&
           !(klass->flags & kTypeAttrAbstract) && !klass->Is(kClassGenericDefinition);
}

// Whether a method taking `have` can receive what a delegate passes as `want`.
bool ParamFits(const Type* want, const Type* have)
{
    if (want->byref != have->byref)
        return false;
    if (!want->klass || !have->klass)
        return want->kind == have->kind;
    if (want->klass == have->klass)
        return true;
    return IsReferenceType(want) && IsReferenceType(have) && kavrin_class_is_subclass_of(want->klass, have->klass, true);
}

std::vector<Delegate*> Entries(Delegate* d)
{
    std::vector<Delegate*> entries;
    if (!d)
        return entries;
    if (!d->delegates)
        entries.push_back(d);
    else
        for (uint32_t i = 0; i < d->delegates->length; ++i)
            entries.push_back((*d->delegates)[i]);
    return entries;
}

bool SameEntry(const Delegate* a, const Delegate* b)
{
    return a->header.klass == b->header.klass && a->m_target == b->m_target && a->method == b->method;
}

// The entries vector lives in malloc memory, which the collector does not scan: the delegates they
// came from stay reachable from the caller's frame until the new one holds them.
inline void KeepAlive(const void* object)
{
    asm volatile("" : : "r"(object) : "memory");
}

// A delegate of `klass` over `entries`.
Object* FromEntries(Class* klass, const std::vector<Delegate*>& entries)
{
    if (entries.empty())
        return nullptr;
    if (entries.size() == 1)
        return &entries[0]->header;
    Array* list = kavrin_array_new(kavrin_class_from_name(g_corlib.image, "System", "Delegate"), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        ArrayElements<Delegate*>(list)[i] = entries[i];
    auto* combined = reinterpret_cast<Delegate*>(kavrin_object_new(klass));
    const Delegate* last = entries.back();
    combined->m_target = last->m_target;
    combined->method_ptr = last->method_ptr;
    combined->method = last->method;
    combined->delegates = static_cast<ArrayOf<Delegate*>*>(list);
    return &combined->header;
}
}
}

using namespace kavrin;
using kavrin::corlib::Delegate;

Object* kavrin_delegate_new(Class* delegateClass, Object* target, Method* method)
{
    if (!IsDelegateClass(delegateClass))
        RaiseNew(g_corlib.argumentException, "the class is not a delegate type");
    Method* invoke = InvokeMethodOf(delegateClass);
    if (!method || !invoke)
        RaiseNew(g_corlib.argumentException, "a delegate needs a method and an Invoke method");
    if (!method->IsStatic())
    {
        if (!target)
            kavrin_raise_null_reference();
        Method* resolved = kavrin_object_get_virtual_method(target, method);
        if (!resolved)
            RaiseNew(g_corlib.argumentException, "the target does not implement the method");
        method = resolved;
    }
    bool fits = method->call && !method->isGenericDefinition && method->params.size() == invoke->params.size();
    for (size_t i = 0; fits && i < invoke->params.size(); ++i)
        fits = ParamFits(invoke->params[i].type, method->params[i].type);
    if (fits && invoke->returnType->kind != kTypeVoid)
        fits = ParamFits(method->returnType, invoke->returnType);
    else if (fits)
        fits = method->returnType->kind == kTypeVoid || IsReferenceType(method->returnType);
    if (!fits)
    {
        std::string message = "Method " + method->klass->fullName + ":" + method->name +
                              " does not match the signature of " + delegateClass->fullName + ".Invoke";
        RaiseNew(g_corlib.argumentException, message.c_str());
    }
    auto* d = reinterpret_cast<Delegate*>(kavrin_object_new(delegateClass));
    d->m_target = method->IsStatic() ? nullptr : target;
    d->method_ptr = reinterpret_cast<intptr_t>(method->call);
    d->method = method;
    return &d->header;
}

Object* kavrin_delegate_combine(Object* a, Object* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->klass != b->klass)
        RaiseNew(g_corlib.argumentException, "Delegates must be of the same type.");
    std::vector<Delegate*> entries = Entries(reinterpret_cast<Delegate*>(a));
    std::vector<Delegate*> more = Entries(reinterpret_cast<Delegate*>(b));
    entries.insert(entries.end(), more.begin(), more.end());
    Object* combined = FromEntries(a->klass, entries);
    KeepAlive(a);
    KeepAlive(b);
    return combined;
}

Object* kavrin_delegate_remove(Object* source, Object* value)
{
    if (!source || !value)
        return source;
    std::vector<Delegate*> entries = Entries(reinterpret_cast<Delegate*>(source));
    std::vector<Delegate*> removed = Entries(reinterpret_cast<Delegate*>(value));
    if (removed.size() > entries.size())
        return source;
    for (size_t start = entries.size() - removed.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t i = 0; match && i < removed.size(); ++i)
            match = SameEntry(entries[start + i], removed[i]);
        if (!match)
            continue;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(start),
                      entries.begin() + static_cast<std::ptrdiff_t>(start + removed.size()));
        Object* rest = FromEntries(source->klass, entries);
        KeepAlive(source);
        KeepAlive(value);
        return rest;
    }
    return source;
}

bool kavrin_delegate_equals(Object* a, Object* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->klass != b->klass)
        return false;
    std::vector<Delegate*> x = Entries(reinterpret_cast<Delegate*>(a));
    std::vector<Delegate*> y = Entries(reinterpret_cast<Delegate*>(b));
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (!SameEntry(x[i], y[i]))
            return false;
    return true;
}

int kavrin_delegate_count(Object* delegate)
{
    auto* d = reinterpret_cast<Delegate*>(delegate);
    return !d ? 0 : d->delegates ? static_cast<int>(d->delegates->length) : 1;
}

Object* kavrin_delegate_invoke(Object* delegate, void** params, Object** exception)
{
    if (exception)
        *exception = nullptr;
    auto* d = reinterpret_cast<Delegate*>(delegate);
    if (!d)
    {
        Object* error = NewException(g_corlib.nullReferenceException, "Object reference not set to an instance of an object.");
        if (!exception)
            kavrin_raise_exception(error);
        *exception = error;
        return nullptr;
    }
    Object* result = nullptr;
    int count = kavrin_delegate_count(delegate);
    for (int i = 0; i < count; ++i)
    {
        Delegate* entry = d->delegates ? (*d->delegates)[static_cast<size_t>(i)] : d;
        result = kavrin_runtime_invoke(entry->method, entry->m_target, params, exception);
        if (exception && *exception)
            return nullptr;
    }
    return result;
}
