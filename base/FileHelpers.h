#pragma once
// The runtime's door to files and the app bundle. Paths are UTF-8; every call is
// synchronous, may run on any thread, and answers false, empty or 0 on failure.
// Folders are made 0700 and files 0600: on a desktop nothing else guards the app's data.

#include "base/ByteBuffer.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolvan {

enum class ReadMode { Bytes = 0, Text = 1 };

std::string getResourcePath();
// Text mode skips a UTF-8 byte-order mark and adds a NUL, which the size counts.
ByteBuffer readFileBytes(const std::string& path, ReadMode mode = ReadMode::Bytes);
ByteBuffer readBundleFile(const std::string& relativePath, ReadMode mode = ReadMode::Bytes);
bool bundleFileExists(const std::string& relativePath);
bool bundleDirExists(const std::string& relativePath);
bool isRegularFile(const std::string& path);
bool isDirectory(const std::string& path);
bool isAbsolutePath(const std::string& path);
// Replaces the file whole (temporary file, then rename); zero bytes make an empty file.
bool writeFileBytes(const std::string& path, const void* bytes, size_t length);
// Appends to an absolute path, creating the file when missing.
bool appendFileBytes(const std::string& path, const void* bytes, size_t length);
bool removeFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);
bool makeDirectories(const std::string& path);
int64_t fileModificationTime(const std::string& path);
// Saves an encoded PNG or JPEG into the user's Pictures folder under a name of our own.
void saveImageToPhotosAlbum(const void* bytes, size_t length);

// fopen, except that files it creates are readable by the user only.
FILE* openFile(const char* path, const char* mode);

} // namespace tolvan
