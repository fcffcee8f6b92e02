#pragma once

// The natives behind the script classes of the director (PlayableGraph, the playable extension
// members on PlayableHandle, ScriptPlayable and ScriptPlayableOutput). The build's binding list
// does not name them: the scripting start-up registers them right after the list, before the
// runtime resolves binding texts.
void RegisterDirectorScriptBindings();
