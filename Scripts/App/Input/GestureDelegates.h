#pragma once

// Ordered multicast events of the touch input layer. A listener is identified by its target and
// method, so the same pair can be removed again; adding and removing swap an immutable list, so a
// raise walks the list it started with and a listener may remove itself (or add others) while the
// event runs without disturbing that walk. Raising allocates nothing.

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace App
{
// The identity of a listener's method: the bytes of a member or free function pointer.
struct GestureMethodKey
{
    std::array<unsigned char, 2 * sizeof(void*)> bytes{};

    template<class P>
    static GestureMethodKey Of(P pointer)
    {
        static_assert(sizeof(P) <= sizeof(bytes), "method pointer larger than the key");
        GestureMethodKey key;
        std::memcpy(key.bytes.data(), &pointer, sizeof(P));
        return key;
    }
    bool operator==(const GestureMethodKey& other) const { return bytes == other.bytes; }
};

template<class... Args>
class MulticastEvent
{
public:
    struct Listener
    {
        const void* target;
        GestureMethodKey method;
        std::function<void(Args...)> call;
    };
    using List = std::vector<Listener>;

    template<class T, class R>
    void Add(T* target, R (T::*method)(Args...))
    {
        Add(target, GestureMethodKey::Of(method), [target, method](Args... args) { (target->*method)(args...); });
    }
    void Add(void (*function)(Args...))
    {
        Add(nullptr, GestureMethodKey::Of(function), [function](Args... args) { function(args...); });
    }
    // A callable with an identity of the caller's choosing (a closure over a target).
    void Add(const void* target, GestureMethodKey method, std::function<void(Args...)> call)
    {
        if (!call)
            return;
        std::shared_ptr<const List> current = m_List.load();
        for (;;)
        {
            auto next = std::make_shared<List>(current ? *current : List{});
            next->push_back(Listener{target, method, call});
            std::shared_ptr<const List> replacement = std::move(next);
            if (m_List.compare_exchange_weak(current, replacement))
                return;
        }
    }

    template<class T, class R>
    void Remove(T* target, R (T::*method)(Args...)) { Remove(target, GestureMethodKey::Of(method)); }
    void Remove(void (*function)(Args...)) { Remove(nullptr, GestureMethodKey::Of(function)); }
    // Removes the last listener with this identity, as delegate removal does.
    void Remove(const void* target, GestureMethodKey method)
    {
        std::shared_ptr<const List> current = m_List.load();
        for (;;)
        {
            if (!current)
                return;
            size_t found = current->size();
            for (size_t i = current->size(); i-- > 0;)
                if ((*current)[i].target == target && (*current)[i].method == method)
                {
                    found = i;
                    break;
                }
            if (found == current->size())
                return;
            std::shared_ptr<const List> replacement;
            if (current->size() > 1)
            {
                auto next = std::make_shared<List>(*current);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(found));
                replacement = std::move(next);
            }
            if (m_List.compare_exchange_weak(current, replacement))
                return;
        }
    }

    bool HasSubscribers() const
    {
        std::shared_ptr<const List> current = m_List.load();
        return current && !current->empty();
    }
    size_t Count() const
    {
        std::shared_ptr<const List> current = m_List.load();
        return current ? current->size() : 0;
    }

    // Calls the listeners present when the raise began, in the order they were added.
    void Invoke(Args... args) const
    {
        std::shared_ptr<const List> current = m_List.load();
        if (!current)
            return;
        for (const Listener& listener : *current)
            listener.call(args...);
    }

    void Clear() { m_List.store(nullptr); }

private:
    std::atomic<std::shared_ptr<const List>> m_List;
};
}
