// Binding texts whose parameter lists disagree with their C++ signatures: every binding site of
// the program is checked at start-up, so the mistaken ones live in a program of their own.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Probe
{
    kavrin::Object header;
    int32_t value;
};
struct Unrelated
{
    kavrin::Object header;
    float weight;
};

std::vector<std::string> g_Log;
void Collect(int, const char* message, void*)
{
    g_Log.push_back(message);
}

size_t Count(const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : g_Log)
        n += line.find(text) != std::string::npos;
    return n;
}

int32_t Twice(int32_t v)
{
    return v * 2;
}

struct Site
{
    const char* text;
    bool agrees;
    const char* reason;     // part of the logged reason
};

// The call sites' C++ signatures are the second argument; the texts were written by hand.
KAVRIN_EXTERN(TwoForOne, "BindText.Probe::M(System.String,System.Double)", int32_t(int32_t));
KAVRIN_EXTERN(DoubleForInt, "BindText.Probe::N(System.Double)", int32_t(int32_t));
KAVRIN_EXTERN(StringForInt, "BindText.Probe::S(System.String)", void(int32_t));
KAVRIN_EXTERN(ValueForReference, "BindText.Probe::R(System.Int64)", void(kavrin::String*));
KAVRIN_EXTERN(UnknownType, "BindText.Probe::U(Nowhere.Thing&)", void(int32_t));
KAVRIN_EXTERN(UnknownTypeAgrees, "BindText.Probe::W(Nowhere.Thing&,Nowhere.Other)", void(int32_t&, float));
KAVRIN_EXTERN(ReceiverNotAReference, "BindText.Probe::V(System.Int32)", void(int32_t, int32_t));
KAVRIN_EXTERN(ReceiverOfAnotherClass, "BindText.Probe::X(System.Int32)", void(Unrelated*, int32_t));
KAVRIN_EXTERN(Agrees, "BindText.Probe::Ok(System.Int32,System.String)", int32_t(int32_t, kavrin::String*));
KAVRIN_EXTERN(InstanceAgrees, "BindText.Probe::Get(System.Int32)", int32_t(Probe*, int32_t));
KAVRIN_EXTERN(ByRefAgrees, "BindText.Probe::Out(System.Single&,System.Object)", void(float&, kavrin::Object*));
KAVRIN_EXTERN(NoList, "BindText.Probe::Twice", int32_t(int32_t));
KAVRIN_EXTERN(EmptyList, "BindText.Probe::Twice2()", int32_t());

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

KAVRIN_BEGIN_CLASS(BindText_Probe, Probe, "BindText.dll", "public class BindText.Probe")
    KAVRIN_FIELD(value, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(BindText_Unrelated, Unrelated, "BindText.dll", "public class BindText.Unrelated")
    KAVRIN_FIELD(weight, "public")
KAVRIN_END_CLASS()

namespace
{
TEST(KavrinBindingTexts, ParameterListsDisagreeingWithTheirSignaturesAreStartupErrors)
{
    kavrin_set_log_callback(&Collect, nullptr);
    kavrin::AddInternalCall("BindText.Probe::M", &Twice);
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
        EXPECT_EQ(1u, Count(line + ": ")) << site.text;
        EXPECT_EQ(1u, Count(site.reason)) << site.reason;
    }
    // The runtime's own classes built cleanly: every start-up error is a binding text.
    EXPECT_EQ(disagreeing, kavrin_startup_error_count());
    EXPECT_EQ(disagreeing, kavrin_check_binding_texts(false));

    // The call is refused rather than run with the wrong values, though a native of the same
    // C++ shape is registered under the name.
    try
    {
        TwoForOne(21);
        ADD_FAILURE() << "the call ran";
    }
    catch (const kavrin::ManagedException& raised)
    {
        EXPECT_STREQ("MissingMethodException", kavrin_class_get_name(kavrin_object_get_class(raised.exception())));
    }
    kavrin::AddInternalCall("BindText.Probe::Twice", &Twice);
    EXPECT_EQ(42, NoList(21));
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
