// The Win32 interface that the setup program is written against: the types,
// constants and calls it uses, with their documented values, and nothing more.
// winhost implements every call declared here on the host; the system's code
// includes no other platform header.
#ifndef WINHOST_WIN32_H
#define WINHOST_WIN32_H

#ifdef _WIN32
// The Windows builds (MinGW-w64): the platform's own headers, and nothing of
// winhost. The declarations below are winhost's, for the host only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <direct.h>
#else  // winhost

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Base types. LONG and DWORD keep their 32-bit Windows widths on a 64-bit host;
// handles and message parameters are pointer-sized.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// A fixed-width type is used because long is 64 bits on common 64-bit Unix hosts. Constants below
// with an L suffix are such longs there, and narrow to 32 bits when they are stored in a DWORD or
// LONG.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
// char16_t is a type of its own, so L"" literals, which are wchar_t, do not convert to LPCWSTR
// here; u"" literals do.
typedef char16_t WCHAR;  // a UTF-16 unit, as on Windows
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
// WPARAM is unsigned and LPARAM signed. A negative int passed as a WPARAM on a 64-bit host becomes
// a huge number, and must be cast back to int before its sign is tested.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef LONG LSTATUS;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef DWORD COLORREF;

// HANDLE is a plain void*, so the typed handles below convert to it silently, but it needs a cast
// to become one of them.
typedef void* HANDLE;
typedef int HFILE;
// Each handle points to a struct type of its own, so passing an HWND where an HKEY is wanted does
// not compile. The pointer is only a carrier for a value: HWND_TOP and the HKEY_ roots are numbers
// cast to these types, so a handle must not be dereferenced. The macro leaves the closing
// semicolon to its user.
#define WINHOST_DECLARE_HANDLE(name) \
    struct name##__ { int unused; };  \
    typedef struct name##__* name
WINHOST_DECLARE_HANDLE(HINSTANCE);
WINHOST_DECLARE_HANDLE(HKEY);
WINHOST_DECLARE_HANDLE(HWND);
WINHOST_DECLARE_HANDLE(HRSRC);
WINHOST_DECLARE_HANDLE(HDC);
WINHOST_DECLARE_HANDLE(HBRUSH);
WINHOST_DECLARE_HANDLE(HFONT);
WINHOST_DECLARE_HANDLE(HICON);
WINHOST_DECLARE_HANDLE(HMENU);
// This is the same type as HINSTANCE, so the two mix without a cast and cannot tell overloads
// apart.
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef HICON HCURSOR;
typedef HKEY* PHKEY;

// The calling conventions of Windows' calls (WINAPI; WINAPIV for the
// variadic ones) and of the program's callbacks (CALLBACK): __stdcall and
// __cdecl on 32-bit Windows, where they differ; one convention here. Every
// declaration carries the one that Windows documents for it, and the
// Windows builds hold them to it (tests/windows/winhost_conformance.py).
#define WINAPI
#define WINAPIV
#define CALLBACK
#define APIENTRY

// In C++ the empty list means no arguments, so a result of GetProcAddress must be cast to the
// procedure's real signature before it is called.
typedef INT_PTR (WINAPI* FARPROC)();


// BOOL is an int, and calls may answer success with any nonzero value, so test results against
// zero and not against TRUE.
#define TRUE 1
#define FALSE 0
// The count includes the terminating null, which leaves 259 characters for the path.
#define MAX_PATH 260

