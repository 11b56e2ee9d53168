#pragma once

#include <QStringList>

class Journal;

// Settles every operation the journal has an intent but no outcome for, as
// left by a crash or a power cut, from what is on disk: a move cut off after
// its copy was complete is finished, a half-made copy is removed, and each
// picture is left existing once with its own bytes. Nothing is deleted whose
// bytes are not also somewhere else. Returns one line per settled operation.
QStringList recoverUnfinished(Journal& journal);

// Whether name is one of the hidden files a copy to another file system is
// written to before it gets its name.
bool isTransferTemporary(const QString& name);
