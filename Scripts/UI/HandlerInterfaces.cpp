// The handler interfaces of the widget library's events: one per kind, each with one method taking
// the kind's record. A component receives a kind by implementing its interface; the dispatcher
// finds the components that do.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"


// Declares the interfaces through which a component takes part in input events; no native function
// is bound here, since each method is abstract and exists only as its signature string. The record
// type splits them into three groups: pointer, drag, drop and scroll events carry
// PointerEventData, a move carries AxisEventData, and selection, submit and cancel events carry
// the plain BaseEventData. Each interface extends IEventSystemHandler, so a component implementing
// one of them can be held as that common type. The method name and parameter type in a signature
// string form the contract with implementers, so a change to either must be made on both sides.
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IPointerEnterHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IPointerEnterHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnPointerEnter(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IPointerExitHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IPointerExitHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnPointerExit(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IPointerDownHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IPointerDownHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnPointerDown(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IPointerUpHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IPointerUpHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnPointerUp(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IPointerClickHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IPointerClickHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnPointerClick(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IInitializePotentialDragHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IInitializePotentialDragHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnInitializePotentialDrag(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IBeginDragHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IBeginDragHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnBeginDrag(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IDragHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IDragHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnDrag(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IEndDragHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IEndDragHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnEndDrag(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IDropHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IDropHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnDrop(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IScrollHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IScrollHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnScroll(ZolvaEngine.EventSystems.PointerEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IUpdateSelectedHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IUpdateSelectedHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnUpdateSelected(ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_ISelectHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.ISelectHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnSelect(ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IDeselectHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IDeselectHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnDeselect(ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IMoveHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IMoveHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnMove(ZolvaEngine.EventSystems.AxisEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_ISubmitHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.ISubmitHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnSubmit(ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_ICancelHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.ICancelHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnCancel(ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()
