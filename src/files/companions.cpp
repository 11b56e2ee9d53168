#include "files/companions.h"

#include "common/pathparts.h"
#include "files/freename.h"
#include "platform/photoformats.h"

namespace {

// The picture's name without its extension ("IMG_1" for "IMG_1.CR2").
QString baseOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString suffixOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

bool isTwinFormat(const QString& suffix) {
    static const QStringList formats{"jpg", "jpeg", "heic", "heif", "hif"};
    return formats.contains(suffix, Qt::CaseInsensitive);
}

bool isSidecarSuffix(const QString& suffix) {
    static const QStringList sidecars{"xmp", "pp3", "dop"};
    return sidecars.contains(suffix, Qt::CaseInsensitive);
}

} // namespace

QStringList companionNames(const QString& pictureName, const QStringList& folderEntries) {
    const QString base = baseOf(pictureName);
    const bool raw = isCameraRawName(pictureName);
    const bool twinKind = raw || isTwinFormat(suffixOf(pictureName));
    // A twin: same base name, one of the two a camera RAW, the other a RAW's
    // usual companion picture.
    QStringList twins;
    for (const QString& entry : folderEntries)
        if (twinKind && entry.compare(pictureName, Qt::CaseInsensitive) != 0 &&
            baseOf(entry).compare(base, Qt::CaseInsensitive) == 0 &&
            (raw ? isTwinFormat(suffixOf(entry)) : isCameraRawName(entry)))
            twins << entry;
    // Sidecars: "IMG_1.xmp", or the full name of the picture or of a twin
    // ("IMG_1.CR2.xmp").
    const QStringList owners = QStringList{base, pictureName} + twins;
    QStringList found = twins;
    for (const QString& entry : folderEntries)
        if (isSidecarSuffix(suffixOf(entry)) && owners.contains(baseOf(entry), Qt::CaseInsensitive))
            found << entry;
    return found;
}

QString companionTail(const QString& pictureName, const QString& companionName) {
    return companionName.mid(baseOf(pictureName).size());
}

QString companionTargetName(const QString& pictureName, const QString& newPictureName,
                            const QString& companionName) {
    return baseOf(newPictureName) + companionTail(pictureName, companionName);
}

QList<GroupMember> findCompanions(const QString& from, const QString& to) {
    const QString name = extractFileName(from);
    const QString folder = extractFilePath(from);
    QList<GroupMember> members;
    for (const QString& companion : companionNames(name, listFolderEntries(folder))) {
        QString target;
        if (!to.isEmpty())
            target = extractFilePath(to) + companionTargetName(name, extractFileName(to), companion);
        // Only the picture's extension changed: the companion stays as it is.
        if (target == folder + companion)
            continue;
        members.append({folder + companion, target});
    }
    return members;
}

FileOpResult transferGroup(bool copy, const QList<GroupMember>& members) {
    QList<GroupMember> done;
    for (const GroupMember& m : members) {
        const FileOpResult result = copy ? copyFile(m.from, m.to) : moveFile(m.from, m.to);
        if (result.ok()) {
            done.append(m);
            continue;
        }
        // Back in reverse order, so every name is free again when its file
        // returns.
        for (qsizetype i = done.size() - 1; i >= 0; --i) {
            if (copy)
                deleteFile(done[i].to);
            else
                moveFile(done[i].to, done[i].from);
        }
        FileOpResult stopped = result;
        stopped.message = QStringLiteral("\"%1\" could not be %2 to \"%3\", so none of its group "
                                         "was:\n%4")
                              .arg(m.from, copy ? QStringLiteral("copied") : QStringLiteral("moved"),
                                   m.to, result.message.isEmpty()
                                             ? QStringLiteral("the name is taken.")
                                             : result.message);
        return stopped;
    }
    return {};
}

QString companionList(const QList<GroupMember>& companions) {
    QStringList names;
    for (const GroupMember& m : companions)
        names << m.from;
    return names.join(QStringLiteral("\r\n"));
}
