// ZolvaEngine.BeforeRenderHelper: the callbacks run just before rendering, in list order. The walk
// holds the list's lock and re-reads the count at every step; a raising callback releases it.

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

#include <mutex>

KAVRIN_DECLARE_CLASS(ZolvaEngine_BeforeRenderHelper);
KAVRIN_DECLARE_CLASS(ZolvaEngine_BeforeRenderHelper_OrderBlock);
KAVRIN_DECLARE_CLASS(List_BeforeRenderOrderBlock);

namespace ZolvaEngine
{
struct OrderBlock
{
    int32_t order;
    kavrin::corlib::Delegate* callback;   // a no-argument listener
};

void BeforeRenderHelper_Invoke();

namespace
{
struct BeforeRenderHelperStatics
{
    kavrin::List<OrderBlock>* orderBlocks;
};

// The list object's lock (the runtime keeps no monitor in the object header).
std::recursive_mutex& OrderBlocksLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void BeforeRenderHelper_cctor()
{
    kavrin::ClassStatics<BeforeRenderHelperStatics>(ZolvaEngine_BeforeRenderHelper)->orderBlocks =
        reinterpret_cast<kavrin::List<OrderBlock>*>(kavrin_object_new(List_BeforeRenderOrderBlock));
}
}

void BeforeRenderHelper_Invoke()
{
    kavrin::List<OrderBlock>* blocks = kavrin::ClassStatics<BeforeRenderHelperStatics>(ZolvaEngine_BeforeRenderHelper)->orderBlocks;
    std::lock_guard<std::recursive_mutex> guard(OrderBlocksLock());
    for (int32_t i = 0; i < blocks->_size; ++i)
    {
        const OrderBlock block = kavrin::list_detail::Items(blocks)[i];
        if (block.callback != nullptr)
            kavrin::InvokeDelegate<void>(block.callback);
    }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_BeforeRenderHelper_OrderBlock, OrderBlock, kCoreModuleAssembly,
                   "internal struct ZolvaEngine.BeforeRenderHelper/OrderBlock")
    KAVRIN_FIELD(order, "internal")
    KAVRIN_FIELD(callback, "internal")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_BeforeRenderOrderBlock, OrderBlock, "ZolvaEngine.BeforeRenderHelper/OrderBlock", kCoreModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_BeforeRenderHelper, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.BeforeRenderHelper")
    KAVRIN_STATICS(BeforeRenderHelperStatics)
    KAVRIN_STATIC_FIELD(orderBlocks, "private static")
    KAVRIN_METHOD(BeforeRenderHelper_cctor, ".cctor()")
    KAVRIN_METHOD(BeforeRenderHelper_Invoke, "public static Invoke()")
KAVRIN_END_CLASS()
