#pragma once

// The engine's system-information answers: operating system text, processor type, memory
// sizes, the version as one number, the AR framework's presence and the advertising record.
// Answers that cost a system call are computed once and kept.

#include <cstdint>
#include <string>

namespace iphonesysteminfo
{
    std::string GetOperatingSystemText();
    std::string GetProcessorTypeText();
    int GetSystemMemoryMB();
    int GetGraphicsMemoryMB();
    int GetOSVersionNumber();
    bool IsARFrameworkLoaded();

    struct AdvertisingRecord
    {
        std::string identifier;
        bool trackingEnabled = false;
    };
    bool FillAdvertisingRecord(AdvertisingRecord& record);
    bool IsPhoneModel();
    int GetProcessorFrequency();
    bool SensorBit7();

    // The pure rules, for tests.
    int GraphicsMemoryFromSystem(int systemMB);
    int VersionNumberFromText(const char* version);
    int MemoryMBFromBytes(uint64_t bytes);
    // Forgets the kept answers.
    void ResetForTests();
}
