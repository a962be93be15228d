// Where the smooth renderer meets the game: its code points (as the game's code segment
// offset and as the linear address the CPU hooks take) and its data-segment variables.
#pragma once

#include <array>
#include <cstdint>

namespace zolta::game::smooth {

inline constexpr uint16_t kCodeSegment = 0x4009;  // linear 40090h
inline constexpr uint32_t kCodeBase = 0x40090;
inline constexpr uint32_t kDataBase = 0x224A0;  // data segment 224Ah

// A point of the game's code, written both ways so that a test can check they agree.
struct CodePoint {
  uint16_t offset;
  uint32_t linear;
};

inline constexpr CodePoint kPageWord{0x0011, 0x400A1};        // segment of the page being drawn
inline constexpr CodePoint kReplayStart{0x02DA, 0x4036A};     // the drawing code starts here
inline constexpr CodePoint kFreewaySnapshot{0x0342, 0x403D2};
inline constexpr CodePoint kCitySnapshot{0x0356, 0x403E6};
inline constexpr CodePoint kCityDrawn{0x0374, 0x40404};       // end of a city frame
inline constexpr CodePoint kFreewayDrawn{0x03A1, 0x40431};    // end of a freeway frame
inline constexpr CodePoint kFreewayImage{0x0405, 0x40495};
inline constexpr CodePoint kMirrorDrawn{0x075F, 0x407EF};
inline constexpr CodePoint kMemoryImage{0x30C6, 0x43156};     // where the layers take their memory image
inline constexpr CodePoint kHorizonCopy{0x6773, 0x46803};     // AX = A400h: the horizon band
inline constexpr CodePoint kSkippedA{0xBB72, 0x4BC02};        // not run in a replay
inline constexpr CodePoint kSkippedB{0xBCFB, 0x4BD8B};

inline constexpr std::array<CodePoint, 12> kCodePoints = {
    kPageWord, kReplayStart, kFreewaySnapshot, kCitySnapshot, kCityDrawn, kFreewayDrawn,
    kFreewayImage, kMirrorDrawn, kMemoryImage, kHorizonCopy, kSkippedA, kSkippedB};

// Data-segment offsets.
inline constexpr uint16_t kFreewayByte = 0x2AD4;     // FFh while racing on the freeway
inline constexpr uint16_t kFreewayPaused = 0x8411;   // 0 when the freeway frame is drawn
inline constexpr uint16_t kMirrorView = 0x2B87;      // 0055h view 1, FFABh view 2
inline constexpr uint16_t kMirrorOff = 0x2C7D;
inline constexpr uint16_t kMirrorOffByte = 0x2AC7;
inline constexpr uint16_t kWindowTop = 0x315A;
inline constexpr uint16_t kWindowBottom = 0x315C;
inline constexpr uint16_t kWindowLeft = 0x315E;
inline constexpr uint16_t kWindowRight = 0x3160;
inline constexpr uint16_t kCamera = 0x2C71;
inline constexpr std::array<uint16_t, 3> kCars = {0x2D35, 0x2F09, 0x3065};
inline constexpr std::array<uint16_t, 2> kObjectTables = {0xEF5A, 0xEF8C};
inline constexpr int kObjectTableWords = 25;
inline constexpr int kObjectListEntries = 128;
inline constexpr uint16_t kRoadList = 0x8154;
inline constexpr uint16_t kFirstRoadCount = 0x8232;
inline constexpr uint16_t kFirstRoadBase = 0x8230;
inline constexpr uint16_t kSecondRoadCount = 0x8158;
inline constexpr uint16_t kSecondRoadBase = 0x815C;
inline constexpr uint16_t kRoadPoints = 0x8234;
inline constexpr uint16_t kReferenceX = 0x804A;
inline constexpr uint16_t kReferenceY = 0x804C;
inline constexpr uint16_t kTrafficInUse = 0x8420;
inline constexpr uint16_t kTrafficRecords = 0x82F8;
inline constexpr int kTrafficSlots = 11;
inline constexpr int kTrafficRecordSize = 22;
inline constexpr std::array<uint16_t, 3> kMirrorViewports = {0x35A3, 0x3587, 0x3595};
// Per mirror view 1 and 2: three start words, three height words, three width bytes.
inline constexpr std::array<uint16_t, 3> kMirrorFrameTables[2] = {{0x3C51, 0x3C57, 0x3C5D},
                                                                   {0x3C3C, 0x3C42, 0x3C48}};

inline constexpr int64_t kReplayBudgetCycles = 20'000'000;
inline constexpr uint64_t kMaxSnapshotAgeNs = 250'000'000;
inline constexpr int kCarLimit = 2048;
inline constexpr int kObjectLimit = 1024;
inline constexpr int kMaxRoadEntries = 1024;

}  // namespace zolta::game::smooth
