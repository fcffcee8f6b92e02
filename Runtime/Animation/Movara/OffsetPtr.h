#pragma once

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    // A signed byte offset from the pointer's own address to its target, 0 for none. Copying one
    // would point the copy somewhere else, so it cannot be copied.
    template<class T>
    class OffsetPtr
    {
    public:
        OffsetPtr() : m_Offset(0) {}
        OffsetPtr(const OffsetPtr&) = delete;
        OffsetPtr& operator=(const OffsetPtr&) = delete;

        bool IsNull() const { return m_Offset == 0; }
        T* Get() const
        {
            return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<std::intptr_t>(this) + static_cast<std::intptr_t>(m_Offset));
        }
        void Set(T* target)
        {
            m_Offset = target == nullptr ? 0 : static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(target) - reinterpret_cast<std::intptr_t>(this));
        }
        T* operator->() const { return Get(); }
        T& operator[](size_t index) const { return Get()[index]; }
        std::int64_t GetOffset() const { return m_Offset; }

    private:
        std::int64_t m_Offset;
    };
    static_assert(sizeof(OffsetPtr<float>) == 8, "offset pointers are 8 bytes");
} // namespace animation
} // namespace movara
