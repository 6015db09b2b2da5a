// Loading one sample file in a single pass: the trailer, then every record
// from the first to the end record, into a new SampleFile of the ring.
#pragma once

#include <cstdint>

#include "pellor/sample_data.h"

// Loads the file named in g_sample_name; on success it is the last file of
// the ring and the current one, and the name is emptied. On failure nothing
// of it is left and the files already open stay as they were.
bool LoadSampleFile();

// The steps, on the file being loaded.
bool OpenSampleFile(SampleFile *&file);
bool ReadSampleTrailer(SampleFile &file);
bool ReadSampleRecords(SampleFile &file);

// What a record handler found: the record taken, a record that ends before
// what its kind must hold, or contents that no sampler writes.
enum class RecordResult { Taken, Short, Invalid };

// Record handlers: the prefix's tick and the record's body (the bytes after
// the prefix); `length` is the record's length, prefix included.
RecordResult ReadSampleInfo(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length);
RecordResult ReadSampleSamples(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length);
RecordResult ReadSampleMark(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length);
RecordResult ReadSampleOverlay(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length);
RecordResult ReadSampleCodeLoad(SampleFile &file, bool main, const uint8_t *body, uint16_t length);
RecordResult ReadSampleAddressMap(SampleFile &file, const uint8_t *body, uint16_t length);
RecordResult ReadSampleRemap(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length);

// The description used for files before version 2.2 or without one.
SystemConfig BuiltInMachineDescription();

// The messages of a failed load.
inline constexpr char kMsgCannotOpen[] = "Cannot open sample file: %s";
inline constexpr char kMsgAccessError[] = "An error occured while accessing '%s'";
inline constexpr char kMsgNotSampleFile[] = "'%s' is not a valid sample file";
inline constexpr char kMsgIncompatible[] = "'%s' is an incompatible sample file";