// Both arguments are cut to a byte first, and the shift binds tighter than the OR: MAKEWORD(0x34,
// 0x12) is 0x1200 | 0x34 = 0x1234.
#define MAKEWORD(low, high) ((WORD)(((BYTE)((DWORD_PTR)(low) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(high) & 0xff))) << 8))
// The high half becomes a DWORD before the shift, so 0x8000 and above do not shift into the sign
// of an int. The result is signed: MAKELONG(0x5678, 0x1234) is 0x12345678, while a high half of
// 0x8000 or more gives a negative LONG that sign-extends when widened to LPARAM.
#define MAKELONG(low, high) ((LONG)(((WORD)((DWORD_PTR)(low) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(high) & 0xffff))) << 16))
// The result is unsigned. A coordinate of -5 packed in an LPARAM comes out as 0xFFFB, or 65531,
// and needs a cast to short to get its sign back.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// This takes bits 16 to 31, not the top of a 64-bit value: the mask drops whatever sign extension
// put above them. HIWORD(0x12345678) is 0x1234.
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))

// ---------------------------------------------------------------------------
// Error codes (GetLastError and the registry's results).
#define ERROR_SUCCESS 0L
// The value is the same as ERROR_SUCCESS, so the two cannot both be cases of one switch.
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DRIVE 15L
#define ERROR_NOT_SAME_DEVICE 17L
// This is how FindNextFileA reports the normal end of a search; another code after its FALSE is a
// real failure.
#define ERROR_NO_MORE_FILES 18L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_BAD_NETPATH 53L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
// Registry queries answer this when the caller's buffer is too small; they do not use
// ERROR_INSUFFICIENT_BUFFER.
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_IO_FAILED 1016L
#define ERROR_KEY_DELETED 1018L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

extern "C++" {

// Read the code directly after the call that failed, since a later call may replace it.
DWORD WINAPI GetLastError();
// The system's text for an error code (FORMAT_MESSAGE_FROM_SYSTEM).
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
// Combine this with FORMAT_MESSAGE_IGNORE_INSERTS when no arguments are given: some system texts
// hold %1-style inserts, which cannot be filled from a null list.
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list* Arguments);
// Setting zero beforehand tells a genuine zero result from a failure in calls such as
// SetWindowLongA, whose return value is the previous contents.
void WINAPI SetLastError(DWORD errorCode);

// ---------------------------------------------------------------------------
// Files: the 16-bit-compatible family. An HFILE is a small handle number; it
// may be passed where a HANDLE is asked for, as (HANDLE)(LONG_PTR)hFile.
#define HFILE_ERROR ((HFILE)-1)
// The access mode is a number in the low bits, not a set of flags: OF_READ is zero and cannot be
// tested with &, and OF_READ | OF_WRITE is 1, which is write-only, not OF_READWRITE.
#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
// The sharing modes are also one number, held in bits 4 to 6. Pick one: OF_SHARE_EXCLUSIVE |
// OF_SHARE_DENY_WRITE would be 0x30, which means OF_SHARE_DENY_READ.
#define OF_SHARE_COMPAT 0x00000000
#define OF_SHARE_EXCLUSIVE 0x00000010
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_SHARE_DENY_READ 0x00000030
#define OF_SHARE_DENY_NONE 0x00000040
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
// Every bit is set, so compare with this value before testing a single attribute; otherwise a
// missing file passes the FILE_ATTRIBUTE_DIRECTORY test.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// CreateFileA and FindFirstFileA report failure with this value, while CreateMutexA reports it
// with null. A null check alone misses a failed open.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// The two halves form a 64-bit count of 100-nanosecond steps since the start of 1601. Widen the
// high half before shifting it by 32. The struct is aligned for DWORDs only, so its address should
// not be read as a 64-bit integer's.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The size is ((uint64_t)nFileSizeHigh << 32) | nFileSizeLow. A high part of 1 with a low part
    // of 0 is 4294967296 bytes, which the low part alone would show as empty.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // This is the bare name without its folder, so the searched folder must be put in front of it
    // before the file is opened or deleted.
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1

