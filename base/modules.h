// The program's optional parts (mail client, sound), loaded from their modules on first use so
// that start-up pays only for what every user needs.
#pragma once

#include <QFunctionPointer>

namespace Modules {

// The function `symbol` of module `name` (e.g. "tavik_mail"), looked up beside the program, in
// its build tree, and where an installation puts its modules. Loads the module once; throws
// TavikError saying why when it cannot.
QFunctionPointer resolve(const char* name, const char* symbol);

} // namespace Modules
