#pragma once

#include <QString>

class FileOperations;

// What the rename dialog works on, shared with the commands that show it.
struct RenameSession {
    // The file the dialog renames or copies.
    QString CurrentFile;
    // Where the dialog's folder list opens; follows the last result.
    QString RenameDir;
    FileOperations* operations = nullptr;
};
