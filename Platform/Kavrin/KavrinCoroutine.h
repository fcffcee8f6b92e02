#pragma once

// Coroutines: a script method returning kavrin::IEnumerator* whose body uses co_yield is an
// enumerator whose MoveNext resumes the body where it last yielded.
//
//   kavrin::IEnumerator* Fade(Panel* self, float seconds)
//   {
//       for (float t = 0; t < seconds; t += Time_deltaTime())
//       {
//           Panel_SetAlpha(self, t / seconds);
//           co_yield nullptr;               // the value MoveNext's caller reads from Current
//       }
//   }
//   KAVRIN_METHOD(Fade, "public Fade(seconds)")     // System.Collections.IEnumerator Fade(float)
//
// The body's frame (parameters and locals) is allocated from the collector and scanned, so managed
// references held in locals across a yield keep their objects alive; the enumerator object keeps
// the frame alive. When the enumerator is collected the frame goes with it without running C++
// destructors: like script structs, coroutine bodies hold only managed references and plain values
// across a yield. An exception escaping the body propagates out of MoveNext and ends the coroutine.

#include "Platform/Kavrin/KavrinRegister.h"

#include <coroutine>
#include <cstddef>

namespace kavrin
{
// Any object implementing System.Collections.IEnumerator, in C++ signatures.
struct IEnumerator
{
    Object header;
};

// The enumerator of a coroutine body (class Kavrin.Coroutine).
struct CoroutineObject
{
    Object header;
    Object* current;
    intptr_t frame;     // the body's frame: collector memory, found by the conservative scan of this object
};

struct CoroutinePromise;
}

// Frame memory from the collector (scanned); raises OutOfMemoryException.
void* kavrin_coroutine_frame_alloc(size_t size);
// A new Kavrin.Coroutine enumerator over a frame.
kavrin::CoroutineObject* kavrin_coroutine_new(void* frame);

namespace kavrin
{
struct CoroutinePromise
{
    Object* current = nullptr;
    CoroutineObject* enumerator = nullptr;

    static void* operator new(size_t size) { return kavrin_coroutine_frame_alloc(size); }
    static void operator delete(void*) noexcept {}   // the collector reclaims frames

    IEnumerator* get_return_object()
    {
        enumerator = kavrin_coroutine_new(std::coroutine_handle<CoroutinePromise>::from_promise(*this).address());
        return reinterpret_cast<IEnumerator*>(enumerator);
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    template <class T>
    std::suspend_always yield_value(T* value) noexcept
    {
        current = reinterpret_cast<Object*>(value);
        return {};
    }
    std::suspend_always yield_value(std::nullptr_t) noexcept
    {
        current = nullptr;
        return {};
    }
    void return_void() noexcept { current = nullptr; }
    // Rethrown: the exception leaves through MoveNext and the body counts as finished.
    void unhandled_exception() { throw; }
};
}

template <class... Args>
struct std::coroutine_traits<kavrin::IEnumerator*, Args...>
{
    using promise_type = kavrin::CoroutinePromise;
};

KAVRIN_CPP_NAME(kavrin::IEnumerator, "System.Collections.IEnumerator");
