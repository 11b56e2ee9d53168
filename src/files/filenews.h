#pragma once

#include "files/undostack.h"

#include <QString>

// The one line the status line shows for a few seconds after a file command,
// telling what happened. undoKey names the key that takes it back; empty
// when there is none.

// A rename, move or copy of `from` to `to`, with `companions` files along.
QString transferNews(bool copy, const QString& from, const QString& to, qsizetype companions,
                     const QString& undoKey);
// A delete, into the trash or for good.
QString deleteNews(const QString& path, bool toTrash, qsizetype companions, const QString& undoKey);
// A step taken back.
QString undoNews(const FileStep& step);
// Filing into the folder that already holds the picture.
QString alreadyFiledNews(const QString& path);
