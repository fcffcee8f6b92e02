// Binding texts whose parameter lists disagree with their C++ signatures: every binding site of
// the program is checked at start-up, so the mistaken ones live in a program of their own.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// The header comes first, so the address of the header is also the address of the probe; the calls
// in the test pass &probe->header for that reason.
struct Probe
{
    kavrin::Object header;
    int32_t value;
};
// Has the same shape as Probe, a header and one four-byte field, so a mix-up of the two cannot be
// noticed by size and has to be found by class.
struct Unrelated
{
    kavrin::Object header;
    float weight;
};
// Embeds Probe as its first member, so a pointer to it also works as a Probe pointer. The reverse
// does not hold: extra lies past the end of a plain Probe.
struct DerivedProbe
{
    Probe base;
    int32_t extra;
};

std::vector<std::string> g_Log;
// Copies each message, so g_Log stays valid after the runtime's buffer is gone.
void Collect(int, const char* message, void*)
{
    g_Log.push_back(message);
}

// Each matching line adds 1, however often the text occurs in it.
size_t Count(const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : g_Log)
        n += line.find(text) != std::string::npos;
    return n;
}

// Both texts must be on the same line, which proves that a reason was logged for that binding and
// not for a different one.
size_t CountBoth(const std::string& first, const std::string& second)
{
    size_t n = 0;
    for (const std::string& line : g_Log)
        n += line.find(first) != std::string::npos && line.find(second) != std::string::npos;
    return n;
}

// Serves two names in the test: it is registered for M, whose text is wrong, and later for Twice,
// whose text has no list.
int32_t Twice(int32_t v)
{
    return v * 2;
}

// One expected outcome per binding text. The text must repeat the one in KAVRIN_EXTERN character
// for character, since log lines are found by it.
struct Site
{
    const char* text;
    bool agrees;
    const char* reason;     // part of the logged reason
};

// The call sites' C++ signatures are the second argument; the texts were written by hand.
KAVRIN_EXTERN(TwoForOne, "BindText.Probe::M(System.String,System.Double)", int32_t(int32_t));
// The text promises an 8-byte double while the C++ side passes a 4-byte int.
KAVRIN_EXTERN(DoubleForInt, "BindText.Probe::N(System.Double)", int32_t(int32_t));
KAVRIN_EXTERN(StringForInt, "BindText.Probe::S(System.String)", void(int32_t));
KAVRIN_EXTERN(ValueForReference, "BindText.Probe::R(System.Int64)", void(kavrin::String*));
// The class is not registered, so its size is unknown, but the & still asks for a reference and
// the C++ type is a plain value.
KAVRIN_EXTERN(UnknownType, "BindText.Probe::U(Nowhere.Thing&)", void(int32_t));
// The same unknown class agrees here, because int32_t& is by reference; the unknown second type is
// accepted for a float.
KAVRIN_EXTERN(UnknownTypeAgrees, "BindText.Probe::W(Nowhere.Thing&,Nowhere.Other)", void(int32_t&, float));
// One C++ parameter more than the text lists means the first is taken as the receiver, and an int
// cannot be one.
KAVRIN_EXTERN(ReceiverNotAReference, "BindText.Probe::V(System.Int32)", void(int32_t, int32_t));
// The extra first parameter is a pointer this time, but to the struct of another class than the
// Probe named in the text.
KAVRIN_EXTERN(ReceiverOfAnotherClass, "BindText.Probe::X(System.Int32)", void(Unrelated*, int32_t));
KAVRIN_EXTERN(Agrees, "BindText.Probe::Ok(System.Int32,System.String)", int32_t(int32_t, kavrin::String*));
// The leading Probe* is the receiver and is not listed, so the one listed parameter is matched
// against the int32_t.
KAVRIN_EXTERN(InstanceAgrees, "BindText.Probe::Get(System.Int32)", int32_t(Probe*, int32_t));
KAVRIN_EXTERN(ByRefAgrees, "BindText.Probe::Out(System.Single&,System.Object)", void(float&, kavrin::Object*));
// Without a parameter list there is nothing to compare, whereas the empty parentheses in the next
// text state that there are no parameters.
KAVRIN_EXTERN(NoList, "BindText.Probe::Twice", int32_t(int32_t));
KAVRIN_EXTERN(EmptyList, "BindText.Probe::Twice2()", int32_t());

