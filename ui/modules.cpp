/*
 * Works out the modules' folder from the program's own folder and opens a module there with
 * dlopen. The LoadedModule returned carries the handle, and entry() looks up symbols in it; when
 * either step fails, dlerror's text is kept in error.
 */
#include "modules.h"

#include <QCoreApplication>
#include <QDir>
#include <dlfcn.h>

QString moduleFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/zorvak"));
}

LoadedModule loadModule(const QString& folder, const QString& name)
{
    LoadedModule module;
    // The name "zorvak-sound" becomes libzorvak-sound.so in the folder, in the file system's byte
    // encoding.
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("lib%1.so").arg(name)));
    // RTLD_NOW: a module that cannot be linked fails here, not at a later call.
    module.handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module.handle) {
        const char* why = dlerror();
        module.error = why ? QString::fromLocal8Bit(why) : QString::fromLocal8Bit(path) + QStringLiteral(": not loaded");
    }
    return module;
}

void* LoadedModule::entry(const char* symbol)
{
    if (!handle)
        return nullptr;
    // Clears any earlier error, so the dlerror() below reports only this lookup.
    dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) {
        const char* why = dlerror();
        error = why ? QString::fromLocal8Bit(why) : QString::fromLatin1(symbol) + QStringLiteral(": not found");
    }
    return address;
}
