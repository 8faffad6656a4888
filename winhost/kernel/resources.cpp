// The program's resources: FindResourceA, SizeofResource, LoadResource,
// LockResource and LoadStringA over the table that the resource compiler
// registers at start-up. Resources are part of the program image, so they
// survive a reset of the process state. System modules carry none.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "codepage.h"
#include "resource_table.h"

namespace winhost {
namespace {

constexpr WORD kStringsPerBlock = 16;

std::vector<const ResourceEntry*>& ProgramResources() {
    static std::vector<const ResourceEntry*> entries;
    return entries;
}

// A resource name or type as asked: a number (an integer resource, or a
// string "#123"), else a name compared without regard to case.
struct Key {
    bool isNumber = false;
    WORD number = 0;
    std::string name;
};

Key MakeKey(LPCSTR value) {
    Key key;
    if (IS_INTRESOURCE(value)) {
        key.isNumber = true;
        key.number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
        return key;
    }
    if (value[0] == '#') {
        char* end = nullptr;
        unsigned long number = std::strtoul(value + 1, &end, 10);
        if (end != value + 1 && *end == '\0' && number <= 0xFFFF) {
            key.isNumber = true;
            key.number = static_cast<WORD>(number);
            return key;
        }
    }
    key.name = value;
    return key;
}

bool Matches(const Key& key, const char* name, WORD id) {
    if (key.isNumber) return name == nullptr && id == key.number;
    return name != nullptr && AnsiEqualNoCase(key.name, name);
}

bool IsProgramModule(HMODULE module) { return module == nullptr || module == ProgramInstance(); }

// UTF-16LE text to the machine's ANSI code page.
std::string Utf16ToAnsi(const unsigned char* text, size_t characters) {
    std::string utf8;
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "";
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(text));
    size_t inLeft = characters * 2;
    std::array<char, 256> chunk{};
    while (inLeft > 0) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        size_t status = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(chunk.data(), chunk.size() - outLeft);
        if (status == static_cast<size_t>(-1) && errno != E2BIG) {
            utf8.push_back('?');
            size_t step = inLeft >= 2 ? 2 : inLeft;
            in += step;
            inLeft -= step;
        }
    }
    iconv_close(converter);
    return Utf8ToAnsi(utf8);
}

}  // namespace

void RegisterProgramResources(const ResourceEntry* entries, size_t count) {
    for (size_t at = 0; at < count; ++at) ProgramResources().push_back(&entries[at]);
}

}  // namespace winhost

// Answers the resource, or null with ERROR_RESOURCE_TYPE_NOT_FOUND when no
// resource has the type, ERROR_RESOURCE_NAME_NOT_FOUND when none of that
// type has the name, ERROR_RESOURCE_DATA_NOT_FOUND for a module without
// resources.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!winhost::IsProgramModule(module)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    winhost::Key typeKey = winhost::MakeKey(type);
    winhost::Key nameKey = winhost::MakeKey(name);
    bool typeSeen = false;
    for (const winhost::ResourceEntry* entry : winhost::ProgramResources()) {
        if (!winhost::Matches(typeKey, entry->typeName, entry->typeId)) continue;
        typeSeen = true;
        if (winhost::Matches(nameKey, entry->name, entry->nameId)) {
            return reinterpret_cast<HRSRC>(const_cast<winhost::ResourceEntry*>(entry));
        }
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE module, HRSRC resourceInfo) {
    if (resourceInfo == nullptr || !winhost::IsProgramModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const winhost::ResourceEntry*>(resourceInfo)->size;
}

// The loaded resource is its bytes in the program image, read-only.
HGLOBAL LoadResource(HMODULE module, HRSRC resourceInfo) {
    if (resourceInfo == nullptr || !winhost::IsProgramModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(reinterpret_cast<const winhost::ResourceEntry*>(resourceInfo)->data);
}

LPVOID LockResource(HGLOBAL resourceData) { return resourceData; }

// Answers the number of characters copied, without the terminating null;
// 0 when the string is missing or empty. A string longer than the buffer is
// cut to bufferMax - 1 bytes (never inside a double-byte character) and
// terminated. A bufferMax of 0 answers 0 and writes nothing.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA((id / winhost::kStringsPerBlock) + 1), RT_STRING);
    if (found == nullptr) return 0;
    const auto* entry = reinterpret_cast<const winhost::ResourceEntry*>(found);
    const unsigned char* at = entry->data;
    const unsigned char* end = entry->data + entry->size;
    for (UINT skip = id % winhost::kStringsPerBlock;; --skip) {
        if (end - at < 2) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        size_t length = static_cast<size_t>(at[0] | (at[1] << 8));
        at += 2;
        if (static_cast<size_t>(end - at) < length * 2) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        if (skip == 0) {
            if (length == 0) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return 0;
            }
            std::string text = winhost::Utf16ToAnsi(at, length);
            size_t limit = static_cast<size_t>(bufferMax) - 1;
            size_t copied = 0;
            while (copied < text.size()) {
                size_t step = winhost::IsAnsiLeadByte(static_cast<unsigned char>(text[copied])) ? 2 : 1;
                if (copied + step > limit || copied + step > text.size()) break;
                copied += step;
            }
            text.copy(buffer, copied);
            buffer[copied] = '\0';
            return static_cast<int>(copied);
        }
        at += length * 2;
    }
}
