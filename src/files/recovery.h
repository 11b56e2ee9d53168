#pragma once

#include <QStringList>

class Journal;

// Settles every operation the journal has an intent but no outcome for and
// whose writer is gone, as left by a crash, a power cut or an outcome that
// could not be written, from what is on disk: a move cut off after its copy
// was complete is finished, a half-made copy is removed, and each picture is
// left existing once with its own bytes. A name is only ever removed when
// another, distinct file holds the bytes the intent recorded; a record that
// does not hold up (a relative path, one name for both ends, an unknown
// kind) changes nothing. Returns one line per settled operation.
QStringList recoverUnfinished(Journal& journal);

// Whether name is one of the hidden files a transfer makes on its way: a
// copy being written before it gets its name, or a file parked during a
// rename that changes only the case of its name.
bool isTransferTemporary(const QString& name);
