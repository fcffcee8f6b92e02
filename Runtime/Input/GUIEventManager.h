#pragma once

// The queue of GUI events that the touch-driven mouse simulation produces and the immediate-mode
// GUI and the script Event class take; emptied at the end of every frame. Main thread.

#include <cstdint>
#include <deque>

struct InputEvent
{
    enum Type { kMouseDown = 0, kMouseUp = 1, kMouseMove = 2, kMouseDrag = 3, kKeyDown = 4, kKeyUp = 5, kScrollWheel = 6, kIgnore = 11, kUsed = 12, kValidateCommand = 13, kExecuteCommand = 14 };

    int32_t type = kIgnore;
    float mousePosition[2] = {0.0f, 0.0f};
    float delta[2] = {0.0f, 0.0f};
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    int32_t keycode = 0;
    int32_t displayIndex = 0;
    // Owned by the event: copies duplicate it, so every event frees its own.
    char* commandName = nullptr;

    InputEvent() = default;
    explicit InputEvent(int display) : displayIndex(display) {}
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();
    // Replaces the command name with a copy of name (null clears it).
    void SetCommandName(const char* name);

    static InputEvent ForDisplay(int display) { return InputEvent(display); }
};

class GUIEventManager
{
public:
    void PushEvent(const InputEvent& event) { m_Events.push_back(event); }
    // Copies the front event out and removes it; false (out untouched) when empty.
    bool PopEvent(InputEvent& out);
    void Clear() { m_Events.clear(); }
    int GetCount() const { return (int)m_Events.size(); }
    const InputEvent& GetEvent(int index) const { return m_Events[index]; }
    void RemoveEvent(int index) { m_Events.erase(m_Events.begin() + index); }
    // The newest event of that display, or null.
    const InputEvent* FindLastEventOfDisplay(int display) const;

private:
    std::deque<InputEvent> m_Events;
};

GUIEventManager& GetGUIEventManager();

// Moves the next queued GUI event into the record: true, or false when the queue is empty. With
// no record nothing is taken, so no event is lost.
bool PopGUIEvent(InputEvent* out);
