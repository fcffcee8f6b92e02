#pragma once

// Named natives and the binding calls of script code.
//
// Natives are registered with their C++ type: `kavrin::AddInternalCall("Ns.Class::Name", &fn)`
// records the function together with the shape of its signature and a typed entry that calls it
// with its own types. Script code names a native once, as a C++ function of its own signature:
//
//   KAVRIN_EXTERN(GetName, "ZolvaEngine.Object::GetName", kavrin::String*(Object*));
//   ...
//   kavrin::String* name = GetName(self);
//
// The first call looks the text up (whole text, then the text before "("), checks that the
// native's signature has the same shape as the caller's (references, by-reference variables,
// values of the same size and float/integer class) and caches it; later calls are one load and
// one indirect call through the typed entry. A text that resolves to nothing, or to a native of
// another shape, raises MissingMethodException carrying the text. Every binding site registers
// itself at static initialisation, so kavrin_check_bindings() reports at start-up every text that
// would fail (kavrin_init runs it once natives are registered).

#include "Platform/Kavrin/KavrinRegister.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace kavrin
{
struct Native;
using NativeThunk = void (*)(const Native* native, void** args, void* result);

// A registered native: the function (kept as `void (*)()` and cast back to its own type by the
// thunk, which alone calls it) and the shape of its signature.
struct Native
{
    NativeThunk thunk = nullptr;
    void (*function)() = nullptr;
    const ParamShape* params = nullptr;
    uint32_t paramCount = 0;
    ParamShape result{ParamKind::Void, 0};
    // Set on the registry's copy: the name it was registered under (valid while registered).
    const char* name = nullptr;
    // A native that serves callers of every shape: its thunk must not read its arguments or write
    // a result (it raises). Used for bindings whose implementation is not part of this player.
    bool anyShape = false;
};

// One place in script code that calls a native by text.
struct BindingSite
{
    BindingSite(const char* text, const ParamShape* params, uint32_t paramCount, ParamShape result) noexcept;

    const char* text;
    const ParamShape* params;
    uint32_t paramCount;
    ParamShape result;
    BindingSite* next = nullptr;
};

namespace detail
{
template <class R, class... A>
struct NativeCaller
{
    static constexpr std::array<ParamShape, sizeof...(A)> params{ShapeOf<A>()...};

    template <size_t... I>
    static void Run(const Native* native, void** args, void* result, std::index_sequence<I...>)
    {
        auto function = reinterpret_cast<R (*)(A...)>(native->function);
        if constexpr (std::is_void_v<R>)
            function(Unpack<A>(args[I])...);
        else
            StoreResult<R>(result, function(Unpack<A>(args[I])...));
    }

    static void Thunk(const Native* native, void** args, void* result)
    {
        Run(native, args, result, std::index_sequence_for<A...>{});
    }
};
}

template <class R, class... A>
inline Native NativeOf(R (*function)(A...))
{
    using Caller = detail::NativeCaller<R, A...>;
    Native native;
    native.thunk = &Caller::Thunk;
    native.function = reinterpret_cast<void (*)()>(function);
    native.params = Caller::params.data();
    native.paramCount = sizeof...(A);
    native.result = detail::ShapeOf<R>();
    return native;
}
}

// Registers (a copy of) a native under a name ("ZolvaEngine.Transform::GetParent"); a name already
// present gets the new native.
void kavrin_add_native(const char* name, const kavrin::Native* native);
// The native for a binding text (whole text, then the text before "("); null when none.
const kavrin::Native* kavrin_lookup_native(const char* text);
// The native for a binding site; raises MissingMethodException when there is none or when its
// signature has another shape than the site's.
const kavrin::Native* kavrin_resolve_binding(const kavrin::BindingSite* site);
// Checks every binding site of the program against the registered natives and, with `report`,
// logs each text that has no native or a native of another shape. Returns their number.
int kavrin_check_bindings(bool report);
// Checks the parameter list written in every binding text against its site's C++ signature (see
// the sites' texts: "Ns.Class::Member(Type,Type)"); with `report` logs each disagreement as an
// error. Returns their number. kavrin_init counts them as start-up errors.
int kavrin_check_binding_texts(bool report);
int kavrin_binding_site_count();

namespace kavrin
{
template <class R, class... A>
inline void AddInternalCall(const char* name, R (*function)(A...))
{
    Native native = NativeOf(function);
    kavrin_add_native(name, &native);
}

template <size_t N>
struct BindingText
{
    char text[N];
    consteval BindingText(const char (&source)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = source[i];
    }
};

template <BindingText Text, class Signature>
struct Binding;

template <BindingText Text, class R, class... A>
struct Binding<Text, R(A...)>
{
    static constexpr std::array<ParamShape, sizeof...(A)> params{detail::ShapeOf<A>()...};
    static inline BindingSite site{Text.text, params.data(), sizeof...(A), detail::ShapeOf<R>()};
    static inline std::atomic<const Native*> slot{nullptr};

    [[gnu::noinline]] static const Native* Resolve()
    {
        const Native* native = kavrin_resolve_binding(&site);
        slot.store(native, std::memory_order_release);
        return native;
    }

    static R Call(A... args)
    {
        const Native* native = slot.load(std::memory_order_acquire);
        if (!native)
            native = Resolve();
        void* slots[sizeof...(A) + 1] = {detail::ArgumentSlot(args)..., nullptr};
        if constexpr (std::is_void_v<R>)
            native->thunk(native, slots, nullptr);
        else
        {
            R result{};
            native->thunk(native, slots, &result);
            return result;
        }
    }
};
}

// Calls the native of that text with the given C++ signature: KAVRIN_BINDING("Ns.C::F", int(int))(3).
#define KAVRIN_BINDING(Text, Signature) (::kavrin::Binding<Text, Signature>::Call)

// Declares a C++ function `Name` of that signature whose body is the binding call: script code calls
// it like any function, and KAVRIN_METHOD(Name, "...") registers it as the script method.
#define KAVRIN_EXTERN(Name, Text, Signature) [[maybe_unused]] constexpr auto& Name = ::kavrin::Binding<Text, Signature>::Call
