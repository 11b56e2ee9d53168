#include "files/companions.h"

#include "common/pathparts.h"
#include "files/freename.h"
#include "platform/photoformats.h"

#include <optional>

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

const QStringList& sidecarSuffixes() {
    static const QStringList sidecars{"xmp", "pp3", "dop"};
    return sidecars;
}

bool isSidecarSuffix(const QString& suffix) {
    return sidecarSuffixes().contains(suffix, Qt::CaseInsensitive);
}

// Every spelling of text in upper and lower case ("xmp", "Xmp" ... "XMP"),
// the given one first. A long text gets just itself, all lower and all upper.
QStringList caseVariants(const QString& text) {
    QList<qsizetype> letters;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].toLower() != text[i].toUpper())
            letters << i;
    QStringList variants{text};
    const auto add = [&](const QString& v) {
        if (!variants.contains(v))
            variants << v;
    };
    if (letters.size() > 5) {
        add(text.toLower());
        add(text.toUpper());
        return variants;
    }
    for (int mask = 0; mask < 1 << letters.size(); ++mask) {
        QString v = text;
        for (qsizetype bit = 0; bit < letters.size(); ++bit) {
            const qsizetype at = letters[bit];
            v[at] = mask >> bit & 1 ? v[at].toUpper() : v[at].toLower();
        }
        add(v);
    }
    return variants;
}

// Names as they may be spelt on disk: the base as given, in lower and in
// upper case; each extension in any case.
QStringList spellings(const QString& base, const QStringList& suffixes) {
    QStringList bases{base};
    for (const QString& b : {base.toLower(), base.toUpper()})
        if (!bases.contains(b))
            bases << b;
    QStringList names;
    for (const QString& suffix : suffixes)
        for (const QString& s : caseVariants(suffix))
            for (const QString& b : bases)
                names << b + u'.' + s;
    return names;
}

// The entries of a folder met while probing names in it; each file once,
// however many spellings reach it. A name met in two spellings tells a folder
// that ignores case, where the folder's listing has to name the files: a
// probed spelling is not the file's own name, and through FUSE (exfat-fuse,
// fusefat) each spelling even has an inode of its own.
class Probe {
public:
    Probe(QString folder, const QString& picture, bool watchCase)
        : m_folder(std::move(folder)), m_watchCase(watchCase) {
        if (const auto id = fileIdentity(m_folder + picture))
            m_seen << *id;
    }
    // The names among candidates that name a file not met before.
    QStringList take(const QStringList& candidates) {
        QStringList found;
        for (const QString& name : candidates) {
            if (m_ignoresCase)
                break;
            const auto id = fileIdentity(m_folder + name);
            if (!id)
                continue;
            // Two spellings answering is a folder that ignores case, unless
            // it lists both: then they are two files of a folder that minds it.
            if (m_watchCase && metInOtherCase(name) && !isListedExactly(m_folder + name)) {
                m_ignoresCase = true;
                break;
            }
            m_met << name;
            if (m_seen.contains(*id))
                continue;
            m_seen << *id;
            found << name;
        }
        return found;
    }
    bool ignoresCase() const { return m_ignoresCase; }

private:
    bool metInOtherCase(const QString& name) const {
        for (const QString& met : m_met)
            if (met != name && met.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    const QString m_folder;
    const bool m_watchCase;
    bool m_ignoresCase = false;
    QList<FileIdentity> m_seen;
    QStringList m_met;
};

// The companions of the picture called name in folder, by probing the names
// they may have rather than reading the folder: a folder of a hundred
// thousand files takes as long as one of ten. Nothing when the folder turns
// out to ignore case.
std::optional<QStringList> probeCompanions(const QString& folder, const QString& name) {
    const QString base = baseOf(name);
    const bool raw = isCameraRawName(name);
    Probe probe(folder, name, true);
    QStringList twins;
    if (raw)
        twins = probe.take(spellings(base, {"jpg", "jpeg", "heic", "heif", "hif"}));
    else if (isTwinFormat(suffixOf(name)))
        twins = probe.take(spellings(base, cameraRawSuffixes()));
    QStringList found = twins;
    found += probe.take(spellings(base, sidecarSuffixes()));
    // Sidecars named after the full name of the picture or of a twin, that
    // name's extension in any case ("IMG_1.CR2.xmp", "IMG_1.cr2.XMP").
    for (const QString& owner : QStringList{name} + twins) {
        if (suffixOf(owner).isEmpty())
            continue;
        QStringList withOwner;
        for (const QString& ownerName : spellings(base, {suffixOf(owner)}))
            for (const QString& sidecar : sidecarSuffixes())
                for (const QString& s : caseVariants(sidecar))
                    withOwner << ownerName + u'.' + s;
        found += probe.take(withOwner);
    }
    if (probe.ignoresCase())
        return std::nullopt;
    return found;
}

// The companions as the folder lists them, read once. Two names of one file
// (hard links) still count once.
QStringList listedCompanions(const QString& folder, const QString& name) {
    Probe files(folder, name, false);
    return files.take(companionNames(name, listFolderEntries(folder)));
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
    const std::optional<QStringList> probed = probeCompanions(folder, name);
    for (const QString& companion : probed ? *probed : listedCompanions(folder, name)) {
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
