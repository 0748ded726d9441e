// The program's optional parts, loaded on first use so that start-up pays only for what every
// user needs: the mail client as a module, and on Linux the chime's player as a program of its
// own.
#pragma once

#include <QFunctionPointer>
#include <QString>

namespace Modules {

// The function `symbol` of module `name` (e.g. "tavik_mail"), looked up beside the program, in
// its build tree, and where an installation puts its modules. Loads the module once; throws
// TavikError saying why when it cannot.
QFunctionPointer resolve(const char* name, const char* symbol);

// The path of helper program `name` (e.g. "tavik-chime"), looked up beside the program, in its
// build tree, and where an installation puts its helpers; throws TavikError when there is none.
QString helper(const char* name);

} // namespace Modules
