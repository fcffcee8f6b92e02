/*
 * Keeps registered callbacks packed at the front of a fixed array, with m_NumRegistered marking
 * the end. Removal normally closes the gap at once, but during an invocation it only blanks the
 * entry and sets m_NeedsCompaction. CompactAfterInvoke then squeezes out the blanks when the
 * outermost invocation ends.
 */
#include "Runtime/Utilities/CallbackArray.h"

#include "Runtime/Logging/LogAssert.h"

// Duplicates are accepted, so a pair registered twice is called twice and needs two removals.
bool CallbackArrayBase::RegisterEntry(GenericFunction plain, GenericFunction withUserData, const void* userData)
{
    if (m_NumRegistered >= kMaxCallback)
    {
        LogString("Callback registration failed. Increase kMaxCallback.", 0, __FILE__, __LINE__, kLogModeError | kLogModeErrorDetail);
        return false;
    }
    Entry& entry = m_Callbacks[m_NumRegistered];
    if (plain != nullptr)
    {
        entry.function = plain;
        // Kept although a plain function never receives it, because UnregisterEntry and FindEntry
        // match on function and user data together.
        entry.userData = userData;
        entry.hasUserData = false;
    }
    else
    {
        entry.function = withUserData;
        entry.userData = userData;
        entry.hasUserData = true;
    }
    ++m_NumRegistered;
    return true;
}

bool CallbackArrayBase::UnregisterEntry(GenericFunction function, const void* userData)
{
    for (int i = 0; i < m_NumRegistered; ++i)
    {
        Entry& entry = m_Callbacks[i];
        if (entry.function != function || entry.userData != userData)
            continue;
        entry.function = nullptr;
        entry.userData = nullptr;
        entry.hasUserData = false;
        // Shifting now would move the next callback into the slot the running loop has just
        // passed, and it would be skipped.
        if (m_CurrentlyInvoking == this)
        {
            m_NeedsCompaction = true;
        }
        else
        {
            for (int j = i + 1; j < m_NumRegistered; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            --m_NumRegistered;
            m_Callbacks[m_NumRegistered] = Entry();
        }
        return true;
    }
    return false;
}

bool CallbackArrayBase::FindEntry(GenericFunction function, const void* userData) const
{
    for (int i = 0; i < m_NumRegistered; ++i)
    {
        if (m_Callbacks[i].function == function && m_Callbacks[i].userData == userData)
            return true;
    }
    return false;
}

// Shifts immediately, even during an invocation; an index out of range is ignored.
void CallbackArrayBase::RemoveAt(int index)
{
    if (index < 0 || index >= m_NumRegistered)
        return;
    for (int i = index; i + 1 < m_NumRegistered; ++i)
        m_Callbacks[i] = m_Callbacks[i + 1];
    --m_NumRegistered;
    m_Callbacks[m_NumRegistered] = Entry();
}

void CallbackArrayBase::CompactAfterInvoke()
{
    if (!m_NeedsCompaction)
        return;
    // A removed entry's place takes the next one, so the same index is looked at again.
    for (int i = 0; i < m_NumRegistered;)
    {
        if (m_Callbacks[i].function == nullptr)
            RemoveAt(i);
        else
            ++i;
    }
    m_NeedsCompaction = false;
}

void CallbackArrayBase::Clear()
{
    for (int i = 0; i < m_NumRegistered; ++i)
        m_Callbacks[i] = Entry();
    // A running Invoke rereads this count, so clearing from a callback ends its loop unless new
    // entries are registered.
    m_NumRegistered = 0;
    m_NeedsCompaction = false;
}