// readWrite is one OF_ access mode ORed with one OF_SHARE_ mode. Failure is HFILE_ERROR; zero is
// not the failure value.
HFILE WINAPI _lopen(LPCSTR pathName, int readWrite);
// An existing file is cut to zero length, unlike CreateFileA with CREATE_NEW, which refuses to
// touch it.
HFILE WINAPI _lcreat(LPCSTR pathName, int attribute);
// Zero means end of file, and a count below the one asked for is normal near the end. Failure is
// HFILE_ERROR seen as a UINT, 0xFFFFFFFF, so a test for less than zero does not catch it.
UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT bytes);
// The buffer is counted, so nulls in it are written like other bytes. A count of zero is not a
// no-op: it cuts or extends the file to the current position.
UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT bytes);
// The new position is counted from the start of the file, so _llseek(file, 0, FILE_END) gives the
// file's size. Both offset and result are signed 32-bit numbers, which limits this family to files
// below 2 GB.
LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
HFILE WINAPI _lclose(HFILE file);
// Only CREATE_NEW is made; the handle is an HFILE's, closed with _lclose.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

BOOL WINAPI DeleteFileA(LPCSTR fileName);
// An existing target makes the move fail; it is not replaced. The caller deletes or renames the
// old file first.
BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);
// The name may hold wildcards, and a folder search also yields "." and "..", which a recursive
// walk has to skip. The handle goes back through FindClose, not CloseHandle.
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
BOOL WINAPI FindClose(HANDLE findFile);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
// A null pointer leaves that time as it is. The times are UTC, so a local time has to pass through
// LocalFileTimeToFileTime first.
BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// Two handles refer to the same file when the volume serial number and both halves of the file
// index are equal, whatever paths they were opened by.
typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

// The C run-time's folder calls: 0 on success, -1 on failure.
int _mkdir(const char* dirName);
// The current folder belongs to the whole process, so a change affects how every later relative
// path is resolved.
int _chdir(const char* dirName);
// The result is the length without the null when the path fits, but the needed size with the null
// when it does not. C:\TEMP has 7 characters: a buffer of 8 gives 7, and a buffer of 7 gives 8
// with no path stored. A result at or above bufferLength therefore means failure to fit.
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
// The result follows the same sizing rule as GetCurrentDirectoryA. filePart is set to point into
// buffer, so it lives only as long as that buffer, and is null when the path ends in a backslash.
// The file need not exist.
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

// ---------------------------------------------------------------------------
// Times.
BOOL WINAPI DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime);
// FAT dates are local time, so a stamp taken from an archive goes through DosDateTimeToFileTime,
// then this call, then SetFileTime. Leaving this step out shifts the file's time by the zone's
// offset.
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
// The count wraps to zero after about 49.7 days. Subtract as DWORDs to measure an interval: from
// 0xFFFFFFF0 to 0x10 gives 0x20, or 32 ms, while comparing the two readings directly goes wrong.
DWORD WINAPI GetTickCount();
// No messages are dispatched during the sleep, so the process's windows neither repaint nor answer
// input until it ends.
void WINAPI Sleep(DWORD milliseconds);

// ---------------------------------------------------------------------------
// Text in the ANSI and OEM code pages.
LPSTR WINAPI CharNextA(LPCSTR current);
// The start is needed because a byte alone does not show whether it is the second half of a
// double-byte character. At the start itself, the start is returned.
LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR current);
// The answer is about a byte at a character boundary only. In some code pages, Japanese 932 among
// them, a trail byte may equal a backslash, so paths are to be scanned with CharNextA and not byte
// by byte.
BOOL WINAPI IsDBCSLeadByte(BYTE testChar);
BOOL WINAPI OemToCharA(LPCSTR source, LPSTR destination);
BOOL WINAPI CharToOemA(LPCSTR source, LPSTR destination);

