// The exception classes the library raises.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"

using kavrin::String;
using kavrin::corlib::Exception;

namespace
{
// Writes no field, so _message and _innerException keep whatever the object was allocated with.
void BclException_ctor(Exception*) {}
void BclException_ctor_message(Exception* self, String* message) { self->_message = message; }
// Stores both references as given and checks neither for null. Like the other two constructors it
// touches only fields of the base Exception, which is what lets one set of functions serve every
// class declared below.
void BclException_ctor_message_inner(Exception* self, String* message, Exception* inner)
{
    self->_message = message;
    self->_innerException = inner;
}
}

// Declares a class whose native layout is plain Exception and whose parent appears only in the
// Decl string. A class that needs a field of its own can't use this macro.
#define BCL_EXCEPTION(Symbol, Assembly, Decl)                                                                      \
    KAVRIN_BEGIN_CLASS(Symbol, Exception, Assembly, Decl)                                                          \
        KAVRIN_METHOD(BclException_ctor, "public .ctor()")                                                         \
        KAVRIN_METHOD(BclException_ctor_message, "public .ctor(string message)")                                   \
        KAVRIN_METHOD(BclException_ctor_message_inner, "public .ctor(string message, System.Exception innerException)") \
    KAVRIN_END_CLASS()

// The Symbol is what native code hands to Raise, so a new exception needs an entry here first.
// FileNotFoundException and DirectoryNotFoundException both name IOException as parent, while
// UnauthorizedAccessException does not.
BCL_EXCEPTION(System_ObjectDisposedException, "mscorlib.dll",
              "[System.Serializable] public class System.ObjectDisposedException : System.InvalidOperationException")
BCL_EXCEPTION(System_UnauthorizedAccessException, "mscorlib.dll",
              "[System.Serializable] public class System.UnauthorizedAccessException : System.SystemException")
BCL_EXCEPTION(System_IO_IOException, "mscorlib.dll", "[System.Serializable] public class System.IO.IOException : System.SystemException")
BCL_EXCEPTION(System_IO_FileNotFoundException, "mscorlib.dll",
              "[System.Serializable] public class System.IO.FileNotFoundException : System.IO.IOException")
BCL_EXCEPTION(System_IO_DirectoryNotFoundException, "mscorlib.dll",
              "[System.Serializable] public class System.IO.DirectoryNotFoundException : System.IO.IOException")
BCL_EXCEPTION(System_Text_RegularExpressions_RegexMatchTimeoutException, "System.dll",
              "[System.Serializable] public class System.Text.RegularExpressions.RegexMatchTimeoutException : System.SystemException")
BCL_EXCEPTION(System_Xml_XmlException, "System.Xml.dll", "[System.Serializable] public class System.Xml.XmlException : System.SystemException")
