#pragma once

// The object layer as the engine starts it, for the tests of the Objects test program: every
// class registered (the program's and the test classes), runtime type indices assigned, message
// ids numbered, class callbacks run and the message table resolved. Idempotent; a global test
// environment calls it before the first test.
void EnsureObjectLayerForTests();
