// Text files of the system: UTF-8, as the program keeps its texts, on every system, with CR LF
// line ends.
#pragma once

#include <string>
#include <vector>

#include "core/atomic_file.h"

namespace vexlon {

enum class TextWriteMode { Replace, Append };

// Writes each line followed by CR LF. Returns false (and says why in error) on any failure.
// Replace never destroys the old file: it stays as it was when the new one cannot be written.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    TextWriteMode mode, std::string* error = nullptr);

// The same for text that write puts out, lines and their ends included: a whole log, say.
bool WriteTextFile(const std::string& path, const FileContents& write, TextWriteMode mode,
                   std::string* error = nullptr);

// Writes a file that no other file or writer has: folder/stem + extension, or, when that name is
// taken, folder/stem-2 + extension, -3 and so on. Each name is taken by creating it exclusively,
// so that two programs ending in the same second never write into one file. Returns the path
// written; empty, with the reason in error, when no file could be written (and none is left).
std::string WriteNewTextFile(const std::string& folder, const std::string& stem,
                             const std::string& extension, const FileContents& write,
                             std::string* error = nullptr);

// Reads the lines of a text file; a line end is LF with an optional CR before it. Returns false
// when the file cannot be opened or read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines,
                   std::string* error = nullptr);

// Joins a folder and a name with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace vexlon
