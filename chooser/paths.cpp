/*
 * Path helpers for the chooser, working on '/'-separated paths: joining, testing containment,
 * picking a drive root and building the chain of ancestors.
 */
#include "paths.h"

namespace chooser {

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool isUnder(const QString& path, const QString& root)
{
    if (path == root)
        return true;
    if (root.isEmpty())
        return false;
    // The trailing slash keeps "/media/usb2" from counting as under "/media/usb"; "/" already ends
    // in one.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

QString rootOf(const QString& path, const QStringList& roots, const QString& fallback)
{
    QString best;
    for (const QString& root : roots)
        if (isUnder(path, root) && root.size() > best.size())
            best = root;
    return best.isEmpty() ? fallback : best;
}

QStringList folderChain(const QString& path, const QString& root, const QString& fallback)
{
    const QString top = isUnder(path, root) ? root : fallback;
    QStringList chain{top};
    QString walked = top;
    // For path "/home/a/b" and root "/", the chain is "/", "/home", "/home/a", "/home/a/b".
    for (const QString& part : path.mid(top.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = joinPath(walked, part);
        chain << walked;
    }
    return chain;
}

QStringList mergeRoots(const QStringList& fileSystemRoots, QStringList volumes)
{
    volumes.sort();
    QStringList roots = fileSystemRoots + volumes;
    // File-system roots keep their order ahead of the sorted volumes, and a repeated root keeps
    // only its first place.
    roots.removeDuplicates();
    return roots;
}

} // namespace chooser
