#pragma once

// Binding calls: how script code reaches a native engine function by its binding text.
//
//   String* Object_GetName(Object* self)
//   {
//       return KAVRIN_BINDING("ZolvaEngine.Object::GetName(ZolvaEngine.Object)",
//                             kavrin::String*(ZolvaEngine_Object*))(self);
//   }
//
// The first call looks the text up in the registry of named natives (whole text, then the text
// before "("), caches the function in a slot of its own and calls it; later calls are one load
// and one indirect call. A text that resolves to nothing raises MissingMethodException carrying
// the text, and the slot stays empty so the next call looks again.

#include "Platform/Kavrin/Kavrin.h"

#include <atomic>
#include <cstddef>

namespace kavrin
{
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
    using Function = R (*)(A...);
    static inline std::atomic<Function> slot{nullptr};

    [[gnu::noinline]] static Function Resolve()
    {
        Function function = reinterpret_cast<Function>(const_cast<void*>(kavrin_resolve_internal_call(Text.text)));
        slot.store(function, std::memory_order_release);
        return function;
    }

    static Function Get()
    {
        Function function = slot.load(std::memory_order_acquire);
        return function ? function : Resolve();
    }
};
}

#define KAVRIN_BINDING(Text, Signature) (::kavrin::Binding<Text, Signature>::Get())
