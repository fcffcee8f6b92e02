#include "Runtime/Animation/AnimatedScriptFields.h"

#include "Platform/Kavrin/Kavrin.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
    // Script objects and boxed values start with a 16-byte header; a field of a value nested in
    // an object is reported as if the value were boxed.
    const int32_t kScriptObjectHeaderSize = 16;

    bool IsScriptFieldStopClass(kavrin::Class* klass)
    {
        const char* name = kavrin_class_get_full_name(klass);
        return name != nullptr && (strcmp(name, "ZolvaEngine.Playables.PlayableBehaviour") == 0 ||
                                   strcmp(name, "ZolvaEngine.ScriptableObject") == 0);
    }

    kavrin::Field* FindAnimatedScriptField(kavrin::Class* klass, const char* name, size_t length)
    {
        for (kavrin::Class* current = klass; current != nullptr && !IsScriptFieldStopClass(current); current = kavrin_class_get_parent(current))
        {
            void* iterator = nullptr;
            while (kavrin::Field* field = kavrin_class_get_fields(current, &iterator))
            {
                const char* fieldName = kavrin_field_get_name(field);
                if (fieldName != nullptr && strlen(fieldName) == length && memcmp(fieldName, name, length) == 0)
                    return field;
            }
        }
        return nullptr;
    }
}

bool ResolveScriptFieldOnClass(const char* path, ScriptingClassPtr klass, ScriptFieldAccessor& accessor)
{
    accessor = ScriptFieldAccessor();
    if (path == nullptr || klass == nullptr)
        return false;
    // One name after the other, iteratively: a path of many dots costs no stack.
    kavrin::Class* searched = klass;
    int64_t offset = 0;
    bool nested = false;
    int32_t typeCode = 0;
    const char* name = path;
    while (true)
    {
        const char* dot = strchr(name, '.');
        const size_t length = dot != nullptr ? (size_t)(dot - name) : strlen(name);
        kavrin::Field* field = searched != nullptr ? FindAnimatedScriptField(searched, name, length) : nullptr;
        if (field == nullptr)
            return false;
        const int32_t fieldOffset = kavrin_field_get_offset(field);
        if (fieldOffset < 0)
            return false;
        offset += nested ? (int64_t)fieldOffset - kScriptObjectHeaderSize : (int64_t)fieldOffset;
        if (offset < 0 || offset > INT32_MAX)
            return false;
        kavrin::Type* type = kavrin_field_get_type(field);
        typeCode = type != nullptr ? kavrin_type_get_type(type) : 0;
        if (dot == nullptr)
            break;
        // Only fields of values stored inline can be followed: a reference field holds a pointer,
        // and the fields behind it are not at an offset of this object.
        kavrin::Class* fieldClass = type != nullptr ? kavrin_class_from_type(type) : nullptr;
        if (fieldClass == nullptr || !kavrin_class_is_valuetype(fieldClass))
            return false;
        searched = fieldClass;
        nested = true;
        name = dot + 1;
    }
    accessor.typeCode = typeCode;
    accessor.offset = (int32_t)offset;
    return typeCode == kScriptFieldBoolean || typeCode == kScriptFieldSingle || typeCode == kScriptFieldDouble;
}

bool ResolveScriptField(const char* path, ScriptingObjectPtr object, ScriptFieldAccessor& accessor)
{
    accessor = ScriptFieldAccessor();
    if (object == nullptr)
        return false;
    return ResolveScriptFieldOnClass(path, kavrin_object_get_class(object), accessor);
}

void WriteScriptField(const ScriptFieldAccessor& accessor, void* objectData, float value)
{
    if (objectData == nullptr)
        return;
    uint8_t* field = static_cast<uint8_t*>(objectData) + accessor.offset;
    switch (accessor.typeCode)
    {
        case kScriptFieldSingle:
            memcpy(field, &value, sizeof(float));
            break;
        case kScriptFieldDouble:
        {
            // A double holds its whole 8 bytes: a 4-byte store would leave a mixed value.
            const double wide = (double)value;
            memcpy(field, &wide, sizeof(double));
            break;
        }
        case kScriptFieldBoolean:
            *field = (value > 0.001f || value < -0.001f) ? 1 : 0;
            break;
        default:
            break;
    }
}