// Code pages and flags of the wide conversions.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
// With this flag, bytes that are not valid in the code page make the conversion fail with
// ERROR_NO_UNICODE_TRANSLATION, so the caller can detect them.
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400
// A length of -1 means null-terminated input, and the null is then converted and counted: "abc"
// gives 4. With an explicit length of 3 the result is 3 and no null is written. An output size of
// zero stores nothing and returns the size needed.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                               int cchWideChar);
// The length rules are those of MultiByteToWideChar. For CP_UTF8, lpDefaultChar and
// lpUsedDefaultChar must both be null, or the call fails.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                               int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
int WINAPI lstrcmpiA(LPCSTR string1, LPCSTR string2);
int WINAPI lstrlenA(LPCSTR string);
LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
// maxLength counts the null, so copying "ABCDE" with 4 gives "ABC". Unlike strncpy, it ends a
// shortened copy with a null and does not pad a short one.
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength);
LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source);
// The string is changed in place, so a literal must not be passed. A value whose bits above the
// low word are zero is taken as one character, and its uppercase form is returned in the pointer.
LPSTR WINAPI CharUpperA(LPSTR string);
int WINAPI wvsprintfA(LPSTR output, LPCSTR format, va_list arguments);
// Output is limited to 1024 bytes including the null, and the call is not told the buffer's size,
// so the buffer must fit the longest possible result. Floating-point formats are not supported.
int WINAPIV wsprintfA(LPSTR output, LPCSTR format, ...);

// ---------------------------------------------------------------------------
// Registry.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// The cast through LONG makes the number negative, so on a 64-bit host it sign-extends to
// 0xFFFFFFFF80000001. A comparison must use the same macro, as a plain 0x80000001 would not be
// equal.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// This is READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY: 0x20000 + 0x1 +
// 0x8 + 0x10. KEY_WRITE is built the same way from 0x20000 + 0x2 + 0x4, so it does not grant
// reading.
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE 0x00020019
#define KEY_ALL_ACCESS 0x000F003F

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// The registry calls return their error code directly; compare the result with ERROR_SUCCESS and
// do not ask GetLastError.
LONG WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// Missing keys along the path are created too. The disposition tells whether the last key is new,
// which an undo needs so as not to remove a key that was there before.
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                     REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                     LPDWORD disposition);
LONG WINAPI RegCloseKey(HKEY key);
// This reads the key's unnamed default value as text. Its size is a signed LONG, unlike the DWORD
// that RegQueryValueExA takes.
LONG WINAPI RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG dataSize);
// dataSize is the buffer's size on entry and the data's size on return, so it must be set again
// before each call in a loop. Null data asks for the size only. Stored text may lack its null, so
// the reader must not rely on one.
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
LONG WINAPI RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD dataSize);
// For text types dataSize includes the null: "abc" is stored with 4.
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
// Windows NT refuses to delete a key that still has subkeys, so a tree is removed from its deepest
// keys upward.
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Indexes run from 0 until ERROR_NO_MORE_ITEMS. Deleting a subkey moves the later ones down, so a
// deleting loop asks for index 0 again instead of counting up, which would skip every second key.
LONG WINAPI RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize);

// ---------------------------------------------------------------------------
// Profile (INI) files.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned,
                               DWORD size, LPCSTR fileName);
// A null value deletes the key, and a null key deletes the whole section, so a null passed by
// accident removes settings. A file name without a path refers to the Windows folder, not the
// current one.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned,
                        DWORD size);

// ---------------------------------------------------------------------------
// Atoms.
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Global atoms are counted: adding a name that exists raises its count and returns the same atom.
// Each add needs its own GlobalDeleteAtom, because the atoms outlive the process.
ATOM WINAPI GlobalAddAtomA(LPCSTR name);
// Finding an atom does not raise its count, so the result must not be deleted on the strength of
// this call. Zero means that the name is not there.
ATOM WINAPI GlobalFindAtomA(LPCSTR name);
ATOM WINAPI GlobalDeleteAtom(ATOM atom);

// ---------------------------------------------------------------------------
// Mutexes. A named one is shared by the machine's processes while any of
// them holds a handle; CloseHandle closes mutex handles only.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
// CreateMutexA also returns a valid handle when the name already exists; only ERROR_ALREADY_EXISTS
// from GetLastError tells the second instance from the first. The first must keep its handle open
// for as long as it wants to be noticed.
BOOL WINAPI CloseHandle(HANDLE object);