// Natives registered under these names take the classes of their C++ parameters; the sites pass
// plain objects (which every text's class agrees with), so only the native's types can disagree.
int32_t WeighUnrelated(Unrelated* u) { return u ? 1 : 0; }
// The natives return different things, a field or a fixed number, so a result in the test shows
// which body ran and on which object.
int32_t WeighProbe(Probe* p) { return p ? p->value : 0; }
int32_t WeighDerived(DerivedProbe* p) { return p ? p->extra : 0; }
int32_t WeighObject(kavrin::Object* o) { return o ? 2 : 0; }
float MassOfUnrelated(Unrelated* self) { return self->weight; }
int32_t WeighProbeAndUnrelated(Probe* p, Unrelated* u) { return (p ? 1 : 0) + (u ? 1 : 0); }
int32_t CountOf(kavrin::String* s, int32_t n) { return s ? n : -n; }

KAVRIN_EXTERN(NativeOfUnrelatedClass, "BindText.Probe::WeighA(BindText.Probe)", int32_t(kavrin::Object*));
KAVRIN_EXTERN(NativeOfDerivedClass, "BindText.Probe::WeighB(BindText.Probe)", int32_t(kavrin::Object*));
// The allowed direction: the text names the derived class and the native takes its base, whose
// fields every DerivedProbe has.
KAVRIN_EXTERN(NativeOfBaseClass, "BindText.Probe::WeighC(BindText.DerivedProbe)", int32_t(kavrin::Object*));
KAVRIN_EXTERN(NativeOfSameClass, "BindText.Probe::WeighD(BindText.Probe)", int32_t(kavrin::Object*));
KAVRIN_EXTERN(NativeOfObject, "BindText.Probe::WeighE(BindText.Probe)", int32_t(kavrin::Object*));
// The text lists nothing, so the single C++ parameter is the receiver, and its class comes from
// the name before the colons.
KAVRIN_EXTERN(NativeReceiverOfUnrelatedClass, "BindText.Probe::Mass()", float(kavrin::Object*));
// The first parameter agrees with its native, so the refusal has to come from a check that goes on
// to the second one.
KAVRIN_EXTERN(NativeSecondOfUnrelatedClass, "BindText.Probe::WeighF(BindText.Probe,BindText.Probe)",
              int32_t(kavrin::Object*, kavrin::Object*));
KAVRIN_EXTERN(NativeOfStringAndValue, "BindText.Probe::CountG(System.String,System.Int32)", int32_t(kavrin::String*, int32_t));

// One native to register, with the outcome expected for it. The natives have different function
// types, so each row wraps its registration in a lambda without captures, which converts to the
// common add pointer.
struct NativeSite
{
    const char* text;
    const char* name;       // the name the native is registered under
    void (*add)(const char*);
    const char* reason;     // the logged reason; null when the native takes the text's classes
};
// The name is the text without its parameter list, because natives are registered here by bare
// name. Four rows carry a reason and four expect no complaint.
const NativeSite kNativeSites[] = {
    {"BindText.Probe::WeighA(BindText.Probe)", "BindText.Probe::WeighA", [](const char* n) { kavrin::AddInternalCall(n, &WeighUnrelated); },
     "parameter 1 is BindText.Probe but the C++ pointer is to the struct of BindText.Unrelated"},
    // A native of a derived class would read fields a plain Probe does not have.
    {"BindText.Probe::WeighB(BindText.Probe)", "BindText.Probe::WeighB", [](const char* n) { kavrin::AddInternalCall(n, &WeighDerived); },
     "parameter 1 is BindText.Probe but the C++ pointer is to the struct of BindText.DerivedProbe"},
    {"BindText.Probe::WeighC(BindText.DerivedProbe)", "BindText.Probe::WeighC", [](const char* n) { kavrin::AddInternalCall(n, &WeighProbe); },
     nullptr},
    {"BindText.Probe::WeighD(BindText.Probe)", "BindText.Probe::WeighD", [](const char* n) { kavrin::AddInternalCall(n, &WeighProbe); }, nullptr},
    {"BindText.Probe::WeighE(BindText.Probe)", "BindText.Probe::WeighE", [](const char* n) { kavrin::AddInternalCall(n, &WeighObject); }, nullptr},
    {"BindText.Probe::Mass()", "BindText.Probe::Mass", [](const char* n) { kavrin::AddInternalCall(n, &MassOfUnrelated); },
     "the receiver is BindText.Probe but the C++ pointer is to the struct of BindText.Unrelated"},
    {"BindText.Probe::WeighF(BindText.Probe,BindText.Probe)", "BindText.Probe::WeighF",
     [](const char* n) { kavrin::AddInternalCall(n, &WeighProbeAndUnrelated); },
     "parameter 2 is BindText.Probe but the C++ pointer is to the struct of BindText.Unrelated"},
    {"BindText.Probe::CountG(System.String,System.Int32)", "BindText.Probe::CountG", [](const char* n) { kavrin::AddInternalCall(n, &CountOf); },
     nullptr},
};

