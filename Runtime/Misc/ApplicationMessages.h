#pragma once

// The application's life events as messages to game objects ("OnApplicationPause",
// "OnApplicationFocus", "OnApplicationQuit") and as calls of the script layer's Application class
// (the quit request scripts may refuse, low memory). Main thread.

class MessageIdentifier;
struct MessageData;

// Collects every loaded game object, then sends the message to each one that is still alive and
// active when its turn comes (a receiver may destroy or deactivate later ones). A game object
// without a receiver is no error.
void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageData& data);
// The player's application message by name: "OnApplicationPause" and "OnApplicationFocus" carry
// value, "OnApplicationQuit" nothing. Other names are ignored.
void SendApplicationMessage(const char* messageName, bool value);
// The script method Application.CallLowMemory, when a scripting manager exists.
void CallScriptLowMemory();
// A quit request: true when the application quits. Without force, scripts may refuse through
// Application.Internal_ApplicationWantsToQuit; the input manager's quit flags are then cleared.
// A quit tells scripts (Application.Internal_ApplicationQuit), lets the cursor go, stops
// preloading and releases every scene; the player's clean-up then runs the quit list.
bool PlayerQuit(bool force);