// ---------------------------------------------------------------------------
// System information and modules.
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
    // The caller sets this to sizeof(OSVERSIONINFOA), 5 * 4 + 128 = 148, before calling
    // GetVersionExA, which fails otherwise.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    // On Windows 95 and its successors only the low word is the build number; the high word
    // repeats the major and minor version.
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA versionInformation);
// A null name gives the program's own module. The call adds no reference, so its result must not
// be passed to FreeLibrary.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
HMODULE WINAPI LoadLibraryA(LPCSTR libFileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// Once the last reference is gone, addresses got from GetProcAddress for this module are invalid
// and must not be called.
BOOL WINAPI FreeLibrary(HMODULE libModule);

// ---------------------------------------------------------------------------
// Memory.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// With GMEM_FIXED the returned value is the memory's address itself. With GMEM_MOVEABLE it is a
// handle, and GlobalLock must supply the address.
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
// FALSE is also the normal answer when the last lock is released; GetLastError is then NO_ERROR.
// Treating FALSE as failure is wrong without that check.
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
// This leads from a locked address back to its handle, so code that kept only the pointer can
// still unlock and free the block.
HGLOBAL WINAPI GlobalHandle(LPCVOID memory);
// Success is null; on failure the handle comes back.
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);

// ---------------------------------------------------------------------------
// Resources.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// A name whose bits above the low 16 are zero is a number and not a string, so it must be tested
// with this before it is read as text.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
// Strings are stored in blocks of 16, and the block's number is id / 16 + 1. String 100 is entry 4
// of block 7, so a string's id cannot be given to FindResourceA directly.
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_MANIFEST MAKEINTRESOURCEA(24)

// The usual path is FindResourceA, SizeofResource, LoadResource, then LockResource for the
// address. The data belongs to the module, so it is not freed, and it has no terminator beyond its
// stated size.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resourceInfo);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resourceInfo);
LPVOID WINAPI LockResource(HGLOBAL resourceData);
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);

// ---------------------------------------------------------------------------
// Version information.
#define VS_FFI_SIGNATURE 0xFEEF04BDL

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    // Each DWORD holds two version parts, the more significant in its high word: 4.72 is
    // 0x00040048. Compare the MS parts first and the LS parts only when those are equal.
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// Zero means that the file has no version information or could not be read. Otherwise allocate
// that many bytes, fill them with GetFileVersionInfoA, and query the block with VerQueryValueA.
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
// The result points into block and is not a copy, so the block must outlive it. The sub-block "\"
// gives the VS_FIXEDFILEINFO.
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

// ---------------------------------------------------------------------------
// Processes. WinExec answers a value above 31 on success, else an error code.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// The call does not wait for the started program to finish, so files that program uses may still
// be in use on return. A program path with spaces has to be quoted in cmdLine.
UINT WINAPI WinExec(LPCSTR cmdLine, UINT cmdShow);