// Seven rows disagree and six agree. The reasons are fragments of the logged line, so rewording a
// message in the runtime means changing them here too.
const Site kSites[] = {
    {"BindText.Probe::M(System.String,System.Double)", false, "the text lists 2 parameters but its C++ signature takes 1"},
    {"BindText.Probe::N(System.Double)", false,
     "parameter 1 is written System.Double, which disagrees with the C++ signature: expects a value of 8 bytes"},
    {"BindText.Probe::S(System.String)", false,
     "parameter 1 is written System.String, which disagrees with the C++ signature: expects a managed reference"},
    {"BindText.Probe::R(System.Int64)", false, "expects a value of 8 bytes but the C++ type is a managed reference"},
    // Types the program does not register are checked by kind only.
    {"BindText.Probe::U(Nowhere.Thing&)", false,
     "parameter 1 is written Nowhere.Thing&, which disagrees with the C++ signature: a by-reference variable but the "
     "C++ type is a value of 4 bytes"},
    {"BindText.Probe::W(Nowhere.Thing&,Nowhere.Other)", true, ""},
    {"BindText.Probe::V(System.Int32)", false, "its first is not a receiver"},
    {"BindText.Probe::X(System.Int32)", false,
     "the receiver is BindText.Probe but the C++ pointer is to the struct of BindText.Unrelated"},
    {"BindText.Probe::Ok(System.Int32,System.String)", true, ""},
    {"BindText.Probe::Get(System.Int32)", true, ""},
    {"BindText.Probe::Out(System.Single&,System.Object)", true, ""},
    {"BindText.Probe::Twice", true, ""},
    {"BindText.Probe::Twice2()", true, ""},
};
}

