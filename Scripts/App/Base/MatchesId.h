#pragma once

// App.MatchesId: the predicate the generic find-by-identifier over content items makes, holding the
// wanted identifier. The item's identifier getter is the content-item type's, handed in by the
// caller with that type's class.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
struct MatchesId
{
    kavrin::Object header;
    kavrin::String* id;
};

MatchesId* MatchesId_New(kavrin::String* id);

// False for an object that is not a `t`; otherwise whether getId(item) equals the wanted identifier
// ordinally (two nulls are equal).
template <class GetId>
bool MatchesId_Invoke(MatchesId* self, kavrin::Object* item, kavrin::Class* t, GetId&& getId)
{
    if (item == nullptr || kavrin_object_isinst(item, t) == nullptr)
        return false;
    kavrin::String* itemId = getId(item);
    if (itemId == nullptr || self->id == nullptr)
        return itemId == self->id;
    return kavrin_string_equal(itemId, self->id);
}
}

KAVRIN_DECLARE_CLASS(App_MatchesId);
