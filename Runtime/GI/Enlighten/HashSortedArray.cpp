/*
 * Finds the keys by which two hash sets differ, keeps a vector of hashes sorted and unique, and
 * hashes pairs of ints. HashSet puts off sorting until it is read, while SortedHashVector holds
 * its order through every insert and erase, so its lookups are plain binary searches.
 */
#include "Runtime/GI/Enlighten/HashSortedArray.h"

#include "Runtime/Logging/LogAssert.h"

namespace GI
{

size_t HashSet::Difference(HashSet& other, HashSetDifference& out)
{
    out.added.clear();
    out.removed.clear();
    if (CombinedHash() == other.CombinedHash())
        return 0;
    // The merge below steps past the smaller key, so both arrays must be ascending. For this set
    // {1, 3} and other {2, 3}, 1 is removed, 2 is added, 3 is skipped, and 2 is returned.
    Sort();
    other.Sort();
    const Hash128* a = Begin();
    const Hash128* aEnd = End();
    const Hash128* b = other.Begin();
    const Hash128* bEnd = other.End();
    while (a != aEnd && b != bEnd)
    {
        if (*a == *b)
        {
            ++a;
            ++b;
        }
        else if (*a < *b)
            out.removed.push_back(*a++);
        else
            out.added.push_back(*b++);
    }
    for (; a != aEnd; ++a)
        out.removed.push_back(*a);
    for (; b != bEnd; ++b)
        out.added.push_back(*b);
    return out.added.size() + out.removed.size();
}

std::pair<size_t, bool> SortedHashVector::InsertUnique(const Hash128& key)
{
    const Hash128* first = std::lower_bound(m_Data.begin(), m_Data.end(), key);
    const size_t position = (size_t)(first - m_Data.begin());
    if (first != m_Data.end() && *first == key)
        return {position, false};
    if (m_Data.size() >= kMaxElements)
    {
        ErrorString("SortedHashVector is full: the key was not inserted.");
        return {position, false};
    }
    // Capacity grows 0, 1, 2, 4, so repeated inserts seldom reallocate.
    if (m_Data.size() == m_Data.capacity())
        m_Data.reserve(std::max(m_Data.capacity() * 2, m_Data.size() + 1));
    m_Data.insert(m_Data.begin() + position, key);
    return {position, true};
}

bool SortedHashVector::Erase(const Hash128& key)
{
    Hash128* first = std::lower_bound(m_Data.begin(), m_Data.end(), key);
    if (first == m_Data.end() || *first != key)
        return false;
    m_Data.erase(first);
    return true;
}

bool SortedHashVector::Contains(const Hash128& key) const
{
    const Hash128* first = std::lower_bound(m_Data.begin(), m_Data.end(), key);
    return first != m_Data.end() && *first == key;
}

Hash128 HashOfIntPair(int a, int b)
{
    // h1 and h2 are seed and result at once, so the order of a and b matters.
    uint64_t h1 = 0, h2 = 0;
    SpookyHashV2Hash128(&a, sizeof(a), &h1, &h2);
    SpookyHashV2Hash128(&b, sizeof(b), &h1, &h2);
    return Hash128(h1, h2);
}
}  // namespace GI
