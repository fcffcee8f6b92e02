/*
 * Wraps one pthread key that has no destructor function, so stored values are not freed at thread
 * exit; m_Valid records whether creation succeeded.
 */
#include "Runtime/Threading/ThreadSpecificValue.h"

PlatformThreadSpecificValue::PlatformThreadSpecificValue()
{
    m_Valid = pthread_key_create(&m_Key, nullptr) == 0;
}

PlatformThreadSpecificValue::~PlatformThreadSpecificValue()
{
    if (m_Valid)
        pthread_key_delete(m_Key);
    m_Valid = false;
}

void PlatformThreadSpecificValue::Recreate()
{
    if (m_Valid)
        pthread_key_delete(m_Key);
    m_Valid = pthread_key_create(&m_Key, nullptr) == 0;
}
