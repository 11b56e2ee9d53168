#pragma once

#include <QString>

class QFile;

// Opens path for reading only when it is a regular file. A FIFO would block
// the open until a writer comes, and a device such as /dev/zero never ends,
// so the type is checked on the file opened without blocking: a swap behind
// our back cannot slip one in. On failure, why says what was wrong.
enum class OpenedFile { Regular, CannotOpen, NotRegular };
OpenedFile openRegularFile(QFile& file, const QString& path, QString* why = nullptr);
