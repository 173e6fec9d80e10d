#pragma once
// The plain result types the tool's interfaces speak in: BOOL results, 32-bit
// unsigned codes. Kept free of any system header so every layer can use them.
#include <cstdint>

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
typedef std::uint32_t DWORD;
