#pragma once

#include <QImage>
#include <QString>

// Thumbnails in the desktop's shared cache, as file managers and other
// viewers keep them: $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,
// xx-large} for 128, 256, 512 and 1024 pixels, each a PNG named by the MD5
// of the file's URI that tells the URI and modification time it was made
// from. One made by any program that follows the same rules serves us, and
// ours serve them.

// Fresh thumbnail for the file from the shared cache, or a null image. Any thread.
QImage cachedThumbnail(const QString& absolutePath, int sizePx); // sizePx 128, 256, 512 or 1024

// Makes one, stores it in the shared cache (or records the failure in fail/), returns it;
// null with *why on failure. Worker threads only.
// A file that failed before and has not changed since is not tried again. A
// thumbnail made but not stored (the cache cannot be written) is returned,
// with *why telling what kept it out of the cache.
QImage makeThumbnail(const QString& absolutePath, int sizePx, QString* why = nullptr);

// The file URI the cache names the file by: file:// and the absolute path,
// its bytes outside the unreserved set percent-encoded.
QByteArray thumbnailUri(const QString& absolutePath);

// Where the cache keeps the file's thumbnail of sizePx pixels (empty for
// another size), and where its failure is recorded.
QString thumbnailFile(const QString& absolutePath, int sizePx);
QString thumbnailFailFile(const QString& absolutePath);

// The cache's own folder, $XDG_CACHE_HOME/thumbnails.
QString thumbnailCacheFolder();
