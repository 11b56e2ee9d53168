#include "files/fileoperations.h"

FileOpResult FileOperations::transfer(bool copy, const QString& from, const QString& to) {
    const FileOpResult result = copy ? copyFile(from, to) : moveFile(from, to);
    if (result.ok() && from != to)
        m_undo.record(copy, from, to);
    return result;
}

FileOpResult FileOperations::remove(const QString& path) {
    // Steps that made this file or copied it stay listed: undoing them is
    // refused with the reason, as for a file deleted by another program.
    return deleteFile(path);
}
