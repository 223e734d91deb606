#pragma once
// The chooser's path logic, without widgets or the file system: paths are
// absolute, clean and use "/" (as QDir::cleanPath gives them).
#include <QString>
#include <QStringList>

namespace chooser {

// A folder path and a file name joined with exactly one "/".
QString joinPath(const QString& folder, const QString& name);

// True when path is root itself or lies inside it ("/mnt" holds "/mnt/a" but
// not "/mnta").
bool isUnder(const QString& path, const QString& root);

// The root of the roots that holds path, the longest when several do;
// fallback when none does.
QString rootOf(const QString& path, const QStringList& roots, const QString& fallback);

// The folder chain the folder list shows: root, then every folder from root
// down to path ({"/", "/home", "/home/a"}). A path outside root is shown from
// fallback instead.
QStringList folderChain(const QString& path, const QString& root, const QString& fallback);

// The drive list: the file-system roots in their order, then the mounted
// volumes sorted, each root once.
QStringList mergeRoots(const QStringList& fileSystemRoots, QStringList volumes);

} // namespace chooser
