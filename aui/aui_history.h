// A ring of recent input strings for dialogs, walked both ways.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kAUIHistorySize = 512;

struct AUIHistoryBuffer {
    uint8_t ring[kAUIHistorySize];
    uint16_t oldest, nextFree, recall;
    uint8_t flag;
};

AUIHistoryBuffer *AUIHistoryCreate();
void AUIHistoryDestroy(AUIHistoryBuffer *h);
void AUIHistoryAdd(AUIHistoryBuffer *h, const char *text);
void AUIHistoryStore(AUIHistoryBuffer *h, const char *text, size_t length);
// Copy the recalled entry into the buffer (terminated); false when there is
// none or it is empty.
bool AUIHistoryOlder(AUIHistoryBuffer *h, char *buffer, size_t size);
bool AUIHistoryNewer(AUIHistoryBuffer *h, char *buffer, size_t size);
