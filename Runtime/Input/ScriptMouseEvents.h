#pragma once

// The mouse-event dispatch to script code (installed as the player loop's script service at
// start-up). skipRenderTextureCameras non-zero leaves cameras that draw into textures out; false
// when no script dispatch ran or it raised (logged).
bool SendMouseEventsToScripts(int skipRenderTextureCameras);
// The next dispatch sends as if nothing were hit (exits, and ups on release), then clears the mark.
void SetMouseMovedForScripts();
