#pragma once

#include <QString>
#include <functional>
#include <optional>

// File operations with the guarantees users trust from mv and cp: an existing
// file is never replaced, not even one that appears while we work, and a
// failure leaves the source untouched and no partial file behind.

struct FileOpResult {
    enum Status { Done, TargetExists, Failed };
    Status status = Done;
    // What to tell the user; empty when done.
    QString message;
    bool ok() const { return status == Done; }
};

// Renames or moves a file, also to another file system (copy, sync, publish,
// then remove the source). Keeps the modification time and permission bits.
FileOpResult moveFile(const QString& source, const QString& target);
// Copies a file to a new name, keeping its modification time and permission bits.
FileOpResult copyFile(const QString& source, const QString& target);
// Deletes a file for good.
FileOpResult deleteFile(const QString& path);
// Makes one folder; its parent must exist and it must not.
FileOpResult makeFolder(const QString& path);

// Rewriting a file in place, so that a cut-off write leaves it whole, the
// old content or the new: the new is written to a hidden file beside it
// (named as the transfers' temporaries, ".korvane-<process>-XXXXXX"),
// synced, and renamed over it.
// A free name for such a file in path's folder; nothing is made yet.
QString temporaryNameBeside(const QString& path);
// Makes temp (never over an existing file) holding bytes, synced, with the
// permission bits of `like` when that exists. Nothing is left on failure.
FileOpResult writeNewFile(const QString& temp, const QByteArray& bytes, const QString& like);
// Puts source in target's place in one step, replacing it, and syncs the
// folder. From another volume the bytes go through a synced temporary
// beside target, and source goes after.
FileOpResult replaceFile(const QString& source, const QString& target);
// Keeps the file at path also under `kept`: a second name on one volume,
// else a synced copy. Never replaces.
FileOpResult keepFile(const QString& path, const QString& kept);

struct FileAttributes {
    bool readOnly = false;
    bool system = false;
    bool hidden = false;
};
// The attributes of a file, or nothing when they cannot be read.
std::optional<FileAttributes> fileAttributes(const QString& path);

// What tells one file from another on its volume, whatever name reaches it:
// on a volume that ignores case, "a.XMP" and "a.xmp" give the same.
struct FileIdentity {
    quint64 volume = 0;
    quint64 file = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the entry at path when it is no folder, or nothing when
// there is none.
std::optional<FileIdentity> fileIdentity(const QString& path);

// Whether a file is there under exactly this name, as its folder's listing
// shows it: on a volume that ignores case a lookup finds other spellings too.
bool isListedExactly(const QString& path);

// Tests only: runs just before a file is published under its target name
// (for a move across file systems also before the first, refused attempt).
void setBeforePublishHook(std::function<void(const QString& target)> hook);
// Tests only: runs when a move across file systems has published its copy
// and not yet removed the original.
void setAfterPublishHook(std::function<void(const QString& target)> hook);
// Tests only: runs when a rename without the kernel's no-replace flag has
// linked the new name and not yet unlinked the old one.
void setAfterLinkHook(std::function<void(const QString& target)> hook);
// Tests only: runs when a rename that changes only the case of a name on a
// volume that ignores case has parked the file under a name of its own.
void setAfterParkHook(std::function<void(const QString& target)> hook);
// Tests only: renames behave as on a file system without the no-replace
// flag (NFS, some FUSE volumes), taking the hard-link way.
void refuseNoReplaceRenamesForTests(bool refuse);
