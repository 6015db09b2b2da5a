// The profiler's text outputs: the full dump of everything loaded and the
// Convert files (DIF or comma-delimited) of image, module, file, routine and
// sample count.
#pragma once

#include <cstdio>
#include <string>

#include "pellor/sample_data.h"

inline constexpr char kReportDumpName[] = "report.dmp";

// What writing the dump came to. The profiler's own dump path says nothing
// of a failure; a tool that asked for the dump by name reports it.
enum class DumpResult { Written, NothingOpen, CannotCreate, WriteFailed };
// Writes the dump of every open file to `path` (report.dmp by default);
// nothing when there is no open file or it cannot be created. A dump that
// could not be written in full is removed, as a convert file is.
DumpResult WriteReportDump(const char *path = kReportDumpName);
// The dump's two parts for one file.
void DumpFileSection(std::FILE *out, SampleFile &file);
void DumpAttributionTree(std::FILE *out, SampleFile &file);

enum ConvertScope : uint16_t { kConvertModule = 2001, kConvertImage = 2002, kConvertAllImages = 2003 };
enum class ConvertFormat { Dif, CommaDelimited };

// Writes the rows of the scope to `path`. A file that cannot be written in
// full is removed and the result is false, so no partial file passes for
// a complete one.
bool ConvertToFile(SampleFile &file, ConvertScope scope, ConvertFormat format, const std::string &path);
inline constexpr char kMsgCannotOpenConvert[] = "Cannot open the convert file %s";
inline constexpr char kMsgConvertWriteFailed[] = "Cannot write the convert file %s";
