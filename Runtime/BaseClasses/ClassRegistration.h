#pragma once

// The program's registration list: the twelve value types, then every class with its module
// name. The order has no effect on the runtime type indices. Object registers earlier, when the
// object registry is created.

#include "Runtime/BaseClasses/RTTI.h"

class ClassRegistry;

void RegisterAllClasses();

// Classes that exist only in test programs: declare a static ZOLVA_REGISTER_TEST_CLASS(Name,
// "Module") next to a ZOLVA_IMPLEMENT_CLASS and RegisterAllClasses registers the class after the
// program's own list. The program itself has none.
class TestClassRegistration
{
public:
    typedef void RegisterFunction(const char* module);
    TestClassRegistration(RegisterFunction* function, const char* module);

    RegisterFunction* m_Function;
    const char* m_Module;
    TestClassRegistration* m_Next;
};

#define ZOLVA_REGISTER_TEST_CLASS(ClassName, Module) \
    static TestClassRegistration s_TestClassRegistration_##ClassName(&RegisterClass_##ClassName, Module)

// Registers the classes of ZOLVA_REGISTER_TEST_CLASS (part of RegisterAllClasses).
void RegisterTestClasses();
