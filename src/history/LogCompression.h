#pragma once
// The kept logs' file form: one zstd frame with a checksum, so a damaged
// file is found when it is read, not shown as wrong text. Streamed in
// pieces, so a log of any size needs little memory.
#include <string>

// Compresses everything readable from fdIn into strOutPath, through a
// temporary file beside it that is renamed into place only when complete.
// fdIn is read from its current offset and not closed.
bool CompressToFile(int fdIn, const std::string& strOutPath, int nLevel, std::string* pstrError);

// The bytes a file written by CompressToFile holds.
bool DecompressFile(const std::string& strPath, std::string* pBytes, std::string* pstrError);

// The level the kept logs are written at (measured by bench/history.cpp).
constexpr int kKeptLogLevel = 1;
