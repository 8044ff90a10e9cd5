// The error message table and the critical errors' texts and titles. Constant data; any thread.
#include <array>
#include <string>

#include "core/errors.h"

namespace orv {

namespace {

// Pairs a number with its text, so that the list below can have gaps.
struct named_error {
    uint16_t number;
    const char* text;
};

// The order is free, because build_table places each text by its number; of two entries with the
// same number the later would win. Gaps such as 11, 256 and 257 read "Unprintable error" in this
// table, and their texts come from critical_error_text.
constexpr named_error named_errors[] = {
    {0, "No error"},
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
    {314, "_ASSERT failed"},
    {315, "_ASSERT failed (check console for description)"},
};

// One more than the highest number listed, 315. A new entry beyond it needs a larger size,
// otherwise the constant evaluation of build_table fails to compile.
constexpr uint32_t table_size = 316;
constexpr const char* unprintable = "Unprintable error";

// 316 entries, the unnamed ones holding "Unprintable error".
constexpr std::array<const char*, table_size> build_table() {
    std::array<const char*, table_size> table{};
    // Filling comes first, so that the named texts overwrite it and no element stays null.
    for (auto& entry : table) entry = unprintable;
    for (const auto& e : named_errors) table[e.number] = e.text;
    return table;
}

// Evaluated at compile time, so it is ready even for code that runs during static initialisation.
constexpr std::array<const char*, table_size> message_table = build_table();

}  // namespace

// Never returns null. A negative number converted to the unsigned parameter becomes very large and
// gets the unprintable text as well.
const char* error_message_text(uint32_t n) {
    return n < table_size ? message_table[n] : unprintable;
}

// Leaves the decision to critical_error_text, so a number added there becomes critical without a
// change here.
bool is_critical_error(int32_t n) {
    return critical_error_text(n) != nullptr;
}

// The null result is part of the contract: it means "not critical". Number 7 is also out of
// memory, but it is an ordinary error with its text in the table.
const char* critical_error_text(int32_t n) {
    switch (n) {
        case 11:
            return "Division by zero";
        case 256:
            return "Out of stack space";
        case 257:
            return "Out of memory";
        case 259:
            return "Cannot find dynamic library file";
        case 260:
        case 261:
            return "Sub/Function does not exist in dynamic library";
        case 270:
            return "_GL command called outside of SUB _GL's scope";
        case 271:
            return "END/SYSTEM called within SUB _GL's scope";
        default:
            break;
    }
    // These numbers share the text of 257; the title is what tells them apart.
    if (n >= 502 && n <= 518) return "Out of memory";
    return nullptr;
}

// The numbering runs on from 257: that is #1, 502 gives #2 and 518 gives #18. Other numbers get
// the title without a number.
std::string critical_error_title(int32_t n) {
    if (n == 257) return "Critical Error #1";
    if (n >= 502 && n <= 518) return "Critical Error #" + std::to_string(n - 500);
    return "Critical Error";
}

// Covers the memory and _ASSERT errors at the end of the table, both bounds included; 258 is
// outside. None of them is critical by is_critical_error, so the two tests answer different
// questions and neither replaces the other.
bool error_ends_program(uint32_t n) {
    return n >= 300 && n <= 315;
}

}  // namespace orv
