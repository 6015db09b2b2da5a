// The few file services the sample-file writer needs: it never keeps the
// file open between writes, and on a short write it cuts the file back to the
// end of the last whole record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sample_io {

// Creates (or empties) the file for writing, or opens an existing one for
// reading and writing. Returns a handle, or -1.
int CreateFile(const std::string &path);
int OpenFile(const std::string &path);
bool SeekTo(int handle, uint32_t position);
// Writes as much as it can; returns the number of bytes written.
size_t WriteBytes(int handle, const void *data, size_t count);
// Cuts the file at `position`.
bool CutAt(int handle, uint32_t position);
void CloseFile(int handle);

// The file's modification time in seconds, or 0 when it cannot be asked.
uint32_t ModificationTime(const std::string &path);

// The system's text for the last failure of one of these calls.
std::string LastErrorText();

}  // namespace sample_io
