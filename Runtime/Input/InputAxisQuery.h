#pragma once

// Whether the input settings define an axis of this name, for script code that must tell an
// undefined axis (which reads 0) from one at rest. Kept apart from InputManager.h so script
// sources need not include the runtime's object headers.

bool InputManager_HasAxisNamed(const char* name);
