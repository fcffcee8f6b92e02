#pragma once

// An intrusive doubly linked list: an element carries its own links, so joining and leaving a
// list never allocates. An element is in at most one list; both links are null while it is in
// none. List<T> walks its elements (T derives from ListElement) in insertion order.

#include <cstddef>

class ListElement
{
public:
    ListElement() : m_Prev(nullptr), m_Next(nullptr) {}
    ~ListElement() { RemoveFromList(); }
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    // Unlinks the element; nothing when it is in no list.
    void RemoveFromList()
    {
        if (m_Prev == nullptr)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    // Links the element (unlinked first) before next.
    void InsertBefore(ListElement& next)
    {
        RemoveFromList();
        m_Next = &next;
        m_Prev = next.m_Prev;
        next.m_Prev->m_Next = this;
        next.m_Prev = this;
    }

    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

private:
    friend class ListHead;
    ListElement* m_Prev;
    ListElement* m_Next;
};

// The sentinel of a circular list.
class ListHead
{
public:
    ListHead() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    ~ListHead() { Clear(); }
    ListHead(const ListHead&) = delete;
    ListHead& operator=(const ListHead&) = delete;

    bool IsEmpty() const { return m_Root.m_Next == &m_Root; }
    void PushBack(ListElement& element) { element.InsertBefore(m_Root); }
    // Unlinks every element.
    void Clear()
    {
        while (!IsEmpty())
            m_Root.m_Next->RemoveFromList();
    }
    size_t Count() const
    {
        size_t count = 0;
        for (const ListElement* e = m_Root.m_Next; e != &m_Root; e = e->m_Next)
            ++count;
        return count;
    }

protected:
    ListElement m_Root;
};

template<class T>
class List : public ListHead
{
public:
    class iterator
    {
    public:
        explicit iterator(ListElement* element) : m_Element(element) {}
        T& operator*() const { return static_cast<T&>(*m_Element); }
        T* operator->() const { return static_cast<T*>(m_Element); }
        iterator& operator++()
        {
            m_Element = m_Element->GetNext();
            return *this;
        }
        bool operator==(const iterator& other) const { return m_Element == other.m_Element; }
        bool operator!=(const iterator& other) const { return m_Element != other.m_Element; }

    private:
        ListElement* m_Element;
    };

    iterator begin() { return iterator(m_Root.GetNext()); }
    iterator end() { return iterator(&m_Root); }
    void push_back(T& element) { PushBack(element); }
};
