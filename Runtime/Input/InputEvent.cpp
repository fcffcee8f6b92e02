/*
 * Gives each event its own heap copy of the command name, so events can enter and leave the queue
 * and be destroyed independently.
 */
#include "Runtime/Input/GUIEventManager.h"

#include <cstring>

namespace
{
    char* CopyName(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        // The extra byte carries the terminator.
        const size_t length = std::strlen(name);
        char* copy = new char[length + 1];
        std::memcpy(copy, name, length + 1);
        return copy;
    }

    void CopyFields(InputEvent& to, const InputEvent& from)
    {
        // A field added to InputEvent must be added here too, or copies lose it.
        to.type = from.type;
        to.mousePosition[0] = from.mousePosition[0];
        to.mousePosition[1] = from.mousePosition[1];
        to.delta[0] = from.delta[0];
        to.delta[1] = from.delta[1];
        to.button = from.button;
        to.modifiers = from.modifiers;
        to.pressure = from.pressure;
        to.clickCount = from.clickCount;
        to.character = from.character;
        to.keycode = from.keycode;
        to.displayIndex = from.displayIndex;
    }
}

InputEvent::InputEvent(const InputEvent& other)
{
    CopyFields(*this, other);
    commandName = CopyName(other.commandName);
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Allocating before freeing leaves the event intact if the allocation throws.
    char* name = CopyName(other.commandName);
    delete[] commandName;
    CopyFields(*this, other);
    commandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] commandName;
}

void InputEvent::SetCommandName(const char* name)
{
    // Copying first also lets name point at the event's current command name.
    char* copy = CopyName(name);
    delete[] commandName;
    commandName = copy;
}