// Registering the three structs as classes lets the checker name the class behind a C++ pointer.
// The base class in the last declaration is what makes a DerivedProbe acceptable where a Probe is
// expected.
KAVRIN_BEGIN_CLASS(BindText_Probe, Probe, "BindText.dll", "public class BindText.Probe")
    KAVRIN_FIELD(value, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(BindText_Unrelated, Unrelated, "BindText.dll", "public class BindText.Unrelated")
    KAVRIN_FIELD(weight, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(BindText_DerivedProbe, DerivedProbe, "BindText.dll", "public class BindText.DerivedProbe : BindText.Probe")
    KAVRIN_FIELD(extra, "public")
KAVRIN_END_CLASS()

namespace
{
// The order matters: the log callback and the natives must be in place before kavrin_init, because
// the texts are checked during start-up. The test then compares the log, the error counts and
// finally the behaviour of real calls.
TEST(KavrinBindingTexts, ParameterListsDisagreeingWithTheirSignaturesAreStartupErrors)
{
    kavrin_set_log_callback(&Collect, nullptr);
    // Twice fits the C++ signature of this site, so the later refusal of TwoForOne can come only
    // from its text.
    kavrin::AddInternalCall("BindText.Probe::M", &Twice);
    for (const NativeSite& site : kNativeSites)
        site.add(site.name);
    kavrin_init("KAVRIN Root Domain");

    int disagreeing = 0;
    for (const Site& site : kSites)
    {
        const std::string line = std::string("binding \"") + site.text + "\"";
        if (site.agrees)
        {
            EXPECT_EQ(0u, Count(line + ":")) << site.text;
            continue;
        }
        ++disagreeing;
        // Exactly one line is expected, so a mistake reported twice fails as well as one that is
        // not reported.
        EXPECT_EQ(1u, Count(line + ": ")) << site.text;
        EXPECT_EQ(1u, CountBoth(line + ": ", site.reason)) << site.reason;
    }
    EXPECT_EQ(disagreeing, kavrin_check_binding_texts(false));
    // A native registered for a text must take the classes the text names: one that takes another
    // class is refused at start-up with the reason.
    int otherClass = 0;
    for (const NativeSite& site : kNativeSites)
    {
        // These lines go on with "resolves to" after the closing quote, where the text errors
        // above have a colon, so the two kinds can be counted apart.
        const std::string line = std::string("binding \"") + site.text + "\" resolves to a native that takes another class: ";
        if (site.reason == nullptr)
        {
            // Searches for the quoted text alone, so any complaint about this binding fails,
            // whatever its wording.
            EXPECT_EQ(0u, Count(std::string("binding \"") + site.text + "\"")) << site.text;
            continue;
        }
        // This reaches 4, which with the 7 disagreeing texts makes the start-up total of 11
        // expected below.
        ++otherClass;
        EXPECT_EQ(1u, Count(line + site.reason)) << line << site.reason;
    }
    // The runtime's own classes built cleanly: every start-up error is a binding text or a native
    // taking another class.
    EXPECT_EQ(disagreeing + otherClass, kavrin_startup_error_count());

    // Such a call is refused rather than handing the native an object of another struct; the
    // agreeing ones run.
    auto* probe = reinterpret_cast<Probe*>(kavrin_object_new(BindText_Probe));
    // The values 7 and 5 differ so that the results further down show which object the native
    // read.
    probe->value = 7;
    auto* derived = reinterpret_cast<DerivedProbe*>(kavrin_object_new(BindText_DerivedProbe));
    derived->base.value = 5;
    // Returns "Class: message" for a raised call and an empty string for one that returned. The
    // converted message is copied into text before it is freed, and a null message counts as
    // empty.
    auto refused = [](const std::function<void()>& call) {
        try
        {
            call();
        }
        catch (const kavrin::ManagedException& raised)
        {
            char* message = kavrin_string_to_utf8(kavrin_exception_get_message(raised.exception()), nullptr);
            std::string text = std::string(kavrin_class_get_name(kavrin_object_get_class(raised.exception()))) + ": " + (message ? message : "");
            kavrin_free(message);
            return text;
        }
        return std::string();
    };
    EXPECT_EQ("MissingMethodException: BindText.Probe::WeighA(BindText.Probe) (the registered native takes another class: parameter 1 is "
              "BindText.Probe but the C++ pointer is to the struct of BindText.Unrelated)",
              refused([&] { NativeOfUnrelatedClass(&probe->header); }));
    EXPECT_EQ("MissingMethodException: BindText.Probe::Mass() (the registered native takes another class: the receiver is BindText.Probe but the "
              "C++ pointer is to the struct of BindText.Unrelated)",
              refused([&] { NativeReceiverOfUnrelatedClass(&probe->header); }));
    // WeighDerived would read extra beyond the end of this plain Probe, so the call has to stop
    // before the native runs.
    EXPECT_NE("", refused([&] { NativeOfDerivedClass(&probe->header); }));
    EXPECT_NE("", refused([&] { NativeSecondOfUnrelatedClass(&probe->header, &probe->header); }));
    // WeighProbe reads value through the embedded base and so returns the derived object's 5.
    EXPECT_EQ(5, NativeOfBaseClass(&derived->base.header));
    EXPECT_EQ(7, NativeOfSameClass(&probe->header));
    EXPECT_EQ(2, NativeOfObject(&probe->header));
    // The string is not null, so CountOf returns n unchanged; a null string would give -3.
    EXPECT_EQ(3, NativeOfStringAndValue(kavrin_string_new("x"), 3));

    // The call is refused rather than run with the wrong values, though a native of the same
    // C++ shape is registered under the name.
    try
    {
        // If the call did go through, Twice would return 42 without raising, and the next line
        // turns that into a failure.
        TwoForOne(21);
        ADD_FAILURE() << "the call ran";
    }
    catch (const kavrin::ManagedException& raised)
    {
        EXPECT_STREQ("MissingMethodException", kavrin_class_get_name(kavrin_object_get_class(raised.exception())));
    }
    // This native is added after start-up and the call still finds it: 21 becomes 42.
    kavrin::AddInternalCall("BindText.Probe::Twice", &Twice);
    EXPECT_EQ(42, NoList(21));
    // Stops the runtime from writing to g_Log once the checks are done. The casts below mention
    // the sites the test does not call, so that the compiler sees them as used.
    kavrin_set_log_callback(nullptr, nullptr);
    (void)DoubleForInt;
    (void)StringForInt;
    (void)ValueForReference;
    (void)UnknownType;
    (void)UnknownTypeAgrees;
    (void)ReceiverNotAReference;
    (void)Agrees;
    (void)ReceiverOfAnotherClass;
    (void)InstanceAgrees;
    (void)ByRefAgrees;
    (void)EmptyList;
}
}