// ---------------------------------------------------------------------------
// Windows and messages. One thread and one message queue per process; a
// window handle is a 32-bit number, as on Windows.
typedef LRESULT (CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// right and bottom lie just outside the area: left 10 and right 110 are 100 pixels wide, the last
// of them at 109.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // A system colour may stand in for a brush as (HBRUSH)(COLOR_x + 1). The one is added because
    // COLOR_SCROLLBAR is 0 and would look like no brush at all.
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

// Size and position are stored in the reverse of CreateWindowExA's argument order. A pointer to
// this struct is the lParam of WM_NCCREATE and WM_CREATE, and lpCreateParams carries the caller's
// param.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

#define ERROR_INVALID_INDEX 1413L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_NOT_CHILD_WINDOW 1442L
#define ERROR_WINDOW_NOT_DIALOG 1420L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_INVALID_MESSAGE 1002L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_MR_MID_NOT_FOUND 317L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_GLOBALCLASS 0x4000

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
// This is WS_BORDER | WS_DLGFRAME, so a window with only a border passes a nonzero test; check
// (style & WS_CAPTION) == WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX. The meaning
// depends on whether the window is a control or has a title bar.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define CW_USEDEFAULT ((int)0x80000000)

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// This message ends a loop instead of reaching a window procedure: GetMessageA returns zero for
// it. Request it with PostQuitMessage.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
// This is the last message a window gets, so data attached to the window can be freed here but not
// earlier if later messages still use it.
#define WM_NCDESTROY 0x0082
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
// TRUE lets the dialog set the focus to its first control. A procedure that has set the focus
// itself returns FALSE, or its choice is overridden.
#define WM_INITDIALOG 0x0110
#define WM_ENTERIDLE 0x0121
#define MSGF_DIALOGBOX 0
// The low word of wParam is the control's id, the high word its notification code, and lParam the
// control's handle. Check the code as well as the id, since an edit control sends several.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSTATIC 0x0138
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// Numbers from here belong to each window class, so the same value means different things to
// different windows: DM_SETDEFID is 0x401 to a dialog, and another class may use 0x401 for itself.
#define WM_USER 0x0400
#define WM_APP 0x8000

#define SC_CLOSE 0xF060

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// The indexes equal the GWL_ ones; the calls differ in width. A pointer must go through the Ptr
// calls, as the LONG of SetWindowLongA would lose its upper half on a 64-bit host.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

// A dialog's own slots. SetWindowLongA and GetWindowLongA take them at their
// 32-bit offsets (DWL_), the pointer-sized calls at their 64-bit ones (DWLP_);
// both name the same slots, and the message result is the same in either.
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
// With an 8-byte LRESULT this is 16 and DWLP_DLGPROC is 8, the same number as DWL_USER. An index
// is therefore valid only with the calls of its own family.
#define DWLP_USER ((int)(2 * sizeof(LRESULT)))
#define DLGWINDOWEXTRA 30

// These flags switch things off. With none of them, SetWindowPos moves, resizes, reorders and
// activates the window at once, and x, y, cx and cy must all be meaningful.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYCAPTION 4

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)

ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass);
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wndClass);
// The window procedure already runs during this call, with WM_NCCREATE and WM_CREATE among its
// messages, so it cannot rely on a variable that receives the returned handle. For a child window,
// menu carries the control's id.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// On Windows this name is a macro over CreateWindowExA, so code that takes its address compiles
// only on the host.
HWND WINAPI CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A procedure replaced by subclassing is called through this and not directly, because the value
// that SetWindowLongPtrA returned need not be a plain function address.
LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG WINAPI GetWindowLongA(HWND window, int index);
LONG WINAPI SetWindowLongA(HWND window, int index, LONG newLong);
LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR newLong);
int WINAPI GetClassNameA(HWND window, LPSTR className, int maxCount);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount);
// The length leaves out the null, so the buffer for GetWindowTextA needs one more byte.
int WINAPI GetWindowTextLengthA(HWND window);
// The result is the earlier state, not success: nonzero means that the window was disabled before.
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
BOOL WINAPI IsWindowEnabled(HWND window);
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI IsWindowVisible(HWND window);
// A waiting WM_PAINT is sent straight to the procedure, past the queue. This shows progress during
// long work that does not return to the message loop.
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL WINAPI ValidateRect(HWND window, const RECT* rect);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
// For a popup window this answers the owner, not a parent, so it cannot tell a child from an owned
// window by itself.
HWND WINAPI GetParent(HWND window);
HWND WINAPI GetWindow(HWND window, UINT command);
HWND WINAPI GetActiveWindow();
HWND WINAPI SetActiveWindow(HWND window);
HWND WINAPI GetForegroundWindow();
BOOL WINAPI SetForegroundWindow(HWND window);
int WINAPI GetSystemMetrics(int index);
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName);
HWND WINAPI GetFocus();
HWND WINAPI SetFocus(HWND window);
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// The call returns only after the window procedure has handled the message, so pointers to local
// buffers may be passed.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The call returns before the message is handled, so memory that its parameters point to must live
// until then.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
// FALSE means that nothing is waiting; the call does not block. WM_QUIT comes back as an ordinary
// TRUE, so the loop must look for it, and an inner loop must post it again for the outer one.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// The result has three cases: above zero for a message, zero for WM_QUIT and -1 for an error. A
// loop tests for > 0, since -1 also counts as true.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// The key message itself stays unchanged; a WM_CHAR is posted beside it. Without this call before
// DispatchMessageA, edit controls get no typed text.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// With a window, reusing an id replaces that timer. With a null window the id is ignored and a new
// one is returned, which KillTimer then needs.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);
BOOL WINAPI MessageBeep(UINT type);

