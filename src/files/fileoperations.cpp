#include "files/fileoperations.h"

QList<GroupMember> FileOperations::companionsOf(const QString& path, const QString& to) const {
    return m_moveCompanions ? findCompanions(path, to) : QList<GroupMember>();
}

FileOpResult FileOperations::transfer(bool copy, const QString& from, const QString& to) {
    // The picture first: a taken name for it is the usual refusal.
    const QList<GroupMember> companions = from != to ? companionsOf(from, to) : QList<GroupMember>();
    m_lastCompanions.clear();
    const FileOpResult result = companions.isEmpty()
                                    ? (copy ? copyFile(from, to) : moveFile(from, to))
                                    : transferGroup(copy, QList<GroupMember>{{from, to}} + companions);
    if (result.ok() && from != to) {
        m_undo.record(copy, from, to, companions);
        m_lastCompanions = companions;
    }
    return result;
}

FileOpResult FileOperations::remove(const QString& path) {
    // Steps that made this file or copied it stay listed: undoing them is
    // refused with the reason, as for a file deleted by another program.
    const QList<GroupMember> companions = companionsOf(path);
    m_lastCompanions.clear();
    const FileOpResult result = deleteFile(path);
    if (!result.ok())
        return result;
    // A delete cannot be taken back; the companions go once the picture has.
    for (const GroupMember& c : companions)
        if (deleteFile(c.from).ok())
            m_lastCompanions.append(c);
    return result;
}
