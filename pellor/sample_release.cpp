/*
 * Open files form a singly linked list headed by g_sample_ring, appended at the tail and ending in
 * null. Releasing one frees what it owns, moves the current-image and current-sample globals off
 * it, then deletes it.
 */
#include "pellor/sample_release.h"

#include <cstdio>

#include "hosting/dip_manager.h"
#include "pellor/executable.h"
#include "pellor/prof_heap.h"

void LinkSampleFile(SampleFile *file) {
    file->next = nullptr;
    SampleFile **tail = &g_sample_ring;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = file;
}

void ReleaseAggregates(SampleFile &file) {
    file.aggregates.clear();
    // Clearing alone would keep the vector's capacity.
    file.aggregates.shrink_to_fit();
    file.aggregated = false;
}

void ReleaseImageModules(ProfImage &image) { image.modules.clear(); }

void ReleaseSampleFile(SampleFile *file) {
    if (file == nullptr) return;
    if (file->handle != nullptr) std::fclose(file->handle);
    ReleaseAggregates(*file);
    if (file->process != nullptr) {
        // The process is selected for its own destruction, then deselected so none stays current.
        DIPSetProcess(file->process);
        DIPDestroyProcess(file->process);
        DIPSetProcess(nullptr);
    }
    // Compared before the images are destroyed, while their pointers are valid.
    for (auto &image : file->images)
        if (g_current_image == image.get()) g_current_image = nullptr;
    file->images.clear();
    // The blocks are raw pointers, so clearing the threads would not free them.
    for (auto &t : file->threads)
        for (SampleBlock *b : t->blocks) ProfFree(b);
    file->threads.clear();
    for (SampleFile **link = &g_sample_ring; *link != nullptr; link = &(*link)->next)
        if (*link == file) {
            *link = file->next;
            break;
        }
    // After unlinking, the head is another file or null.
    if (g_current_sample == file) g_current_sample = g_sample_ring;
    delete file;
}

void ReleaseAllSampleFiles() {
    while (g_sample_ring != nullptr) ReleaseSampleFile(g_sample_ring);
}