// ---------------------------------------------------------------------------
// Dialogs and controls. Templates are the binary DLGTEMPLATE and DLGTEMPLATEEX
// images of compiled resources.
typedef INT_PTR (CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#pragma pack(push, 2)
// Packing by 2 gives 18 bytes, 4 + 4 + 2 + 4 * 2, where natural alignment would pad to 20 and
// misread the resource. Variable-length menu, class and title data follow directly, so the first
// item is not found by adding sizeof.
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;

// This is also 18 bytes, yet each item in a template starts on a 4-byte boundary. A walk over the
// items must round the address up after the previous item's variable-length data.
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_CENTER 0x0800L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define IDOK 1
// Escape and the close box send this id in WM_COMMAND even when the dialog has no such button, so
// a dialog procedure must handle it to be closable that way.
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// DM_GETDEFID puts this in the high word of its result when the low word holds a default button's
// id; without it the low word is not to be used.
#define DC_HASDEFID 0x534B

#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_LEFTNOWORDWRAP 0x0000000CL
// The low bits are one number, not flags: SS_ICON is 3, which is also SS_CENTER | SS_RIGHT. Mask
// with this and compare; BS_TYPEMASK serves buttons the same way.
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L

#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_GROUPBOX 0x00000007L
#define BS_TYPEMASK 0x0000000FL
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define STN_CLICKED 0

// The dialog is modeless: the call returns at once, the caller's loop must pass messages through
// IsDialogMessageA, and the dialog is closed with DestroyWindow, not EndDialog.
HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam);
HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam);
// The call disables the owner and runs its own message loop until EndDialog, whose value it
// returns. A failure gives -1, so a dialog should not use that as a result.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam);
INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam);
// This only marks the dialog as finished; it closes after the procedure returns, so code after the
// call still runs.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
// This is for window procedures of private dialog classes. A DLGPROC must not call it, since it
// calls the DLGPROC in turn and would recurse.
LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// TRUE means that the message was handled in full; passing it on to TranslateMessage and
// DispatchMessageA as well would process it twice.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg);
HWND WINAPI GetDlgItem(HWND dialog, int id);
int WINAPI GetDlgCtrlID(HWND control);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// Widths are scaled by a quarter and heights by an eighth of the dialog font's base units. With a
// base of 8 by 16, a size of 50 by 14 becomes 50 * 8 / 4 = 100 by 14 * 16 / 8 = 28 pixels.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
LONG WINAPI GetDialogBaseUnits();
void WINAPI InitCommonControls();

// ---------------------------------------------------------------------------
// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
// The type holds several small numbers side by side. MB_YESNO | MB_ICONQUESTION is 0x24: this mask
// gives 4, the buttons, and MB_ICONMASK gives 0x20, the icon.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_MODEMASK 0x00003000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---------------------------------------------------------------------------
// GDI: painting into each window's pixels.
typedef void* HGDIOBJ;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA, *LPTEXTMETRICA;

