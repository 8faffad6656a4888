// The Windows constants that resource scripts name (window, dialog and
// control styles, version-file values, languages, resource types), with
// their documented values, so that scripts need no system header.
#ifndef TOOLS_KVRC_BUILTIN_CONSTANTS_H
#define TOOLS_KVRC_BUILTIN_CONSTANTS_H

#include <cstdint>

namespace kvrc {

struct BuiltinConstant {
    const char* name;
    uint32_t value;
};

extern const BuiltinConstant kBuiltinConstants[];
extern const unsigned kBuiltinConstantCount;

}  // namespace kvrc

#endif
