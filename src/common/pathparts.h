#pragma once

#include <QString>

// Which characters end a folder in a path. On Windows both slashes and the
// drive colon do; elsewhere only "/" does and "\" is an ordinary character.
enum class PathStyle { Windows, Posix };

constexpr PathStyle nativePathStyle() {
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

// The folder of a path: up to its last separator, which is dropped unless it
// is the root's own ("C:\", "/", "//").
QString extractFileDir(const QString& path, PathStyle style = nativePathStyle());
// Up to and including the last separator.
QString extractFilePath(const QString& path, PathStyle style = nativePathStyle());
// After the last separator.
QString extractFileName(const QString& path, PathStyle style = nativePathStyle());
// From the last "." after the last separator, dot included; empty when none.
QString extractFileExt(const QString& path, PathStyle style = nativePathStyle());

// The separator used when joining a folder and a file name.
QChar pathSeparator(PathStyle style = nativePathStyle());