// Red sits in the lowest byte, the reverse of the usual web notation: RGB(0x12, 0x34, 0x56) is
// 0x00563412.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFF

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// This value contains TA_RIGHT's bit, as TA_BASELINE contains TA_BOTTOM's, so compare the masked
// field and do not test single bits.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define GDI_ERROR 0xFFFFFFFFL

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define TRANSPARENT 1
#define OPAQUE 2

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// The call marks the update region as painted. A WM_PAINT handler that skips it, and does not
// validate the window otherwise, gets WM_PAINT again without end. Each call needs its EndPaint.
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
UINT WINAPI SetTextAlign(HDC dc, UINT align);
UINT WINAPI GetTextAlign(HDC dc);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC dc);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC dc);
int WINAPI SetBkMode(HDC dc, int mode);
BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
// With ETO_OPAQUE the rectangle is filled with the background colour even for a length of zero, so
// text and background can be drawn in one step.
BOOL WINAPI ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx);
BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF WINAPI GetPixel(HDC dc, int x, int y);
DWORD WINAPI GetSysColor(int index);
// The brush belongs to the system and must not be deleted, unlike one from CreateSolidBrush.
HBRUSH WINAPI GetSysColorBrush(int index);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HGDIOBJ WINAPI GetStockObject(int object);
// The previous object is returned and must be selected again before the new one is deleted,
// because an object still selected into a device context must not be deleted.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);

// ---------------------------------------------------------------------------
// Shell: the folder browser. Item lists come from the shell's allocator and
// go back to it.
typedef LONG HRESULT;
#define S_OK ((HRESULT)0L)
#define S_FALSE ((HRESULT)1L)
// The cast to a 32-bit LONG makes the value negative, which FAILED relies on; where long is 64
// bits, the bare constant is positive.
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
// S_FALSE is 1 and counts as success, so a comparison with S_OK is a stricter test than this.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, IID;
typedef const IID& REFIID;

// This is a COM interface: the order of the methods is the order of the table they are called
// through, so they must not be moved. There is no virtual destructor; a user ends with Release,
// not delete.
struct IMalloc {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* Alloc(SIZE_T bytes) = 0;
    virtual void* Realloc(void* memory, SIZE_T bytes) = 0;
    virtual void Free(void* memory) = 0;
    virtual SIZE_T GetSize(void* memory) = 0;
    virtual int DidAlloc(void* memory) = 0;
    virtual void HeapMinimize() = 0;
};
typedef IMalloc* LPMALLOC;

#pragma pack(push, 1)
typedef struct _SHITEMID {
    // The size counts these two bytes too, so the next item starts cb bytes after this one. A cb
    // of zero ends the list.
    WORD cb;
    BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
    SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
#pragma pack(pop)
typedef const ITEMIDLIST* LPCITEMIDLIST;

typedef int (CALLBACK* BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);

typedef struct _browseinfoA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    // This buffer needs MAX_PATH bytes. It gets the folder's display name only; the path comes
    // from SHGetPathFromIDListA.
    LPSTR pszDisplayName;
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFOA, *PBROWSEINFOA, *LPBROWSEINFOA;

#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_DONTGOBELOWDOMAIN 0x0002
#define BIF_STATUSTEXT 0x0004
#define BIF_RETURNFSANCESTORS 0x0008
// The callback gets this once the browser's window exists, which makes it the moment to send
// BFFM_SETSELECTIONA for a starting folder.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)

// Null means that the user cancelled. Otherwise the caller owns the list: read its path, free it
// with the Free of the allocator from SHGetMalloc, then Release the allocator.
LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA browseInfo);
HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc);
// The path buffer must hold MAX_PATH bytes. FALSE is the answer for items that are not in the file
// system, such as a printer.
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST idList, LPSTR path);

}  // extern "C++"

// The program's entry: winhost's start-up calls it with the instance, a null
// previous instance, the command-line tail and SW_SHOWDEFAULT; its result is
// the process's exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

#endif  // _WIN32
#endif  // WINHOST_WIN32_H
